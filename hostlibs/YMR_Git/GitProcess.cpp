#include "YMR_Git/GitProcess.h"

#include "YMR_Core/Log.h"
#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/LogSources.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kvo {

namespace {

// Variables of the host's environment that would send git to another repository or index.
const char* const kRepositoryVariables[] = {
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_INDEX_FILE",
    "GIT_OBJECT_DIRECTORY",
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_COMMON_DIR",
    "GIT_NAMESPACE",
    "GIT_PREFIX",
    "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",
    "GIT_EXEC_PATH",
};

// Options put before every command: no credential helper of the user's (it could store the
// password), no automatic line-ending changes of the serialised rows, no redirect followed (it
// would carry the service's credentials to another host), and no symbolic link ever made from a
// repository's tree (a link pushed by another member must not lead file operations out of the
// model's folder), and no automatic maintenance after a fetch or merge: its gc detaches and would
// outlive the command with the command's credentials in its environment (GitRepo starts it
// itself when it is due, without them).
const char* const kCommonOptions[] = {"-c", "credential.helper=",  "-c", "core.autocrlf=false",
                                      "-c", "core.safecrlf=false", "-c", "http.followRedirects=false",
                                      "-c", "core.symlinks=false", "-c", "maintenance.auto=false"};

// A path as one word of sh's command line: git runs a helper named with "!" through the shell.
QString shellQuoted(const QString& path)
{
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Starts the program with posix_spawn (no copy of the host's page tables, which made every git
// run of a large host cost tens of milliseconds more), feeds input and collects both outputs
// through pipes until the child ends. False, with the reason, when it could not be started.
// With a sink, standard output goes to it block by block instead of into result.out; once it
// returns false both the input and the output pipe are closed (git ends on its next write), and
// the rest of the input is not sent.
bool spawnAndWait(const QString& program, const QStringList& args, const QString& workDir,
                  const QProcessEnvironment& env, const QByteArray& input, GitResult& result,
                  std::string& error, const GitProcess::OutputSink* sink = nullptr)
{
    std::vector<std::string> argStore{program.toStdString()};
    for (const QString& a : args) {
        argStore.push_back(a.toStdString());
    }
    std::vector<std::string> envStore;
    for (const QString& e : env.toStringList()) {
        envStore.push_back(e.toStdString());
    }
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::string& a : argStore) {
        argv.push_back(a.data());
    }
    for (std::string& e : envStore) {
        envp.push_back(e.data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    auto closeAll = [&pipes] {
        for (auto& p : pipes) {
            for (int& fd : p) {
                if (fd >= 0) {
                    ::close(fd);
                    fd = -1;
                }
            }
        }
    };
    for (auto& p : pipes) {
        if (::pipe2(p, O_CLOEXEC) != 0) {
            error = std::strerror(errno);
            closeAll();
            return false;
        }
    }
    // Writing to a child that ended early raises SIGPIPE on this thread: blocked while the child
    // runs, consumed afterwards; the child itself gets the thread's usual mask.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[0][0], 0);
    posix_spawn_file_actions_adddup2(&actions, pipes[1][1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipes[2][1], 2);
    const std::string dir = workDir.toStdString();
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &previous);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const std::string path = program.toStdString();
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipes[0][0]);
    ::close(pipes[1][1]);
    ::close(pipes[2][1]);
    pipes[0][0] = pipes[1][1] = pipes[2][1] = -1;
    if (spawned != 0) {
        error = std::strerror(spawned);
        closeAll();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return false;
    }
    result.started = true;

    qint64 written = 0;
    if (input.isEmpty()) {
        ::close(pipes[0][1]);
        pipes[0][1] = -1;
    } else {
        ::fcntl(pipes[0][1], F_SETFL, O_NONBLOCK);
    }
    char buffer[65536];
    while (pipes[0][1] >= 0 || pipes[1][0] >= 0 || pipes[2][0] >= 0) {
        pollfd fds[3];
        nfds_t count = 0;
        const int wanted[3] = {pipes[0][1], pipes[1][0], pipes[2][0]};
        for (int i = 0; i < 3; ++i) {
            if (wanted[i] >= 0) {
                fds[count++] = pollfd{wanted[i], static_cast<short>(i == 0 ? POLLOUT : POLLIN), 0};
            }
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == pipes[0][1]) {
                const ssize_t n = ::write(fds[i].fd, input.constData() + written,
                                          static_cast<size_t>(input.size() - written));
                if (n > 0) {
                    written += n;
                }
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                    ::close(pipes[0][1]);
                    pipes[0][1] = -1;
                }
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0 && sink && fds[i].fd == pipes[1][0]) {
                if (!(*sink)(buffer, static_cast<size_t>(n))) {
                    for (int* fd : {&pipes[0][1], &pipes[1][0]}) {
                        if (*fd >= 0) {
                            ::close(*fd);
                            *fd = -1;
                        }
                    }
                    // The other descriptors of this round may be closed now.
                    break;
                }
            } else if (n > 0) {
                (fds[i].fd == pipes[1][0] ? result.out : result.err).append(buffer, static_cast<int>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                int& fd = fds[i].fd == pipes[1][0] ? pipes[1][0] : pipes[2][0];
                ::close(fd);
                fd = -1;
            }
        }
    }
    closeAll();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const timespec zero{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

} // namespace

QString GitResult::ErrorText() const
{
    if (!started) {
        return QStringLiteral("git could not be started");
    }
    QString text = QString::fromUtf8(err).trimmed();
    if (text.isEmpty()) {
        text = QString::fromUtf8(out).trimmed();
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    text = lines.mid(0, 8).join(QLatin1Char('\n'));
    if (text.isEmpty()) {
        text = QStringLiteral("git ended with code %1").arg(exitCode);
    }
    return GitProcess::MaskUrls(text);
}

QString GitProcess::Program()
{
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("git"));
    return program;
}

QString GitProcess::DefaultAskPass()
{
    static const QString askPass = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&GitProcess::DefaultAskPass), &info) == 0 || !info.dli_fname) {
            return QString();
        }
        const QString path = QFileInfo(QString::fromLocal8Bit(info.dli_fname))
                                 .absoluteDir()
                                 .filePath(QStringLiteral("YMR_Gapcb"));
        return QFileInfo(path).isExecutable() ? path : QString();
    }();
    return askPass;
}

