#pragma once
// Small writes that git would need a process each for, done on git's own files with git's own
// lock-file protocol (a "<file>.lock" made exclusively, written whole, renamed over the file), so a
// git run at the same time either waits for the lock or finds the file whole:
// - MoveBranch moves the branch HEAD names from one commit to the next and appends the reflog
//   lines that git appends for it;
// - CreateRef makes a ref that is not there yet (a tag);
// - WriteObject writes one object as a loose object (a temporary file renamed into place);
// - SetSparseFolder gives the sparse index's entry of one folder (a sparse checkout keeps the
//   folder as one entry) a new tree and forgets the cached trees along its path.
// CommitObject and TagObject make the objects' bytes as git's commit-tree and "tag -a" make them.
//
// Each handles the plain case only and gives NotHandled, having changed nothing, for anything else
// (HEAD detached or not a branch, the ref or the index locked, a ref in a form or a repository in a
// format it does not write, a reflog git may or may not start, a split index, an index without the
// entry): the caller then lets git do it. Failed means the lock was taken and the write failed;
// nothing changed either, and why says what failed.

#include <QSet>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace kvo {

struct GitFileSettings
{
    // False when git's files are not in the form written here (other object or ref formats, shared
    // permissions): everything is left to git.
    bool ownWrites = true;
    // core.fsync names the component: the file is flushed to disk before it replaces the old one.
    bool fsyncRefs = false;
    bool fsyncIndex = false;
    bool fsyncObjects = false;
    // False when git would write commits or tags differently from CommitObject and TagObject
    // (signed, in another encoding, another comment character for the tag's message).
    bool plainObjects = true;
    // core.logAllRefUpdates=always: git starts a reflog for every ref it makes.
    bool logEveryRef = false;
    // core.logAllRefUpdates set to true (or always): git starts the reflog of a branch, a
    // remote-tracking branch or a note ref it moves. Unset, git's choice depends on more than the
    // settings read here, and a missing reflog is left to git.
    bool logBranches = false;

    // From "git config -z --get-regexp" output of the settings Keys() matches (others are passed
    // over).
    static GitFileSettings Parse(const QByteArray& config);
    // The pattern of the keys read, for "git config --get-regexp".
    static QString Keys();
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

// Moves ref (its full name; not the branch HEAD names) from one id to the next, appending to its
// reflog, which is started as git starts it where the settings say git would (logBranches);
// NotHandled when it has none and git might or might not start one.
Outcome MoveRef(const QString& gitDir, const QByteArray& ref, const std::string& from, const std::string& to,
                const std::string& who, const std::string& message, const GitFileSettings& settings,
                QString& why);
// The id ref names: its file's, else packed-refs'; empty when neither holds a plain id.
QByteArray RefValue(const QString& gitDir, const QByteArray& ref);
// Adds the full names of the repository's tags (files and packed-refs) to refs; false when a tag
// is being written (a lock file) and the list may be wrong.
bool TagRefs(const QString& gitDir, QSet<QByteArray>& refs);
// A pack (version 2, no deltas) of the objects: type 1 commit, 4 tag, with their contents; after
// the count entries already packed (PackWriter::Entries), when given.
std::string PackOf(const std::vector<std::pair<int, std::string>>& objects, const std::string& entries = {},
                   size_t count = 0);

// Makes ref (its full name) name id (40 hex digits). NotHandled when the ref is there already (as
// a file or in packed-refs: git says so in its own words) or git would start a reflog for it.
Outcome CreateRef(const QString& gitDir, const QByteArray& ref, const std::string& id,
                  const GitFileSettings& settings, QString& why);

// Writes an object of type ("commit", "tag") with content into the repository's loose objects;
// id receives its name (40 hex digits). An object that is there already is left as it is.
Outcome WriteObject(const QString& gitDir, const char* type, const std::string& content,
                    const GitFileSettings& settings, std::string& id, QString& why);

// The committer or tagger line's value: "Name <mail> <seconds> <+hhmm>" at the time seconds in
// the local time zone. Empty when git would write the name or address otherwise (a leading or
// trailing blank or punctuation, which git drops) or they cannot stand in a header.
std::string Person(const QString& name, const QString& email, qint64 seconds);
// A commit of tree on parent by person (author and committer) with the message as it is, as
// "git commit-tree" writes it with the message on its standard input.
std::string CommitObject(const QString& tree, const QString& parent, const std::string& person,
                         const QString& message);
// An annotated tag of the commit, as "git tag -a -F -" writes it; empty when git would clean the
// message up into something else than the message and a line end (only single lines of
// printable text without a leading '#' or blanks at either end are taken).
std::string TagObject(const QString& commit, const QString& name, const std::string& person,
                      const QString& message);

// folder: the entry's path without its slash; from and to: raw 20-byte tree ids. NotHandled also
// when the entry does not name from.
Outcome SetSparseFolder(const QString& gitDir, const std::string& folder, const std::string& from,
                        const std::string& to, const GitFileSettings& settings, QString& why);

} // namespace gitfiles

} // namespace kvo
