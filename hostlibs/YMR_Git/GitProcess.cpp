#include "YMR_Git/GitProcess.h"

#include "YMR_Core/Log.h"
#include "YMR_Git/GitEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <dlfcn.h>

namespace kvo {

namespace {

const char* const kGitProcessSource = "YMR_Git\\GitProcess";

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
// password), no automatic line-ending changes of the serialised rows.
const char* const kCommonOptions[] = {"-c", "credential.helper=", "-c", "core.autocrlf=false",
                                      "-c", "core.safecrlf=false"};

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

GitResult GitProcess::Run(const QString& workDir, const QStringList& args, const QByteArray& input,
                          const QProcessEnvironment& extra, bool quiet)
{
    GitResult result;
    const QString program = Program();
    QString commandLine = QStringLiteral("git ") + args.join(QLatin1Char(' '));
    if (log::isEnabled(log::Debug)) {
        KVO_LOG_DEBUG(
            kGitProcessSource,
            (MaskUrls(commandLine) + QStringLiteral(" (in ") + workDir + QLatin1Char(')')).toStdWString());
    }
    if (program.isEmpty()) {
        KVO_LOG_ERROR(kGitProcessSource, "The git program is not installed");
        return result;
    }
    QStringList fullArgs;
    for (const char* option : kCommonOptions) {
        fullArgs << QLatin1String(option);
    }
    fullArgs << args;

    QProcessEnvironment env = ChildEnvironment();
    for (const QString& key : extra.keys()) {
        env.insert(key, extra.value(key));
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(fullArgs);
    process.setWorkingDirectory(workDir);
    process.setProcessEnvironment(env);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        if (!quiet) {
            KVO_LOG_ERROR(kGitProcessSource, (QStringLiteral("Cannot run ") + MaskUrls(commandLine) +
                                              QStringLiteral(": ") + process.errorString())
                                                 .toStdWString());
        }
        return result;
    }
    result.started = true;
    if (!input.isEmpty()) {
        process.write(input);
    }
    process.closeWriteChannel();
    // QProcess keeps reading both pipes while it waits, so a chatty child never blocks.
    process.waitForFinished(-1);
    result.out += process.readAllStandardOutput();
    result.err += process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (!result.Ok() && !quiet) {
        KVO_LOG_ERROR(
            kGitProcessSource,
            (MaskUrls(commandLine) + QStringLiteral(" failed: ") + result.ErrorText()).toStdWString());
    }
    return result;
}

} // namespace kvo
