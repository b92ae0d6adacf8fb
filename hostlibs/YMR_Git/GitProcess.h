#pragma once
// Runs the git command-line tool: always the program by its absolute path with an argument vector,
// never through a shell. The child's environment is the host's, minus the variables that would
// point git at another repository, plus GitEnvironment (askpass program, credentials, proxy,
// certificate file) and settings that keep git from asking on a terminal and from reading a
// credential helper of the user's (so no password is ever stored by git). git never follows an
// HTTP redirect and never makes a symbolic link in a work tree. The askpass program answers only
// for the origin that the per-call variable WRGAPORIGIN names (GitRepo sets it for the URL a
// clone, fetch or push contacts).
//
// Thread-safe: every call starts its own child and waits for it on the calling thread.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

namespace kvo {

struct GitResult
{
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    bool Ok() const { return started && exitCode == 0; }
    // The first lines of stderr (or why the program did not run), for messages and logs.
    QString ErrorText() const;
};

class GitProcess
{
public:
    // The git program (absolute path); empty when it is not installed.
    static QString Program();
    // The askpass program given to git when GitEnvironment names none: "YMR_Gapcb" beside this
    // library; empty when it is not there.
    static QString DefaultAskPass();

    // Runs "git <args>" in workDir, writing input to its standard input. extra is applied last
    // (per-call variables such as the author of a commit). Failures (also a program that does not
    // start) are logged at ERROR unless quiet; the command line is logged at DEBUG with the user
    // information of URLs masked.
    static GitResult Run(const QString& workDir, const QStringList& args,
                         const QByteArray& input = QByteArray(),
                         const QProcessEnvironment& extra = QProcessEnvironment(), bool quiet = false);

    // Receives standard output block by block as it arrives; false stops the run.
    using OutputSink = std::function<bool(const char* data, size_t size)>;
    // Runs "git <args>" as Run does, but hands standard output to sink as it arrives (the result's
    // out stays empty), so a long answer is worked on while git still writes it. Once sink returns
    // false, git's input and output are closed and git ends on its next write; the caller, which
    // stopped it, says why (quiet keeps the failure that git then reports out of the log).
    static GitResult Stream(const QString& workDir, const QStringList& args, const QByteArray& input,
                            const OutputSink& sink, bool quiet = false);

    // Runs "git <args>" for work on the repository alone that may go on after git returns (the
    // gc of git's maintenance detaches itself and outlives the caller): its environment holds
    // none of GitEnvironment's variables (credentials, proxy) and no askpass program, so nothing
    // left running keeps a secret.
    static GitResult RunLocal(const QString& workDir, const QStringList& args, bool quiet = false);

    // The environment a git child gets (without the per-call extras).
    static QProcessEnvironment ChildEnvironment();
    // The environment of RunLocal's children.
    static QProcessEnvironment LocalEnvironment();
    // text with the user information of every URL in it replaced by "***".
    static QString MaskUrls(const QString& text);

private:
    GitProcess() = delete;
};

} // namespace kvo
