#pragma once
// Two small writes that git would need a process each for, done on git's own files with git's own
// lock-file protocol (a "<file>.lock" made exclusively, written whole, renamed over the file), so a
// git run at the same time either waits for the lock or finds the file whole:
// - MoveBranch moves the branch HEAD names from one commit to the next and appends the reflog
//   lines that git appends for it;
// - SetSparseFolder gives the sparse index's entry of one folder (a sparse checkout keeps the
//   folder as one entry) a new tree and forgets the cached trees along its path.
//
// Each handles the plain case only and gives NotHandled, having changed nothing, for anything else
// (HEAD detached or not a branch, the ref or the index locked, a ref in a form or a repository in a
// format it does not write, a reflog git would have to make, a split index, an index without the
// entry): the caller then lets git do it. Failed means the lock was taken and the write failed;
// nothing changed either, and why says what failed.

#include <QString>

#include <string>

namespace kvo {

struct GitFileSettings
{
    // False when git's files are not in the form written here (other object or ref formats, shared
    // permissions): everything is left to git.
    bool ownWrites = true;
    // core.fsync names the component: the file is flushed to disk before it replaces the old one.
    bool fsyncRefs = false;
    bool fsyncIndex = false;

    // From "git config -z --get-regexp" output of the core.fsync, core.sharedRepository,
    // core.splitIndex and extensions.* settings.
    static GitFileSettings Parse(const QByteArray& config);
};

namespace gitfiles {

enum class Outcome
{
    Done,
    NotHandled,
    Failed
};

// gitDir: the repository's .git folder; from and to: 40 hex digits; who: "Name <mail>" of the
// reflog lines; message: their text (one line).
Outcome MoveBranch(const QString& gitDir, const QString& branch, const std::string& from,
                   const std::string& to, const std::string& who, const std::string& message,
                   const GitFileSettings& settings, QString& why);

// folder: the entry's path without its slash; from and to: raw 20-byte tree ids. NotHandled also
// when the entry does not name from.
Outcome SetSparseFolder(const QString& gitDir, const std::string& folder, const std::string& from,
                        const std::string& to, const GitFileSettings& settings, QString& why);

} // namespace gitfiles

} // namespace kvo