QString GitProcess::MaskUrls(const QString& text)
{
    static const QRegularExpression userInfo(QStringLiteral("([a-zA-Z][a-zA-Z0-9+.-]*://)[^/@\\s]+@"));
    QString masked = text;
    masked.replace(userInfo, QStringLiteral("\\1***@"));
    return masked;
}

QProcessEnvironment GitProcess::ChildEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : kRepositoryVariables) {
        env.remove(QLatin1String(name));
    }
    // The host's own askpass (a desktop dialog) must not answer in place of ours.
    env.remove(QStringLiteral("SSH_ASKPASS"));
    env.remove(QStringLiteral("GIT_ASKPASS"));
    // The origin the askpass answers for is set per network command, never inherited.
    env.remove(QStringLiteral("WRGAPORIGIN"));
    env = GitEnvironment::Apply(env);
    if (!env.contains(QStringLiteral("GIT_ASKPASS")) && !DefaultAskPass().isEmpty()) {
        env.insert(QStringLiteral("GIT_ASKPASS"), DefaultAskPass());
    }
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // Messages are parsed in a few places; keep them in one language.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("C"));
    // glibc hands git's compression buffers back to the system after every object and git then
    // spends most of a large commit in page faults; keeping freed memory makes it several times
    // faster. The host's own settings win.
    const char* const kMallocSettings[][2] = {{"MALLOC_TRIM_THRESHOLD_", "268435456"},
                                              {"MALLOC_TOP_PAD_", "67108864"},
                                              {"MALLOC_MMAP_THRESHOLD_", "16777216"}};
    for (const auto& setting : kMallocSettings) {
        if (!env.contains(QLatin1String(setting[0]))) {
            env.insert(QLatin1String(setting[0]), QLatin1String(setting[1]));
        }
    }
    return env;
}

namespace {

GitResult runGit(const QString& workDir, const QStringList& args, const QByteArray& input,
                 const QProcessEnvironment& env, bool quiet, const GitProcess::OutputSink* sink = nullptr)
{
    GitResult result;
    const QString program = GitProcess::Program();
    QString commandLine = QStringLiteral("git ") + args.join(QLatin1Char(' '));
    if (log::isEnabled(log::Debug)) {
        KVO_LOG_DEBUG(logsrc::GitProcess, (GitProcess::MaskUrls(commandLine) + QStringLiteral(" (in ") +
                                           workDir + QLatin1Char(')'))
                                              .toStdWString());
    }
    if (program.isEmpty()) {
        KVO_LOG_ERROR(logsrc::GitProcess, "The git program is not installed");
        return result;
    }
    QStringList fullArgs;
    for (const char* option : kCommonOptions) {
        fullArgs << QLatin1String(option);
    }
    // The askpass program is also the credential helper, after the reset of the user's helpers
    // above: asked once for both values, it keeps the user name (it carries the session token) out
    // of the askpass prompt, which is a command line every local user can read.
    const QString askPass = env.value(QStringLiteral("GIT_ASKPASS"));
    if (!askPass.isEmpty()) {
        fullArgs << QStringLiteral("-c") << QStringLiteral("credential.helper=!") + shellQuoted(askPass);
    }
    fullArgs << args;

    std::string error;
    if (!spawnAndWait(program, fullArgs, workDir, env, input, result, error, sink)) {
        if (!quiet) {
            KVO_LOG_ERROR(logsrc::GitProcess,
                          (QStringLiteral("Cannot run ") + GitProcess::MaskUrls(commandLine) +
                           QStringLiteral(": ") + QString::fromStdString(error))
                              .toStdWString());
        }
        return result;
    }
    if (!result.Ok() && !quiet) {
        KVO_LOG_ERROR(logsrc::GitProcess,
                      (GitProcess::MaskUrls(commandLine) + QStringLiteral(" failed: ") + result.ErrorText())
                          .toStdWString());
    }
    return result;
}

} // namespace

GitResult GitProcess::Run(const QString& workDir, const QStringList& args, const QByteArray& input,
                          const QProcessEnvironment& extra, bool quiet)
{
    QProcessEnvironment env = ChildEnvironment();
    for (const QString& key : extra.keys()) {
        env.insert(key, extra.value(key));
    }
    return runGit(workDir, args, input, env, quiet);
}

GitResult GitProcess::Stream(const QString& workDir, const QStringList& args, const QByteArray& input,
                             const OutputSink& sink, bool quiet)
{
    return runGit(workDir, args, input, ChildEnvironment(), quiet, &sink);
}

QProcessEnvironment GitProcess::LocalEnvironment()
{
    QProcessEnvironment env = ChildEnvironment();
    for (const QString& name : GitEnvironment::Names()) {
        env.remove(name);
    }
    env.remove(QStringLiteral("GIT_ASKPASS"));
    return env;
}

GitResult GitProcess::RunLocal(const QString& workDir, const QStringList& args, bool quiet)
{
    return runGit(workDir, args, QByteArray(), LocalEnvironment(), quiet);
}

} // namespace kvo
