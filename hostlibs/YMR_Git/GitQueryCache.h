#pragma once
// What a flow learns of its repository while it runs (GitRepo::FlowScope):
// - git's answers to read-only queries of refs, objects and settings (rev-parse, for-each-ref,
//   ls-tree, remote -v, ...), kept until a command runs that may change them;
// - the state of the work tree's files when git last found nothing to commit, so that a second
//   check at the same commit with the same files needs no git run.
// A flow asks the same questions many times (each git run costs tens of milliseconds); the answers
// hold only while nothing else changes the repository, which is so inside a flow (the model is
// locked and the flow is modal), so outside a scope nothing is kept.
//
// Belongs to one thread, as its repository does.

#include "YMR_Git/GitProcess.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <ctime>
#include <optional>

namespace kvo {

class GitQueryCache
{
public:
    void Enter() { ++m_scopes; }
    // The last scope to end forgets everything.
    void Leave();
    bool Active() const { return m_scopes > 0; }

    // The kept answer to args; null when there is none.
    const GitResult* Find(const QStringList& args) const;
    // Told of every command that ran: a query's answer is kept (keep), any command that may change
    // refs or HEAD drops the answers about them, and one that may change settings every answer.
    void Ran(const QStringList& args, const GitResult& result, bool keep);
    // Drops every answer: refs or HEAD were changed without git (a branch moved through its files).
    void Forget() { m_answers.clear(); }
    // Drops the answers about settings and remotes: the repository's settings file was written
    // without git.
    void ForgetSettings() { m_settings.clear(); }
    // Keeps what git would answer to the query args, known from a command just run (the commit
    // HEAD moved to).
    void Learn(const QStringList& args, const QByteArray& out);

    // A digest of the work tree's files outside git's folder, the serialised rows and the folders
    // that git leaves to others (path, size, times and inode of each), of git's exclude,
    // sparse-checkout and user and system settings files (their sizes and times) and of the
    // repository's settings by their text, less the remote and branch sections (where to push
    // and fetch bears on nothing git finds to commit); newest, when given, receives the latest
    // change or status-change time among the files taken by their times. Empty when the work
    // tree cannot be read.
    static QByteArray Print(const QString& workTree, timespec* newest);
    // git found nothing to commit at head with the files of print; only for a print whose files
    // are all older than the file system's time when it was taken (the caller's check).
    void MarkClean(const QString& head, const QByteArray& print);
    bool IsClean(const QString& head, const QByteArray& print) const;

    // Whether the command only reads refs, objects or settings (its answer may be kept).
    static bool IsQuery(const QStringList& args);

private:
    void dropConfigAnswers();

    struct Clean
    {
        QString head;
        QByteArray print;
    };
    int m_scopes = 0;
    // Answers about refs, objects and HEAD; answers about settings and remotes, which outlive
    // commands that only move refs.
    QHash<QString, GitResult> m_answers;
    QHash<QString, GitResult> m_settings;
    std::optional<Clean> m_clean;
};

} // namespace kvo
