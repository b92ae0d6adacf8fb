#include "YMR_Git/GitRepo.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Git/DiffCallbacks.h"
#include "YMR_Git/DiffStat.h"
#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitProcess.h"
#include "YMR_Git/GitText.h"
#include "YMR_Git/IncomingTree.h"
#include "YMR_Git/LogSources.h"
#include "YMR_Git/QuickFetch.h"
#include "YMR_Git/RefName.h"
#include "YMR_Git/StepHook.h"
#include "YMR_Git/TreeDiff.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <system_error>

#include <sys/stat.h>

namespace kvo {

namespace {

// The files folder's part that no version control sees.
const char* const kUnversioned = "Unversioned";
// What a model repository leaves to others: local-only files and the texture folders, which live
// in the service's object store.
const char* const kExcludes = "/Unversioned/\n/Resources/TerrainTextures/\n";

// The settings of a model repository: no rename detection (two rows with similar lines are not
// the same row), no line-ending changes, and the serialised rows kept out of the work tree by a
// sparse checkout whose index holds their folder as one entry.
const char* const kSettings =
    "[merge]\n\trenames = false\n[diff]\n\trenames = false\n"
    "[core]\n\tautocrlf = false\n\tsparseCheckout = true\n\tsparseCheckoutCone = true\n"
    "[index]\n\tversion = 4\n\tsparse = true\n";

// A branch, "<remote>/<branch>" or a commit id.
bool isRevision(const QString& text)
{
    return RefName::IsValid(text) || RefName::IsValidRemoteBranch(text) || gittext::IsObjectId(text);
}

QStringList lines(const QByteArray& out)
{
    QStringList list;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.trimmed().isEmpty()) {
            list << QString::fromUtf8(line.trimmed());
        }
    }
    return list;
}

// The credentials the askpass program would give, as an "Authorization" header's value for the
// origin of an https URL: nothing when the URL names a user of its own, when another askpass
// program answers, or when the values cannot stand in the header.
QByteArray basicCredentials(const QUrl& url)
{
    const QString askPass = GitEnvironment::Value(QStringLiteral("GIT_ASKPASS"));
    const QByteArray user = GitEnvironment::Value(QStringLiteral("WRGAPUN")).toUtf8();
    const QByteArray password = GitEnvironment::Value(QStringLiteral("WRGAPPW")).toUtf8();
    const auto oneLine = [](const QByteArray& text) {
        return !text.contains('\n') && !text.contains('\r') && !text.contains('\0');
    };
    if (url.scheme().toLower() != QLatin1String("https") || !url.userName().isEmpty() ||
        (!askPass.isEmpty() && askPass != GitProcess::DefaultAskPass()) || user.isEmpty() ||
        user.contains(':') || !oneLine(user) || !oneLine(password)) {
        return QByteArray();
    }
    return "Basic " + (user + ':' + password).toBase64();
}

// Whether a transfer to url can go without git, as git's own would: https with the credentials git's
// first request sends (authorization receives them), no proxy in the way.
bool ownTransfer(const QString& address, QByteArray& authorization)
{
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        if (!GitEnvironment::Value(QLatin1String(variable)).isEmpty() ||
            !qEnvironmentVariableIsEmpty(variable)) {
            return false;
        }
    }
    const QUrl url(address, QUrl::StrictMode);
    authorization = basicCredentials(url);
    return url.isValid() && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
           !authorization.isEmpty();
}

// Those credentials sent with git's first request to the origin (an "http.<origin>/.extraHeader"
// passed in git's environment, never on its command line): without them every network command
// costs a refused request, and two starts of the credential helper.
void sendCredentials(const QUrl& url, QProcessEnvironment& env)
{
    const QByteArray credentials = basicCredentials(url);
    if (credentials.isEmpty()) {
        return;
    }
    QUrl origin;
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(url.host());
    origin.setPort(url.port());
    origin.setPath(QStringLiteral("/"));
    env.insert(QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("1"));
    env.insert(QStringLiteral("GIT_CONFIG_KEY_0"), QStringLiteral("http.") +
                                                       origin.toString(QUrl::FullyEncoded) +
                                                       QStringLiteral(".extraHeader"));
    env.insert(QStringLiteral("GIT_CONFIG_VALUE_0"),
               QStringLiteral("Authorization: ") + QString::fromLatin1(credentials));
}

// The per-call variable that lets the askpass program answer for url's origin alone; nothing for
// a URL that is no http or https URL (a local path asks for no credentials).
QProcessEnvironment askPassOrigin(const QString& url)
{
    QProcessEnvironment env;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (parsed.isValid() && !parsed.host().isEmpty() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        const int port = parsed.port(scheme == QLatin1String("https") ? 443 : 80);
        // QUrl gives an IPv6 address without its brackets; git names it with them.
        QString host = parsed.host().toLower();
        if (host.contains(QLatin1Char(':'))) {
            host = QLatin1Char('[') + host + QLatin1Char(']');
        }
        env.insert(QStringLiteral("WRGAPORIGIN"), QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port));
        sendCredentials(parsed, env);
    }
    return env;
}

// git's fetch of every branch of remote, pruned. Over HTTP, protocol version 0 sends the refs
// with the answer to the first request; version 2 asks for them in a second one, which is all a
// fetch with nothing new would cost on top (two more server programs and a round trip).
QStringList fetchArgs(const QString& remote)
{
    return {QStringLiteral("-c"),
            QStringLiteral("protocol.version=0"),
            QStringLiteral("fetch"),
            QStringLiteral("-q"),
            QStringLiteral("--prune"),
            QStringLiteral("--"),
            remote};
}

// The remote-tracking branches a quick fetch left (full names), when it was one that fetched.
using FetchedBranches = std::optional<QMap<QByteArray, QByteArray>>;

// A fetch of every branch without git when job is given and the quick fetch takes it (branches
// then tells what it left), by git's fetch (args) otherwise; runs on any thread.
GitResult fetchNow(const QString& path, const QStringList& args, const QProcessEnvironment& env,
                   const quickfetch::Job* job, FetchedBranches* branches = nullptr)
{
    if (job) {
        GitResult r;
        QString why;
        QMap<QByteArray, QByteArray> tracking;
        switch (quickfetch::Run(*job, why, &tracking)) {
        case quickfetch::Outcome::Fetched:
            r.started = true;
            r.exitCode = 0;
            if (branches) {
                *branches = std::move(tracking);
            }
            return r;
        case quickfetch::Outcome::Failed:
            KVO_LOG_ERROR(logsrc::GitRepo, why.toStdWString());
            r.started = true;
            r.exitCode = 1;
            r.err = why.toUtf8();
            return r;
        case quickfetch::Outcome::NotTried:
            break;
        }
    }
    return GitProcess::Run(path, args, QByteArray(), env);
}

// Loose objects in the folder "objects/17" (git estimates their number from this one folder),
// counted up to limit + 1.
long long looseObjectsIn17(const QString& gitDir, long long limit)
{
    long long count = 0;
    QDir dir(gitDir + QStringLiteral("/objects/17"));
    static const QRegularExpression name(QStringLiteral("^[0-9a-f]{38}$"));
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.match(entry).hasMatch() && ++count > limit) {
            break;
        }
    }
    return count;
}

// Packs of the repository's own that git's gc may repack: an index and its pack, without a
// ".keep" file.
long long repackablePacks(const QString& gitDir)
{
    const QDir dir(gitDir + QStringLiteral("/objects/pack"));
    long long count = 0;
    for (const QString& index : dir.entryList({QStringLiteral("pack-*.idx")}, QDir::Files)) {
        const QString base = index.left(index.size() - 4);
        if (dir.exists(base + QStringLiteral(".pack")) && !dir.exists(base + QStringLiteral(".keep"))) {
            ++count;
        }
    }
    return count;
}

// Whether git's system settings could set gc.* or maintenance.* (or include another file). Their
// file is where git's build put it (not always /etc/gitconfig) unless GIT_CONFIG_SYSTEM or
// GIT_CONFIG_NOSYSTEM say otherwise: git itself is asked, once per process and per value of
// GIT_CONFIG_SYSTEM in the environment of the maintenance's git runs; callers that ask while the
// question runs wait for its answer. A change of the file while the process runs is not seen.
bool systemMayMentionMaintenance(const QString& workDir)
{
    static std::mutex lock;
    static std::map<QString, std::shared_future<bool>> known;
    const QProcessEnvironment env = GitProcess::LocalEnvironment();
    // "git config --system" reads the file even when git's other commands do not.
    const QString noSystem = env.value(QStringLiteral("GIT_CONFIG_NOSYSTEM")).toLower();
    if (!(noSystem.isEmpty() || noSystem == QLatin1String("0") || noSystem == QLatin1String("false") ||
          noSystem == QLatin1String("no") || noSystem == QLatin1String("off"))) {
        return false;
    }
    QString key;
    if (env.contains(QStringLiteral("GIT_CONFIG_SYSTEM"))) {
        key = QStringLiteral("=") + env.value(QStringLiteral("GIT_CONFIG_SYSTEM"));
    }
    std::promise<bool> asking;
    std::shared_future<bool> answer;
    bool ask = false;
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto it = known.find(key);
        if (it != known.end()) {
            answer = it->second;
        } else {
            answer = asking.get_future().share();
            known.emplace(key, answer);
            ask = true;
        }
    }
    if (ask) {
        bool may = true;
        try {
            // Exit code 1: no such setting (or no such file); anything else but 0 may hide one.
            const GitResult r = GitProcess::RunLocal(
                workDir,
                {QStringLiteral("config"), QStringLiteral("--system"), QStringLiteral("--name-only"),
                 QStringLiteral("--get-regexp"), QStringLiteral("^(gc|maintenance|include|includeif)\\.")},
                true);
            may = r.exitCode != 1;
        } catch (...) {
        }
        asking.set_value(may);
    }
    return answer.get();
}

// Whether a settings file git reads for the repository could set gc.* or maintenance.* (or
// include another file): when none does, git's defaults hold and no git run is needed to learn
// them. A file that exists but cannot be read could.
bool mayMentionMaintenance(const QString& gitDir, const QString& workDir)
{
    const QProcessEnvironment env = GitProcess::ChildEnvironment();
    const QString home = env.value(QStringLiteral("HOME"));
    QStringList files{gitDir + QStringLiteral("/config"), gitDir + QStringLiteral("/config.worktree")};
    if (env.contains(QStringLiteral("GIT_CONFIG_GLOBAL"))) {
        files << env.value(QStringLiteral("GIT_CONFIG_GLOBAL"));
    } else {
        const QString xdg = env.value(QStringLiteral("XDG_CONFIG_HOME"));
        files << (xdg.isEmpty() ? home + QStringLiteral("/.config") : xdg) + QStringLiteral("/git/config")
              << home + QStringLiteral("/.gitconfig");
    }
    for (const QString& path : files) {
        QFile file(path);
        if (path.isEmpty() || !file.exists()) {
            continue;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            return true;
        }
        // A section's header: "[gc]", "[maintenance]", "[include]", "[includeIf ...]".
        static const QRegularExpression section(
            QStringLiteral("\\[\\s*(gc|maintenance|include(if)?)[\\s\\].\"]"),
            QRegularExpression::CaseInsensitiveOption);
        if (section.match(QString::fromUtf8(file.readAll())).hasMatch()) {
            return true;
        }
    }
    return systemMayMentionMaintenance(workDir);
}

// An integer setting as git reads one: an optional unit of k, m or g. False when it is none.
bool gitInteger(const QByteArray& text, long long& value)
{
    QByteArray digits = text.trimmed().toLower();
    long long unit = 1;
    if (digits.endsWith('k') || digits.endsWith('m') || digits.endsWith('g')) {
        unit = digits.endsWith('k') ? 1024LL : digits.endsWith('m') ? 1024LL * 1024 : 1024LL * 1024 * 1024;
        digits.chop(1);
    }
    bool ok = false;
    value = digits.toLongLong(&ok) * unit;
    return ok;
}

QString isoDate(const QByteArray& seconds)
{
    bool ok = false;
    const qint64 s = seconds.trimmed().toLongLong(&ok);
    return ok ? QDateTime::fromSecsSinceEpoch(s, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
              : QString();
}

} // namespace

GitRepo::GitRepo(const std::wstring& path, bool mustExist) : m_path(path), m_qpath(QDir::cleanPath(toQ(path)))
{
    if (mustExist && !IsValid()) {
        fail(QStringLiteral("No git repository at %1").arg(m_qpath));
    }
}

namespace {

// While a fetch may have moved a remote's tracking branches and their content is not yet checked,
// what they held when last checked is kept in this file: a process killed between the fetch and
// the check leaves it, and the next fetch checks from there instead of taking the moved branches
// as checked. Empty where git's folder is not the work tree's own.
QString uncheckedFile(const QString& gitDir, const QString& remote)
{
    return gitDir.isEmpty() ? QString() : gitDir + QStringLiteral("/ymr-unchecked-") + remote;
}

// One line per branch: "<commit> <name below the remote's prefix>", the name as git's bytes (a
// ref name holds no line break). A line that does not read so names no branch: that branch is
// then checked whole.
std::optional<QMap<QByteArray, QByteArray>> readUnchecked(const QString& file)
{
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QMap<QByteArray, QByteArray> before;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0 && space + 1 < line.size()) {
            before.insert(line.mid(space + 1), line.left(space));
        }
    }
    return before;
}

// The branches' last checked commits: those a killed fetch left in the file, or else before,
// written there until the check is done. False when the file cannot be written.
bool keepChecked(const QString& file, QMap<QByteArray, QByteArray>& before, QString& why)
{
    if (std::optional<QMap<QByteArray, QByteArray>> left = readUnchecked(file)) {
        before = *left;
        return true;
    }
    if (file.isEmpty()) {
        return true;
    }
    QByteArray text;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        text += it.value() + ' ' + it.key() + '\n';
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        why = QStringLiteral("Unable to write %1: %2").arg(file, out.errorString());
        return false;
    }
    return true;
}

} // namespace

// A fetch under way on its own thread (BeginFetch).
struct GitRepo::PendingFetch
{
    QString remote;
    QStringList args;
    // "refs/remotes/<remote>/" and the remote-tracking branches below it before it started.
    QString prefix;
    QMap<QByteArray, QByteArray> before;
    // Written by the fetch's thread; read once result is got.
    std::shared_ptr<FetchedBranches> branches = std::make_shared<FetchedBranches>();
    std::future<GitResult> result;
    // The question of git's system settings, asked beside it.
    std::future<void> systemSettings;
};

GitRepo::~GitRepo()
{
    dropPendingFetch();
}

bool GitRepo::IsValid() const
{
    return QFileInfo(QDir(m_qpath).filePath(QStringLiteral(".git"))).isDir();
}

GitRepo::FlowScope::FlowScope(GitRepo* repository) : m_repository(repository)
{
    if (m_repository) {
        m_repository->m_queries.Enter();
    }
}

GitRepo::FlowScope::~FlowScope()
{
    if (m_repository) {
        m_repository->m_queries.Leave();
        if (!m_repository->m_queries.Active()) {
            m_repository->dropPendingFetch();
        }
    }
}

GitResult GitRepo::run(const QStringList& args, const QByteArray& input, const QProcessEnvironment& env,
                       bool quiet)
{
    // Only answers that depend on nothing but the arguments are kept.
    const bool keep = input.isEmpty() && env.isEmpty();
    const GitResult* known = keep ? m_queries.Find(args) : nullptr;
    GitResult r = known ? *known : GitProcess::Run(m_qpath, args, input, env, quiet);
    if (!known) {
        m_queries.Ran(args, r, keep);
    }
    if (!r.Ok() && !quiet) {
        m_error = r.ErrorText();
    }
    return r;
}

bool GitRepo::fail(const QString& why)
{
    m_error = why;
    KVO_LOG_ERROR(logsrc::GitRepo, why.toStdWString());
    return false;
}

int GitRepo::failCode(const QString& why)
{
    fail(why);
    return 1;
}

bool GitRepo::ensureRepository()
{
    return IsValid() || fail(QStringLiteral("No git repository at %1").arg(m_qpath));
}

namespace {

QStringList resolveArgs(const QString& revision)
{
    return {QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"),
            QStringLiteral("--end-of-options"), revision + QStringLiteral("^{commit}")};
}

QStringList headStateArgs()
{
    return {QStringLiteral("rev-parse"), QStringLiteral("HEAD"), QStringLiteral("HEAD^{tree}"),
            QStringLiteral("--symbolic-full-name"), QStringLiteral("HEAD")};
}

} // namespace

QString GitRepo::resolve(const QString& revision)
{
    const GitResult r = run(resolveArgs(revision), QByteArray(), QProcessEnvironment(), true);
    return r.Ok() ? QString::fromLatin1(r.out.trimmed()) : QString();
}

QString GitRepo::currentBranch()
{
    const GitResult r = run({QStringLiteral("symbolic-ref"), QStringLiteral("-q"), QStringLiteral("--short"),
                             QStringLiteral("HEAD")},
                            QByteArray(), QProcessEnvironment(), true);
    return r.Ok() ? QString::fromUtf8(r.out.trimmed()) : QString();
}

GitRepo::HeadState GitRepo::headState()
{
    HeadState state;
    const GitResult r = run(headStateArgs(), QByteArray(), QProcessEnvironment(), true);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    if (r.Ok() && lines.size() == 3) {
        state.commit = QString::fromLatin1(lines[0].trimmed());
        state.tree = QString::fromLatin1(lines[1].trimmed());
        const QString ref = QString::fromUtf8(lines[2].trimmed());
        if (ref.startsWith(QLatin1String("refs/heads/"))) {
            state.branch = ref.mid(11);
        }
        return state;
    }
    // No commit yet.
    state.branch = currentBranch();
    return state;
}

namespace {

// What tells whether a settings file git reads changed: the times and sizes of the repository's
// and the user's and the system's settings files, and the names of the variables git is given.
QByteArray settingsStamp(const QString& gitDir)
{
    QStringList files{gitDir + QStringLiteral("/config"), QStringLiteral("/etc/gitconfig")};
    const QString global = qEnvironmentVariable("GIT_CONFIG_GLOBAL");
    const QString home = QDir::homePath();
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!global.isEmpty()) {
        files << global;
    } else {
        files << home + QStringLiteral("/.gitconfig")
              << (xdg.isEmpty() ? home + QStringLiteral("/.config") : xdg) + QStringLiteral("/git/config");
    }
    QByteArray stamp = GitEnvironment::Names().join(QLatin1Char(',')).toUtf8();
    for (const QString& file : files) {
        struct stat info;
        if (::stat(QFile::encodeName(file).constData(), &info) == 0) {
            stamp += QByteArray::number(static_cast<qint64>(info.st_mtim.tv_sec)) + '.' +
                     QByteArray::number(static_cast<qint64>(info.st_mtim.tv_nsec)) + '/' +
                     QByteArray::number(static_cast<qint64>(info.st_size)) + '/' +
                     QByteArray::number(static_cast<quint64>(info.st_ino));
        }
        stamp += ';';
    }
    return stamp;
}

// git takes the dates of commits and tags from these when they are set; objects written here
// take the time now.
bool datesGiven()
{
    for (const char* name : {"GIT_AUTHOR_DATE", "GIT_COMMITTER_DATE"}) {
        if (!GitEnvironment::Value(QLatin1String(name)).isNull() || qEnvironmentVariableIsSet(name)) {
            return true;
        }
    }
    return false;
}

// The settings a repository's own writes, its commits' identity and its fetches depend on.
QStringList settingsArgs()
{
    return {
        QStringLiteral("config"), QStringLiteral("-z"), QStringLiteral("--get-regexp"),
        QStringLiteral("^(user\\.(name|email)|%1|(remote|fetch|http)\\..*)$").arg(GitFileSettings::Keys())};
}

} // namespace

bool GitRepo::settingsKnown()
{
    return m_settings &&
           m_settings->stamp ==
               settingsStamp(gitFolder().isEmpty() ? m_qpath + QStringLiteral("/.git") : gitFolder());
}

const GitRepo::Settings& GitRepo::settings()
{
    const QByteArray stamp =
        settingsStamp(gitFolder().isEmpty() ? m_qpath + QStringLiteral("/.git") : gitFolder());
    if (m_settings && m_settings->stamp == stamp) {
        return *m_settings;
    }
    Settings read;
    read.stamp = stamp;
    const GitResult r = run(settingsArgs(), {}, {}, true);
    read.files = GitFileSettings::Parse(r.out);
    // Code 1: none of them is set.
    if (!r.started || (r.exitCode != 0 && r.exitCode != 1)) {
        read.files.ownWrites = false;
    }
    read.transferConfigRead = r.started && (r.exitCode == 0 || r.exitCode == 1);
    // "-z": "<key>\n<value>\0" per setting, the last one of a key counting.
    for (const QByteArray& item : r.out.split('\0')) {
        const int newline = item.indexOf('\n');
        const QByteArray key = item.left(newline).toLower();
        if (newline > 0 && key == "user.name") {
            read.identity.name = QString::fromUtf8(item.mid(newline + 1).trimmed());
        } else if (newline > 0 && key == "user.email") {
            read.identity.email = QString::fromUtf8(item.mid(newline + 1).trimmed());
        } else if (key.startsWith("remote.") || key.startsWith("fetch.") || key.startsWith("http.")) {
            read.transferConfig += item + '\0';
        }
    }
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) {
        user = QStringLiteral("ymr");
    }
    if (read.identity.name.isEmpty()) {
        read.identity.name = user;
    }
    if (read.identity.email.isEmpty()) {
        read.identity.email = user + QStringLiteral("@localhost");
    }
    m_settings = std::move(read);
    return *m_settings;
}

const GitIdentity& GitRepo::defaultIdentity()
{
    return settings().identity;
}

const GitFileSettings& GitRepo::fileSettings()
{
    return settings().files;
}

QString GitRepo::gitFolder()
{
    const QString folder = QDir(workTree()).filePath(QStringLiteral(".git"));
    return QFileInfo(folder).isDir() ? folder : QString();
}

bool GitRepo::moveBranch(const QString& branch, const QString& from, const QString& to,
                         const QString& message)
{
    const QString gitDir = gitFolder();
    if (!gitDir.isEmpty() && !branch.isEmpty() && !from.isEmpty()) {
        // The reflog names the committer as git would.
        QString why;
        switch (gitfiles::MoveBranch(gitDir, branch, from.toStdString(), to.toStdString(), reflogPerson(),
                                     gittext::CommitReflog(message, false), fileSettings(), why)) {
        case gitfiles::Outcome::Done: {
            // Only the branch moved: a listing of branches the flow keeps stays true with it.
            const std::optional<QByteArray> listing = keptRefListing();
            queries().Forget();
            if (listing) {
                keepRefListing(*listing, branch, from, to);
            }
            return true;
        }
        case gitfiles::Outcome::Failed:
            return fail(QStringLiteral("Cannot move the branch %1 to %2: %3").arg(branch, to, why));
        case gitfiles::Outcome::NotHandled:
            break;
        }
    }
    return moveHead(from, to, message);
}

std::string GitRepo::reflogPerson()
{
    // The committer's variables first, then the identity.
    const GitIdentity& identity = defaultIdentity();
    const auto variable = [](const char* name, const QString& otherwise) {
        QString value = GitEnvironment::Value(QLatin1String(name));
        if (value.isEmpty()) {
            value = qEnvironmentVariable(name);
        }
        return value.isEmpty() ? otherwise : value;
    };
    return (variable("GIT_COMMITTER_NAME", identity.name) + QStringLiteral(" <") +
            variable("GIT_COMMITTER_EMAIL", identity.email) + QLatin1Char('>'))
        .toUtf8()
        .toStdString();
}

void GitRepo::keepPushableCommit(const QString& branch, const QString& parent, const QString& commit,
                                 std::string entries, size_t count)
{
    m_pushable = PushableCommit{branch, parent, commit, std::move(entries), count};
}

bool GitRepo::PrepareQuickPush(const wchar_t* branch, QuickPush& push)
{
    const QString name = gittext::FromWide(branch);
    const QString gitDir = gitFolder();
    if (gitDir.isEmpty() || !RefName::IsValid(name)) {
        return false;
    }
    push.branchRef = "refs/heads/" + name.toUtf8();
    push.commit = gitfiles::RefValue(gitDir, push.branchRef);
    push.old = gitfiles::RefValue(gitDir, "refs/remotes/origin/" + name.toUtf8());
    push.tagRef.clear();
    push.tag.clear();
    push.localTags.clear();
    if (push.commit.isEmpty() || push.old.isEmpty() || push.commit == push.old ||
        !gitfiles::TagRefs(gitDir, push.localTags)) {
        return false;
    }
    // From the branch's tip down: the tagged empty commit, when it is the one written last, ...
    std::vector<std::pair<int, std::string>> objects;
    QByteArray below = push.commit;
    if (m_lastOwn && m_lastOwn->branch == name && m_lastOwn->commit.toLatin1() == push.commit) {
        push.tagRef = "refs/tags/" + m_lastOwn->tag.toUtf8();
        push.tag = m_lastOwn->tagId.toLatin1();
        if (m_lastOwn->tag.isEmpty() || gitfiles::RefValue(gitDir, push.tagRef) != push.tag) {
            return false;
        }
        objects = {{1, m_lastOwn->commitObject}, {4, m_lastOwn->tagObject}};
        below = m_lastOwn->parent.toLatin1();
    }
    // ... then the commit of rows written last, and nothing else down to the remote's tip.
    const bool rows = below != push.old;
    if (rows && (!m_pushable || m_pushable->branch != name || m_pushable->commit.toLatin1() != below ||
                 m_pushable->parent.toLatin1() != push.old)) {
        return false;
    }
    push.url = remoteUrl(QStringLiteral("origin"), true);
    if (!ownTransfer(push.url, push.authorization)) {
        return false;
    }
    push.pack = QByteArray::fromStdString(
        rows ? gitfiles::PackOf(objects, m_pushable->entries, m_pushable->count) : gitfiles::PackOf(objects));
    return !push.pack.isEmpty();
}

bool GitRepo::QuickPushDone(const QuickPush& push)
{
    m_lastOwn.reset();
    m_pushable.reset();
    const QByteArray tracking = "refs/remotes/origin/" + push.branchRef.mid(11);
    const QString gitDir = gitFolder();
    QString why;
    switch (gitDir.isEmpty()
                ? gitfiles::Outcome::NotHandled
                : gitfiles::MoveRef(gitDir, tracking, push.old.toStdString(), push.commit.toStdString(),
                                    reflogPerson(), "update by push", fileSettings(), why)) {
    case gitfiles::Outcome::Done:
        queries().Forget();
        return true;
    case gitfiles::Outcome::Failed:
        return fail(QStringLiteral("Cannot move %1 to %2: %3")
                        .arg(QString::fromUtf8(tracking), QString::fromLatin1(push.commit), why));
    case gitfiles::Outcome::NotHandled:
        break;
    }
    return run({QStringLiteral("update-ref"), QStringLiteral("-m"), QStringLiteral("update by push"),
                QString::fromUtf8(tracking), QString::fromLatin1(push.commit), QString::fromLatin1(push.old)})
        .Ok();
}

bool GitRepo::ownEmptyCommit(const HeadState& state, const QString& message, const GitIdentity& who,
                             QString& commit, bool& failed)
{
    failed = false;
    const QString gitDir = gitFolder();
    if (gitDir.isEmpty() || state.commit.isEmpty() || state.branch.isEmpty() || datesGiven() ||
        !fileSettings().plainObjects) {
        return false;
    }
    const std::string person = gitfiles::Person(who.name, who.email, QDateTime::currentSecsSinceEpoch());
    if (person.empty()) {
        return false;
    }
    std::string id;
    QString why;
    const std::string object = gitfiles::CommitObject(state.tree, state.commit, person, message);
    switch (gitfiles::WriteObject(gitDir, "commit", object, fileSettings(), id, why)) {
    case gitfiles::Outcome::NotHandled:
        return false;
    case gitfiles::Outcome::Failed:
        failed = true;
        return fail(QStringLiteral("Cannot write the commit: %1").arg(why));
    case gitfiles::Outcome::Done:
        break;
    }
    commit = QString::fromStdString(id);
    // Only from where the branch still is: a concurrent commit is not overwritten.
    failed = !moveBranch(state.branch, state.commit, commit, message);
    if (!failed) {
        m_lastOwn = OwnWrites{state.branch, state.commit, commit, object, {}, {}, {}};
    }
    return !failed;
}

bool GitRepo::ownTag(const QString& tag, const QString& message, bool& failed)
{
    failed = false;
    const QString gitDir = gitFolder();
    if (gitDir.isEmpty() || datesGiven() || !fileSettings().plainObjects) {
        return false;
    }
    const QString head = resolve(QStringLiteral("HEAD"));
    const GitIdentity& who = defaultIdentity();
    const std::string person = gitfiles::Person(who.name, who.email, QDateTime::currentSecsSinceEpoch());
    const std::string object =
        person.empty() ? std::string() : gitfiles::TagObject(head, tag, person, message);
    if (head.size() != 40 || object.empty()) {
        return false;
    }
    std::string id;
    QString why;
    gitfiles::Outcome outcome = gitfiles::WriteObject(gitDir, "tag", object, fileSettings(), id, why);
    if (outcome == gitfiles::Outcome::Done) {
        outcome = gitfiles::CreateRef(gitDir, "refs/tags/" + tag.toUtf8(), id, fileSettings(), why);
    }
    switch (outcome) {
    case gitfiles::Outcome::NotHandled:
        return false;
    case gitfiles::Outcome::Failed:
        failed = true;
        return fail(QStringLiteral("Cannot make the tag %1: %2").arg(tag, why));
    case gitfiles::Outcome::Done:
        break;
    }
    if (m_lastOwn && m_lastOwn->commit == head) {
        m_lastOwn->tag = tag;
        m_lastOwn->tagId = QString::fromStdString(id);
        m_lastOwn->tagObject = object;
    }
    queries().Forget();
    return true;
}

void GitRepo::headMoved(const QString&, const QString&) {}

void GitRepo::learnHead(const HeadState& state)
{
    m_queries.Learn(resolveArgs(QStringLiteral("HEAD")), state.commit.toLatin1() + '\n');
    if (!state.branch.isEmpty() && state.tree.size() == 40) {
        m_queries.Learn(headStateArgs(), state.commit.toLatin1() + '\n' + state.tree.toLatin1() +
                                             "\nrefs/heads/" + state.branch.toUtf8() + '\n');
    }
}

int GitRepo::Init()
{
    if (!QDir().mkpath(m_qpath)) {
        return failCode(QStringLiteral("Cannot make the folder %1").arg(m_qpath));
    }
    if (!IsValid() &&
        !run({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--initial-branch=master")})
             .Ok()) {
        return 1;
    }
    return Config();
}

int GitRepo::Clone(const wchar_t* url, const wchar_t* branch,
                   const std::function<void(const std::string& commit)>& arrived)
{
    const QString source = gittext::FromWide(url);
    if (source.isEmpty() || source.startsWith(QLatin1Char('-'))) {
        return failCode(QStringLiteral("No repository to clone from"));
    }
    QDir dir(m_qpath);
    if (dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        return failCode(QStringLiteral("Cannot clone into %1: the folder is not empty").arg(m_qpath));
    }
    if (!QDir().mkpath(m_qpath)) {
        return failCode(QStringLiteral("Cannot make the folder %1").arg(m_qpath));
    }
    // Checked out after Config: the serialised rows stay in git's objects (sparse checkout).
    QStringList args{QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--no-checkout"),
                     QStringLiteral("--origin"), QStringLiteral("origin")};
    if (branch && *branch) {
        if (!RefName::IsValid(gittext::FromWide(branch))) {
            return failCode(QStringLiteral("Not a usable branch name: %1").arg(gittext::FromWide(branch)));
        }
        args << QStringLiteral("--branch") << gittext::FromWide(branch);
    }
    args << QStringLiteral("--") << source << m_qpath;
    if (!run(args, QByteArray(), askPassOrigin(source)).Ok()) {
        return 1;
    }
    // Nothing is checked out before every branch's tree has passed the check.
    // Each commit once: a clone's branch and its remote-tracking branch are the same commit.
    const GitResult branches =
        run({QStringLiteral("for-each-ref"), QStringLiteral("--format=%(objectname) %(refname)"),
             QStringLiteral("refs/remotes/origin/"), QStringLiteral("refs/heads/")});
    // HEAD names a branch of the list, as a clone leaves it, or a commit.
    QFile headFile(QDir(m_qpath).filePath(QStringLiteral(".git/HEAD")));
    const QByteArray head = headFile.open(QIODevice::ReadOnly) ? headFile.readAll().trimmed() : QByteArray();
    std::string commit;
    if (head.startsWith("ref: ")) {
        const QString ref = QString::fromUtf8(head.mid(5));
        for (const QString& line : lines(branches.out)) {
            if (line.section(QLatin1Char(' '), 1) == ref) {
                commit = line.section(QLatin1Char(' '), 0, 0).toStdString();
            }
        }
    } else if (head.size() == 40) {
        commit = head.toStdString();
    }
    if (arrived && !commit.empty()) {
        arrived(commit);
    }
    QStringList checked;
    for (const QString& line : lines(branches.out)) {
        const QString commit = line.section(QLatin1Char(' '), 0, 0);
        const QString ref = line.section(QLatin1Char(' '), 1);
        if (ref.endsWith(QLatin1String("/HEAD")) || checked.contains(commit)) {
            continue;
        }
        checked << commit;
        QString why;
        if (!IncomingTree::Check(m_qpath, ref, why)) {
            QDir(QDir(m_qpath).filePath(QStringLiteral(".git"))).removeRecursively();
            return failCode(why);
        }
    }
    if (Config() != 0) {
        return 1;
    }
    // HEAD's commit is known from the listing when it names a branch of it.
    if (commit.empty() && resolve(QStringLiteral("HEAD")).isEmpty()) {
        return 0;
    }
    return run({QStringLiteral("read-tree"), QStringLiteral("-m"), QStringLiteral("-u"),
                QStringLiteral("HEAD")})
                   .Ok()
               ? 0
               : 1;
}

int GitRepo::Config()
{
    if (!ensureRepository()) {
        return 1;
    }
    const QString excludePath = QDir(m_qpath).filePath(QStringLiteral(".git/info/exclude"));
    QFile exclude(excludePath);
    QByteArray text;
    if (exclude.open(QIODevice::ReadOnly)) {
        text = exclude.readAll();
        exclude.close();
    }
    // Set once per repository: every later open saves the git runs.
    const bool coneSet = sparseFolders().has_value();
    if (coneSet && text.contains(kExcludes)) {
        return coverFolders(QString()) ? 0 : 1;
    }
    // Written into the repository's own configuration at once (one git run per setting cost a
    // first commit more than its rows); later entries win over earlier ones of the same name.
    const QString configPath = QDir(m_qpath).filePath(QStringLiteral(".git/config"));
    QFile config(configPath);
    QByteArray configText;
    if (config.open(QIODevice::ReadOnly)) {
        configText = config.readAll();
        config.close();
    }
    if (!configText.contains(kSettings)) {
        if (!configText.isEmpty() && !configText.endsWith('\n')) {
            configText += '\n';
        }
        configText += kSettings;
        // Replaced whole, as git replaces it: a stop halfway leaves the old file.
        QSaveFile updated(configPath);
        if (!updated.open(QIODevice::WriteOnly) || updated.write(configText) != configText.size() ||
            !updated.commit()) {
            return failCode(QStringLiteral("Cannot write %1").arg(configPath));
        }
        m_queries.ForgetSettings();
    }
    if (!text.contains(kExcludes)) {
        QDir().mkpath(QFileInfo(excludePath).absolutePath());
        if (!text.isEmpty() && !text.endsWith('\n')) {
            text += '\n';
        }
        text += kExcludes;
        if (!exclude.open(QIODevice::WriteOnly | QIODevice::Truncate) || exclude.write(text) != text.size()) {
            return failCode(QStringLiteral("Cannot write %1").arg(excludePath));
        }
        exclude.close();
    }
    // A repository written before keeps its rows as files in the work tree, or as entries of a
    // full index: both go (git keeps the rows), and the index shrinks to one entry for them.
    // Files that differ from the index stay, and git leaves them alone.
    return coverFolders(QStringLiteral("HEAD"), !coneSet) ? 0 : 1;
}

std::optional<QStringList> GitRepo::sparseFolders() const
{
    QFile file(QDir(m_qpath).filePath(QStringLiteral(".git/info/sparse-checkout")));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QList<QByteArray> patterns = file.readAll().split('\n');
    if (patterns.size() < 2 || patterns[0] != "/*" || patterns[1] != "!/*/") {
        return std::nullopt;
    }
    QStringList folders;
    for (int i = 2; i < patterns.size(); ++i) {
        QByteArray p = patterns[i];
        if (p.isEmpty()) {
            continue;
        }
        if (!p.startsWith('/') || !p.endsWith('/') || p.size() < 3) {
            return std::nullopt;
        }
        QByteArray name;
        for (int c = 1; c < p.size() - 1; ++c) {
            if (p[c] == '\\' && c + 1 < p.size() - 1) {
                ++c;
            }
            name += p[c];
        }
        folders << QString::fromUtf8(name);
    }
    return folders;
}

bool GitRepo::coverFolders(const QString& revision, bool force)
{
    // Cone patterns need a list of the folders to keep; git keeps the index of a folder outside
    // them as one entry, which is what keeps a commit of a few rows cheap in a model of many.
    const std::optional<QStringList> current = sparseFolders();
    QStringList folders = current.value_or(QStringList());
    const QString rows = QLatin1String(ExplodedLayout::Folder());
    auto take = [&folders, &rows](const QString& name) {
        if (!name.isEmpty() && name != rows && name != QLatin1String(".git") &&
            !name.contains(QLatin1Char('\n')) && !folders.contains(name)) {
            folders << name;
        }
    };
    // Every model has its resources, also before a file of them arrives.
    take(QStringLiteral("Resources"));
    // The work tree's folder that git excludes holds nothing git adds, so the cone need not name
    // it for its sake: opening a downloaded model makes it, and taking it then cost two git runs
    // to widen the cone by a folder that changes nothing. One that a commit holds still comes in
    // with the revision's folders below.
    for (const QString& name :
         QDir(m_qpath).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        if (name != QLatin1String(kUnversioned)) {
            take(name);
        }
    }
    if (!revision.isEmpty()) {
        const GitResult r = run({QStringLiteral("ls-tree"), QStringLiteral("-d"), QStringLiteral("-z"),
                                 QStringLiteral("--name-only"), QStringLiteral("--end-of-options"), revision},
                                {}, {}, true);
        for (const QByteArray& name : r.out.split('\0')) {
            take(QString::fromUtf8(name));
        }
    }
    if (current && !force && folders.size() == current->size()) {
        return true;
    }
    folders.sort();
    QByteArray patterns("/*\n!/*/\n");
    for (const QString& name : folders) {
        QByteArray escaped;
        for (const char c : name.toUtf8()) {
            if (c == '\\' || c == '*' || c == '?' || c == '[' || c == ']') {
                escaped += '\\';
            }
            escaped += c;
        }
        patterns += '/' + escaped + "/\n";
    }
    const QString path = QDir(m_qpath).filePath(QStringLiteral(".git/info/sparse-checkout"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(patterns) != patterns.size()) {
        return fail(QStringLiteral("Cannot write %1").arg(path));
    }
    file.close();
    // Without an index nothing is checked out yet (a clone before its checkout), and git would
    // apply the patterns to nothing: the checkout takes them.
    const QString gitDir = gitFolder();
    const bool checkedOut = gitDir.isEmpty() || QFileInfo::exists(gitDir + QStringLiteral("/index"));
    if (checkedOut && !resolve(QStringLiteral("HEAD")).isEmpty() &&
        !run({QStringLiteral("sparse-checkout"), QStringLiteral("reapply")}, {}, {}, true).Ok()) {
        KVO_LOG_WARN(
            logsrc::GitRepo,
            QStringLiteral("The sparse checkout of %1 was not applied again").arg(m_qpath).toStdWString());
    }
    return true;
}

namespace {

QStringList listRefsArgs()
{
    return {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(HEAD) %(objectname) %(refname)"),
            QStringLiteral("refs/heads/"), QStringLiteral("refs/remotes/")};
}

} // namespace

void GitRepo::learnFetchedListing(const QByteArray& listing, const QString& prefix,
                                  const QMap<QByteArray, QByteArray>& tracking)
{
    // "<* or blank> <id> <ref>" lines in the order of the refs' names (bytes, as git sorts them).
    const QByteArray remote = prefix.toUtf8();
    const QByteArray remoteHead = remote + "HEAD";
    std::map<QByteArray, QByteArray> lines;
    bool listedHead = false;
    for (const QByteArray& line : listing.split('\n')) {
        const int blank = line.indexOf(' ', 2);
        if (line.size() < 3 || blank < 0) {
            continue;
        }
        const QByteArray ref = line.mid(blank + 1);
        listedHead = listedHead || ref == remoteHead;
        if (!ref.startsWith(remote)) {
            lines[ref] = line;
        }
    }
    for (auto it = tracking.constBegin(); it != tracking.constEnd(); ++it) {
        lines[it.key()] = "  " + it.value() + ' ' + it.key();
    }
    // The remote's HEAD is listed by the commit of the branch it names: known only when it is
    // the usual file naming one of the fetched branches; otherwise git lists the refs again.
    QFile head(QDir(m_qpath).filePath(QStringLiteral(".git/")) + prefix + QStringLiteral("HEAD"));
    if (head.exists()) {
        if (!head.open(QIODevice::ReadOnly)) {
            return;
        }
        const QByteArray text = head.readAll();
        const QByteArray target = text.startsWith("ref: ") ? text.mid(5).trimmed() : QByteArray();
        if (!tracking.contains(target)) {
            return;
        }
        lines[remoteHead] = "  " + tracking.value(target) + ' ' + remoteHead;
    } else if (listedHead) {
        return;
    }
    QByteArray fetched;
    for (const auto& entry : lines) {
        fetched += entry.second + '\n';
    }
    m_queries.Learn(listRefsArgs(), fetched);
}

std::optional<QByteArray> GitRepo::keptRefListing() const
{
    const GitResult* kept = m_queries.Find(listRefsArgs());
    return kept ? std::optional<QByteArray>(kept->out) : std::nullopt;
}

void GitRepo::keepRefListing(const QByteArray& listing, const QString& branch, const QString& from,
                             const QString& to)
{
    // "<* or blank> <id> <ref>" lines: the branch's line names its new commit, nothing else moved.
    const QByteArray line = ' ' + from.toLatin1() + " refs/heads/" + branch.toUtf8() + '\n';
    const int at = listing.indexOf(line);
    if (at < 1 || (listing[at - 1] != '*' && listing[at - 1] != ' ') || (at > 1 && listing[at - 2] != '\n') ||
        from.size() != to.size()) {
        return;
    }
    QByteArray moved = listing;
    moved.replace(at + 1, from.size(), to.toLatin1());
    m_queries.Learn(listRefsArgs(), moved);
}

QString GitRepo::listedCommit(const QString& name) const
{
    const std::optional<QByteArray> listing = keptRefListing();
    if (!listing) {
        return QString();
    }
    // "* <id> <ref>" or "  <id> <ref>" lines
    for (const QByteArray& prefix : {QByteArrayLiteral("refs/remotes/"), QByteArrayLiteral("refs/heads/")}) {
        const QByteArray ref = ' ' + prefix + name.toUtf8();
        for (const QByteArray& line : listing->split('\n')) {
            if (line.size() > 43 && line.endsWith(ref) && line.size() == 42 + ref.size()) {
                return QString::fromLatin1(line.mid(2, 40));
            }
        }
    }
    return QString();
}

QString GitRepo::branchRef(const QString& name)
{
    std::vector<ListedRef> refs;
    if (!listRefs(refs)) {
        return QString();
    }
    const QString tracking = QStringLiteral("refs/remotes/") + name;
    const QString local = QStringLiteral("refs/heads/") + name;
    QString found;
    for (const ListedRef& ref : refs) {
        if (ref.name == tracking) {
            return tracking;
        }
        if (ref.name == local) {
            found = local;
        }
    }
    return found;
}

bool GitRepo::readAsAnotherRef(const QString& name)
{
    // git reads a short name as the first of: a file of its own ("ORIG_HEAD") or the full name
    // itself ("refs/..."), refs/<name> ("heads/...", "tags/...", "remotes/..."), a tag, a local
    // branch, a remote-tracking branch ("<remote>/..." as refs/remotes/<remote>/...).
    static const QRegularExpression ownFile(QStringLiteral("^[A-Z_]*_HEAD$"));
    if (ownFile.match(name).hasMatch()) {
        return true;
    }
    for (const char* folder : {"refs/", "heads/", "tags/", "remotes/"}) {
        if (name.startsWith(QLatin1String(folder))) {
            return true;
        }
    }
    // The remotes are asked for only when the name has a slash.
    if (!name.contains(QLatin1Char('/'))) {
        return false;
    }
    const GitResult remotes = run({QStringLiteral("remote")});
    // Without the list, any name with a slash may be a remote's.
    if (!remotes.Ok()) {
        return true;
    }
    const QStringList names = lines(remotes.out);
    return std::any_of(names.begin(), names.end(),
                       [&name](const QString& remote) { return name.startsWith(remote + QLatin1Char('/')); });
}

bool GitRepo::branchCheckout(const QString& name, QStringList& args)
{
    std::vector<ListedRef> refs;
    if (!listRefs(refs)) {
        return false;
    }
    const QString local = QStringLiteral("refs/heads/") + name;
    const QString tracking = QStringLiteral("refs/remotes/origin/") + name;
    bool hasLocal = false;
    bool hasTracking = false;
    for (const ListedRef& ref : refs) {
        hasLocal = hasLocal || ref.name == local;
        hasTracking = hasTracking || ref.name == tracking;
    }
    args = QStringList{QStringLiteral("checkout"), QStringLiteral("-q")};
    if (hasLocal) {
        // Given the name of a local branch, checkout takes the branch, whatever else it names.
        args << name;
    } else if (hasTracking && readAsAnotherRef(name)) {
        return fail(QStringLiteral("Switching to %1 failed: git would read a local branch of that name as "
                                   "another branch, tag or file of its own")
                        .arg(name));
    } else if (hasTracking) {
        args << QStringLiteral("--track") << QStringLiteral("-b") << name << tracking;
    } else {
        // A member's tag of the name is what the user may have taken for a branch: said so.
        const bool tag =
            run({QStringLiteral("show-ref"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                 QStringLiteral("--"), QStringLiteral("refs/tags/") + name},
                QByteArray(), QProcessEnvironment(), true)
                .Ok();
        return fail(tag ? QStringLiteral("Switching to %1 failed: only a tag has that name, and a switch "
                                         "takes a branch only")
                              .arg(name)
                        : QStringLiteral("Switching to %1 failed: there is no such branch").arg(name));
    }
    args << QStringLiteral("--");
    return true;
}

std::future<GitResult> GitRepo::runAside(const QStringList& args) const
{
    // Outside a flow nothing is kept, and the answer would be asked for again.
    if (!m_queries.Active() || m_queries.Find(args)) {
        return {};
    }
    try {
        return std::async(std::launch::async, [path = m_qpath, args] {
            return GitProcess::Run(path, args, QByteArray(), QProcessEnvironment(), true);
        });
    } catch (const std::system_error&) {
        return {};
    }
}

GitResult GitRepo::joinAside(const QStringList& args, std::future<GitResult>& aside)
{
    if (!aside.valid()) {
        return run(args, QByteArray(), QProcessEnvironment(), true);
    }
    GitResult r;
    try {
        r = aside.get();
    } catch (const std::exception&) {
        return run(args, QByteArray(), QProcessEnvironment(), true);
    }
    m_queries.Ran(args, r, true);
    return r;
}

bool GitRepo::listRefs(std::vector<ListedRef>& refs)
{
    refs.clear();
    const GitResult r = run(listRefsArgs());
    if (!r.Ok()) {
        return false;
    }
    for (const QByteArray& line : r.out.split('\n')) {
        // "* <id> <ref>" or "  <id> <ref>"
        const int blank = line.indexOf(' ', 2);
        if (line.size() < 3 || blank < 0) {
            continue;
        }
        ListedRef ref;
        ref.head = line.startsWith('*');
        ref.id = QString::fromLatin1(line.mid(2, blank - 2));
        ref.ref = line.mid(blank + 1);
        ref.name = QString::fromUtf8(ref.ref);
        refs.push_back(ref);
    }
    return true;
}

bool GitRepo::ListBranches(std::vector<std::wstring>& branches, std::wstring& current)
{
    branches.clear();
    current.clear();
    if (!ensureRepository()) {
        return false;
    }
    // A branch without a commit yet is not listed.
    std::vector<ListedRef> refs;
    if (!listRefs(refs)) {
        return false;
    }
    const QString prefix = QStringLiteral("refs/heads/");
    for (const ListedRef& ref : refs) {
        if (!ref.name.startsWith(prefix) || ref.name.size() == prefix.size()) {
            continue;
        }
        const std::wstring name = ref.name.mid(prefix.size()).toStdWString();
        branches.push_back(name);
        if (ref.head) {
            current = name;
        }
    }
    if (current.empty()) {
        current = currentBranch().toStdWString();
    }
    return true;
}

int GitRepo::ListRemoteBranches(std::vector<std::wstring>& branches)
{
    branches.clear();
    if (!ensureRepository()) {
        return 1;
    }
    std::vector<ListedRef> refs;
    if (!listRefs(refs)) {
        return 1;
    }
    const QString prefix = QStringLiteral("refs/remotes/");
    for (const ListedRef& ref : refs) {
        if (ref.name.startsWith(prefix) && ref.name.size() > prefix.size() &&
            !ref.name.endsWith(QLatin1String("/HEAD"))) {
            branches.push_back(ref.name.mid(prefix.size()).toStdWString());
        }
    }
    return 0;
}

int GitRepo::CreateLocalTrackingBranches(const std::vector<std::wstring>& local,
                                         const std::vector<std::wstring>& remote)
{
    if (!ensureRepository()) {
        return 1;
    }
    int result = 0;
    const QString prefix = QStringLiteral("origin/");
    for (const std::wstring& r : remote) {
        const QString remoteName = toQ(r);
        if (!remoteName.startsWith(prefix)) {
            continue;
        }
        const QString name = remoteName.mid(prefix.size());
        if (name == QLatin1String("HEAD") ||
            std::find(local.begin(), local.end(), name.toStdWString()) != local.end()) {
            continue;
        }
        if (!RefName::IsValid(name)) {
            result = failCode(QStringLiteral("The remote branch %1 has no usable name").arg(remoteName));
            continue;
        }
        if (readAsAnotherRef(name)) {
            KVO_LOG_WARN(logsrc::GitRepo,
                         QStringLiteral("The remote branch %1 gets no local branch: git would read one named "
                                        "%2 as another branch, tag or file of its own")
                             .arg(remoteName, name)
                             .toStdWString());
            continue;
        }
        if (!run({QStringLiteral("branch"), QStringLiteral("-q"), QStringLiteral("--track"),
                  QStringLiteral("--"), name, remoteName})
                 .Ok()) {
            result = 1;
        }
    }
    return result;
}

bool GitRepo::CreateBranch(const wchar_t* name, bool switchTo)
{
    const QString branch = gittext::FromWide(name);
    if (!RefName::IsValid(branch)) {
        return fail(QStringLiteral("Not a usable branch name: %1").arg(branch));
    }
    if (!ensureRepository()) {
        return false;
    }
    if (!run({QStringLiteral("branch"), QStringLiteral("--"), branch}).Ok()) {
        return false;
    }
    return !switchTo || SwitchBranch(name, nullptr);
}

bool GitRepo::DeleteBranch(const wchar_t* name)
{
    const QString branch = gittext::FromWide(name);
    if (!RefName::IsValid(branch)) {
        return fail(QStringLiteral("Not a usable branch name: %1").arg(branch));
    }
    if (!ensureRepository()) {
        return false;
    }
    if (branch == currentBranch()) {
        return fail(QStringLiteral("The current branch %1 cannot be deleted").arg(branch));
    }
    return run({QStringLiteral("branch"), QStringLiteral("-q"), QStringLiteral("-D"), QStringLiteral("--"),
                branch})
        .Ok();
}

bool GitRepo::makeCommit(const QString& tree, const QStringList& parents, const QString& message,
                         const GitIdentity& who, QString& commit)
{
    QStringList args{QStringLiteral("commit-tree"), tree};
    for (const QString& parent : parents) {
        if (!parent.isEmpty()) {
            args << QStringLiteral("-p") << parent;
        }
    }
    // The message goes through standard input: any text, any length.
    const GitResult made = run(args, message.toUtf8(), who.Environment());
    if (!made.Ok()) {
        return false;
    }
    commit = QString::fromLatin1(made.out.trimmed());
    return true;
}

bool GitRepo::moveHead(const QString& from, const QString& to, const QString& message)
{
    // Only when HEAD is still where it was: a concurrent commit is not overwritten.
    return run({QStringLiteral("update-ref"), QStringLiteral("-m"),
                QString::fromStdString(gittext::CommitReflog(message, from.isEmpty())),
                QStringLiteral("HEAD"), to, from.isEmpty() ? QString(40, QLatin1Char('0')) : from})
        .Ok();
}

bool GitRepo::isAncestor(const QString& a, const QString& b, bool& result)
{
    const GitResult r =
        run({QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), a, b}, {}, {}, true);
    result = r.Ok();
    if (r.started && (r.exitCode == 0 || r.exitCode == 1)) {
        return true;
    }
    return fail(QStringLiteral("Cannot compare the commits %1 and %2: %3").arg(a, b, r.ErrorText()));
}

bool GitRepo::commitTree(const QString& tree, const QString& parent, const QString& message,
                         const GitIdentity& who, QString* commit)
{
    QString id;
    if (!makeCommit(tree, {parent}, message, who, id) || !moveHead(parent, id, message)) {
        return false;
    }
    if (commit) {
        *commit = id;
    }
    return true;
}

bool GitRepo::Commit(const wchar_t* message)
{
    if (!ensureRepository()) {
        return false;
    }
    if (!run({QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--"), QStringLiteral(".")}).Ok()) {
        return false;
    }
    const GitResult tree = run({QStringLiteral("write-tree")});
    if (!tree.Ok()) {
        return false;
    }
    const QString head = resolve(QStringLiteral("HEAD"));
    const QString treeId = QString::fromLatin1(tree.out.trimmed());
    if (!head.isEmpty()) {
        const GitResult headTree = run({QStringLiteral("rev-parse"), head + QStringLiteral("^{tree}")});
        if (headTree.Ok() && QString::fromLatin1(headTree.out.trimmed()) == treeId) {
            return true;
        }
    }
    return commitTree(treeId, head, gittext::FromWide(message), defaultIdentity());
}

bool GitRepo::SwitchBranch(const wchar_t* name, DiffStat* diff)
{
    const QString branch = gittext::FromWide(name);
    if (!RefName::IsValid(branch)) {
        return fail(QStringLiteral("Not a usable branch name: %1").arg(branch));
    }
    if (!ensureRepository()) {
        return false;
    }
    const QString before = resolve(QStringLiteral("HEAD"));
    QStringList checkout;
    if (!branchCheckout(branch, checkout) || !run(checkout).Ok()) {
        return false;
    }
    coverFolders(QStringLiteral("HEAD"));
    if (diff) {
        std::vector<TreeChange> changes;
        QString error;
        const QString after = resolve(QStringLiteral("HEAD"));
        if (before != after && TreeDiff::Changes(m_qpath, before.isEmpty() ? TreeDiff::EmptyTree() : before,
                                                 after, {}, changes, error)) {
            for (const TreeChange& c : changes) {
                diff->AddFile(QString::fromStdString(c.path).toStdWString());
            }
        }
    }
    return true;
}

bool GitRepo::Merge(const wchar_t* branch, DiffStat* diff)
{
    const QString name = gittext::FromWide(branch);
    if (!RefName::IsValid(name) && !RefName::IsValidRemoteBranch(name)) {
        return fail(QStringLiteral("Not a usable branch name: %1").arg(name));
    }
    if (!ensureRepository()) {
        return false;
    }
    const QString ref = branchRef(name);
    if (ref.isEmpty()) {
        return fail(QStringLiteral("Merging %1 failed: there is no such branch").arg(name));
    }
    const QString before = resolve(QStringLiteral("HEAD"));
    const GitResult r = run({QStringLiteral("-c"), QStringLiteral("merge.renames=false"),
                             QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-edit"),
                             QStringLiteral("--no-stat"), QStringLiteral("--"), ref},
                            QByteArray(), defaultIdentity().Environment());
    if (!r.Ok()) {
        // Undo a half-done merge: both sides keep their commits, the work tree is as before.
        run({QStringLiteral("merge"), QStringLiteral("--abort")}, QByteArray(), QProcessEnvironment(), true);
        return fail(QStringLiteral("Merging %1 failed: %2").arg(name, r.ErrorText()));
    }
    maintainWhenDue();
    coverFolders(QStringLiteral("HEAD"));
    if (diff) {
        std::vector<TreeChange> changes;
        QString error;
        const QString after = resolve(QStringLiteral("HEAD"));
        if (before != after && TreeDiff::Changes(m_qpath, before.isEmpty() ? TreeDiff::EmptyTree() : before,
                                                 after, {}, changes, error)) {
            for (const TreeChange& c : changes) {
                diff->AddFile(QString::fromStdString(c.path).toStdWString());
            }
        }
    }
    return true;
}

int GitRepo::EmptyCommit(const wchar_t* author, const wchar_t* message)
{
    m_lastOwn.reset();
    if (!ensureRepository()) {
        return 1;
    }
    GitIdentity who = defaultIdentity();
    if (author && *author) {
        who = GitIdentity::Parse(gittext::FromWide(author));
        if (!who.IsValid()) {
            return failCode(QStringLiteral("The author \"%1\" names no one").arg(gittext::FromWide(author)));
        }
    }
    QString text = gittext::FromWide(message);
    if (text.isEmpty()) {
        text = QStringLiteral("Empty commit");
    }
    // HEAD's commit and tree in one question, which a flow has mostly asked already or which the
    // last commit left known.
    HeadState state = knownHead();
    if (!state.commit.isEmpty() && state.tree.size() != 40) {
        state = headState();
    }
    const QString& head = state.commit;
    const QString tree = head.isEmpty() ? QString::fromLatin1(TreeDiff::EmptyTree()) : state.tree;
    if (!head.isEmpty() && tree.size() != 40) {
        return failCode(QStringLiteral("The commit %1 names no tree").arg(head));
    }
    QString commit;
    bool failed = false;
    if (!ownEmptyCommit(state, text, who, commit, failed) &&
        (failed || !commitTree(tree, head, text, who, &commit))) {
        return 1;
    }
    headMoved(head, commit);
    // The new HEAD is known: the tag and the push that follow ask for it.
    learnHead({commit, tree, state.branch});
    return 0;
}

int GitRepo::LastCommitId(GitCommitId& id)
{
    id[0] = '\0';
    if (!ensureRepository()) {
        return 1;
    }
    const QString head = resolve(QStringLiteral("HEAD"));
    if (head.size() != 40) {
        return failCode(QStringLiteral("The repository %1 has no commit").arg(m_qpath));
    }
    const QByteArray bytes = head.toLatin1();
    std::copy(bytes.constBegin(), bytes.constEnd(), id);
    id[40] = '\0';
    return 0;
}

int GitRepo::Tag(const wchar_t* name, const wchar_t* message)
{
    const QString tag = gittext::FromWide(name);
    if (!RefName::IsValid(tag)) {
        return failCode(QStringLiteral("Not a usable tag name: %1").arg(tag));
    }
    if (!ensureRepository()) {
        return 1;
    }
    QString text = gittext::FromWide(message);
    if (text.isEmpty()) {
        text = tag;
    }
    bool failed = false;
    if (ownTag(tag, text, failed) || failed) {
        return failed ? 1 : 0;
    }
    return run({QStringLiteral("tag"), QStringLiteral("-a"), QStringLiteral("-F"), QStringLiteral("-"),
                QStringLiteral("--"), tag},
               text.toUtf8(), defaultIdentity().Environment())
                   .Ok()
               ? 0
               : 1;
}

bool GitRepo::HasOrigin()
{
    if (!IsValid()) {
        return false;
    }
    return run({QStringLiteral("remote")}).out.split('\n').contains("origin");
}

int GitRepo::AddRemote(const wchar_t* url, const wchar_t* name)
{
    const QString remote = gittext::FromWide(name);
    const QString address = gittext::FromWide(url);
    if (!RefName::IsValid(remote) || remote.contains(QLatin1Char('/'))) {
        return failCode(QStringLiteral("Not a usable remote name: %1").arg(remote));
    }
    if (address.isEmpty() || address.startsWith(QLatin1Char('-'))) {
        return failCode(QStringLiteral("Not a usable remote address"));
    }
    if (!ensureRepository()) {
        return 1;
    }
    return run({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("--"), remote, address}).Ok()
               ? 0
               : 1;
}

int GitRepo::RemoveRemote(const wchar_t* name)
{
    const QString remote = gittext::FromWide(name);
    if (!RefName::IsValid(remote)) {
        return failCode(QStringLiteral("Not a usable remote name: %1").arg(remote));
    }
    if (!ensureRepository()) {
        return 1;
    }
    return run({QStringLiteral("remote"), QStringLiteral("remove"), QStringLiteral("--"), remote}).Ok() ? 0
                                                                                                        : 1;
}

int GitRepo::ListRemotes(std::vector<std::wstring>& result, bool verbose)
{
    result.clear();
    if (!ensureRepository()) {
        return 1;
    }
    QStringList args{QStringLiteral("remote")};
    if (verbose) {
        args << QStringLiteral("-v");
    }
    const GitResult r = run(args);
    if (!r.Ok()) {
        return 1;
    }
    for (const QString& line : lines(r.out)) {
        result.push_back(line.toStdWString());
    }
    return 0;
}

QMap<QByteArray, QByteArray> GitRepo::remoteRefs(const QString& prefix, bool* listed)
{
    const QByteArray bytes = prefix.toUtf8();
    QMap<QByteArray, QByteArray> map;
    std::vector<ListedRef> refs;
    const bool ok = listRefs(refs);
    if (listed) {
        *listed = ok;
    }
    for (const ListedRef& ref : refs) {
        if (ref.ref.startsWith(bytes)) {
            map.insert(ref.ref.mid(bytes.size()), ref.id.toLatin1());
        }
    }
    return map;
}

QString GitRepo::remoteUrl(const QString& name, bool push)
{
    // "remote -v" lists every remote's first address of each kind, as get-url prints it; a flow
    // has asked it already.
    const GitResult listed = run({QStringLiteral("remote"), QStringLiteral("-v")});
    const QString prefix = name + QLatin1Char('\t');
    const QString suffix = push ? QStringLiteral(" (push)") : QStringLiteral(" (fetch)");
    for (const QString& line : lines(listed.out)) {
        if (line.startsWith(prefix) && line.endsWith(suffix)) {
            return line.mid(prefix.size(), line.size() - prefix.size() - suffix.size());
        }
    }
    QStringList args{QStringLiteral("remote"), QStringLiteral("get-url")};
    if (push) {
        args << QStringLiteral("--push");
    }
    return QString::fromUtf8(run(args << QStringLiteral("--") << name).out.trimmed());
}

void GitRepo::maintainWhenDue()
{
    const QString gitDir = QDir(m_qpath).filePath(QStringLiteral(".git"));
    if (!QFileInfo(gitDir).isDir()) {
        return;
    }
    // With the smallest settings git allows, it takes two loose objects in the folder or two
    // packs; below that the settings need not be read.
    long long loose = looseObjectsIn17(gitDir, 1);
    long long packs = repackablePacks(gitDir);
    if (loose < 2 && packs < 2) {
        return;
    }
    if (!m_maintenance) {
        MaintenanceLimits limits;
        // "<scope>\0<name>\n<value>\0", the last entry of a name winning, as git reads it; the
        // command line's are this library's own (automatic maintenance off).
        const GitResult r =
            mayMentionMaintenance(gitDir, m_qpath)
                ? GitProcess::RunLocal(m_qpath,
                                       {QStringLiteral("config"), QStringLiteral("--show-scope"),
                                        QStringLiteral("-z"), QStringLiteral("--get-regexp"),
                                        QStringLiteral("^(gc\\.(auto|autopacklimit)|maintenance\\.auto)$")},
                                       true)
                : GitResult();
        const QList<QByteArray> fields = r.out.split('\0');
        for (int i = 0; i + 1 < fields.size(); i += 2) {
            if (fields[i] == "command") {
                continue;
            }
            const QByteArray& entry = fields[i + 1];
            const int cut = entry.indexOf('\n');
            const QByteArray key = cut < 0 ? entry : entry.left(cut);
            const QByteArray value = cut < 0 ? QByteArray("true") : entry.mid(cut + 1).trimmed().toLower();
            long long number = 0;
            if (key == "gc.auto" && gitInteger(value, number)) {
                limits.looseObjects = number;
            } else if (key == "gc.autopacklimit" && gitInteger(value, number)) {
                limits.packs = number;
            } else if (key == "maintenance.auto") {
                limits.enabled = !(value == "false" || value == "no" || value == "off" || value == "0");
            }
        }
        m_maintenance = limits;
    }
    // git's rule (gc --auto): nothing at all with gc.auto 0; due with more packs than the limit,
    // or more loose objects in "objects/17" than a 256th of gc.auto.
    const MaintenanceLimits& limits = *m_maintenance;
    if (!limits.enabled || limits.looseObjects <= 0) {
        return;
    }
    const long long looseLimit = (limits.looseObjects + 255) / 256;
    const bool tooManyPacks = limits.packs > 0 && packs > limits.packs;
    if (!tooManyPacks && looseObjectsIn17(gitDir, looseLimit) <= looseLimit) {
        return;
    }
    // git decides again by the same rule, and its gc goes on in the background.
    if (!GitProcess::RunLocal(m_qpath, {QStringLiteral("maintenance"), QStringLiteral("run"),
                                        QStringLiteral("--auto"), QStringLiteral("--quiet")})
             .Ok()) {
        KVO_LOG_WARN(logsrc::GitRepo,
                     QStringLiteral("The maintenance of %1 did not run").arg(m_qpath).toStdWString());
    }
}

void GitRepo::dropPendingFetch()
{
    if (!m_pendingFetch) {
        return;
    }
    const std::unique_ptr<PendingFetch> pending = std::move(m_pendingFetch);
    // Runs from destructors too: a fetch thread that ended in an exception (out of memory) must
    // not end the process here; the refs are put back all the same.
    GitResult fetched;
    try {
        fetched = pending->result.get();
    } catch (const std::exception&) {
        // left as a default result: not started, failed
    }
    // Its refs may have moved: nothing read before stays known.
    m_queries.Ran(pending->args, fetched, false);
    // Nobody learnt which branches it moved, so they go back: the next fetch moves and names them
    // again (what it brought stays in the object store).
    // A branch left where the fetch put it stays unchecked: the file keeps what the next fetch
    // checks it from.
    if (putBackTracking(pending->prefix, pending->before)) {
        QFile::remove(uncheckedFile(gitFolder(), pending->remote));
    }
}

bool GitRepo::putBackTracking(const QString& prefix, const QMap<QByteArray, QByteArray>& before)
{
    const QByteArray bytes = prefix.toUtf8();
    bool back = true;
    const QMap<QByteArray, QByteArray> after = remoteRefs(prefix, &back);
    // The branches the fetch made go first: one it pruned may come back inside the name of one
    // it made ("a" pruned, "a/b" made), which git refuses while that one is there.
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (it.key() != "HEAD" && !before.contains(it.key())) {
            back = putBackRef(bytes + it.key(), QByteArray()) && back;
        }
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (it.key() != "HEAD" && after.value(it.key()) != it.value()) {
            back = putBackRef(bytes + it.key(), it.value()) && back;
        }
    }
    return back;
}

bool GitRepo::putBackRef(const QByteArray& ref, const QByteArray& old)
{
    // On the standard input: a command line carries only names that are UTF-8.
    return run({QStringLiteral("update-ref"), QStringLiteral("--stdin")},
               old.isEmpty() ? "delete " + ref + '\n' : "update " + ref + ' ' + old + '\n', {}, true)
        .Ok();
}

bool GitRepo::prepareQuickFetch(const QString& remote, quickfetch::Job& job)
{
    job.transfer = quickfetch::Transfer();
    job.gitDir = gitFolder();
    if (!job.transfer || job.gitDir.isEmpty() || !fileSettings().ownWrites) {
        return false;
    }
    job.url = remoteUrl(remote, false);
    if (!ownTransfer(job.url, job.authorization)) {
        return false;
    }
    // Only the refspec and tag rules git gives a remote it clones or adds; no proxy of git's own.
    const Settings& config = settings();
    if (!config.transferConfigRead) {
        return false;
    }
    const QByteArray own = "remote." + remote.toUtf8() + '.';
    const QSet<QByteArray> harmless{"url",        "pushurl",           "prune",       "push", "receivepack",
                                    "uploadpack", "skipdefaultupdate", "skipfetchall"};
    int refspecs = 0;
    for (const QByteArray& item : config.transferConfig.split('\0')) {
        // "-z": "<key>\n<value>", the key alone for a bare "true".
        const int newline = item.indexOf('\n');
        const QByteArray key = newline < 0 ? item : item.left(newline);
        const QByteArray value = newline < 0 ? QByteArray("true") : item.mid(newline + 1).toLower();
        const QByteArray lower = key.toLower();
        const bool off = value == "false" || value == "no" || value == "off" || value == "0";
        if (key == own + "fetch") {
            if (item.mid(newline + 1) != "+refs/heads/*:refs/remotes/" + remote.toUtf8() + "/*") {
                return false;
            }
            ++refspecs;
        } else if (key.startsWith(own)) {
            const QByteArray setting = key.mid(own.size());
            if (!harmless.contains(setting) && !(setting == "prunetags" && off)) {
                return false;
            }
        } else if ((lower == "fetch.prunetags" && !off) ||
                   (lower.startsWith("http.") &&
                    (lower.endsWith(".proxy") || lower.endsWith(".extraheader")))) {
            return false;
        }
    }
    if (refspecs != 1) {
        return false;
    }
    std::vector<ListedRef> refs;
    if (!listRefs(refs) || !gitfiles::TagRefs(job.gitDir, job.localTags)) {
        return false;
    }
    const QString prefix = QStringLiteral("refs/remotes/") + remote + QLatin1Char('/');
    for (const ListedRef& ref : refs) {
        if (ref.name.startsWith(prefix) && ref.name != prefix + QStringLiteral("HEAD")) {
            job.tracking.insert(ref.ref, ref.id.toLatin1());
        }
        job.haves << ref.id.toLatin1();
    }
    job.workTree = m_qpath;
    job.remote = remote;
    job.settings = fileSettings();
    job.reflogPerson = reflogPerson();
    return true;
}

void GitRepo::BeginFetch(const wchar_t* remote)
{
    const QString name = remote && *remote ? gittext::FromWide(remote) : QStringLiteral("origin");
    if (m_pendingFetch && m_pendingFetch->remote == name) {
        return; // under way already
    }
    dropPendingFetch();
    // Whatever is wrong here, Fetch says so.
    if (!RefName::IsValid(name) || name.contains(QLatin1Char('/')) || !IsValid()) {
        return;
    }
    // The three questions the transfer's start waits for run side by side: the branches (the
    // fetch's check compares them with what it brings), the settings and the remote's address.
    std::future<GitResult> listing = runAside(listRefsArgs());
    std::future<GitResult> configured = settingsKnown() ? std::future<GitResult>() : runAside(settingsArgs());
    remoteUrl(name, false);
    if (listing.valid()) {
        joinAside(listRefsArgs(), listing);
    }
    if (configured.valid()) {
        joinAside(settingsArgs(), configured);
    }
    auto pending = std::make_unique<PendingFetch>();
    // The maintenance check after the fetch reads git's system settings (once per process): asked
    // now beside the transfer and the commit that mostly comes first, not after them.
    if (!m_maintenance) {
        try {
            pending->systemSettings =
                std::async(std::launch::async, [path = m_qpath] { systemMayMentionMaintenance(path); });
        } catch (const std::system_error&) {
        }
    }
    pending->remote = name;
    pending->prefix = QStringLiteral("refs/remotes/") + name + QLatin1Char('/');
    pending->before = remoteRefs(pending->prefix);
    QString why;
    if (!keepChecked(uncheckedFile(gitFolder(), name), pending->before, why)) {
        return; // Fetch fails with the reason
    }
    pending->args = fetchArgs(name);
    const QProcessEnvironment env = askPassOrigin(remoteUrl(name, false));
    auto quick = std::make_shared<quickfetch::Job>();
    if (!prepareQuickFetch(name, *quick)) {
        quick.reset();
    }
    try {
        pending->result = std::async(std::launch::async, [path = m_qpath, args = pending->args, env, quick,
                                                          branches = pending->branches] {
            return fetchNow(path, args, env, quick.get(), branches.get());
        });
    } catch (const std::system_error&) {
        return; // no thread: Fetch runs it itself
    }
    m_pendingFetch = std::move(pending);
}

int GitRepo::Fetch(const wchar_t* remote, const wchar_t* refspec, std::vector<std::wstring>& updated)
{
    updated.clear();
    const QString name = remote && *remote ? gittext::FromWide(remote) : QStringLiteral("origin");
    const bool started = m_pendingFetch && m_pendingFetch->remote == name && !(refspec && *refspec);
    if (!started) {
        dropPendingFetch();
    }
    if (!RefName::IsValid(name) || name.contains(QLatin1Char('/'))) {
        return failCode(QStringLiteral("Not a usable remote name: %1").arg(name));
    }
    if (!ensureRepository()) {
        return 1;
    }
    const QString prefix = QStringLiteral("refs/remotes/") + name + QLatin1Char('/');
    auto refs = [this, &prefix] { return remoteRefs(prefix); };
    const QString unchecked = uncheckedFile(gitFolder(), name);
    // Every way out after the branches may have moved: they are checked or put back by then. One
    // that could not be put back (or not listed to be checked) stays unchecked, and the file keeps
    // what the next fetch checks it from.
    auto checked = [&unchecked](int code, bool settled) {
        if (settled) {
            QFile::remove(unchecked);
        }
        return code;
    };
    // The branches as the fetch left them, checked; false when they could not be listed.
    bool settled = true;
    auto checkMoved = [&](const QMap<QByteArray, QByteArray>& before) {
        bool listed = false;
        const QMap<QByteArray, QByteArray> after = remoteRefs(prefix, &listed);
        if (!listed) {
            settled = false;
            return failCode(QStringLiteral("The branches the fetch from %1 moved cannot be listed: %2")
                                .arg(name, m_error));
        }
        return checkFetched(prefix, before, after, updated, settled);
    };
    if (started) {
        const std::unique_ptr<PendingFetch> pending = std::move(m_pendingFetch);
        // While the transfer still runs, the settings the maintenance check after it reads are
        // asked for (git's system settings once per process): they need nothing it brings.
        if (!m_maintenance && pending->result.valid() &&
            pending->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            mayMentionMaintenance(QDir(m_qpath).filePath(QStringLiteral(".git")), m_qpath);
        }
        // The flow's listing of branches, as it was before the fetch's answer forgets it.
        const std::optional<QByteArray> listing = keptRefListing();
        const GitResult r = pending->result.get();
        m_queries.Ran(pending->args, r, false);
        if (!r.Ok()) {
            // A fetch that failed midway may have moved some branches, unchecked: they go back.
            settled = putBackTracking(prefix, pending->before);
            m_error = r.ErrorText();
            return checked(1, settled);
        }
        if (listing && *pending->branches) {
            learnFetchedListing(*listing, pending->prefix, **pending->branches);
        }
        maintainWhenDue();
        stephook::Reach("fetch:moved");
        const int code = checkMoved(pending->before);
        return checked(code, settled);
    }
    QMap<QByteArray, QByteArray> before = refs();
    QString why;
    if (!keepChecked(unchecked, before, why)) {
        return failCode(why);
    }
    QStringList args = fetchArgs(name);
    if (refspec && *refspec) {
        const QString mapping = gittext::FromWide(refspec);
        if (mapping.startsWith(QLatin1Char('-'))) {
            return failCode(QStringLiteral("Not a usable refspec: %1").arg(mapping));
        }
        args << mapping;
    }
    const QProcessEnvironment env = askPassOrigin(remoteUrl(name, false));
    quickfetch::Job quick;
    if (refspec && *refspec) {
        if (!run(args, QByteArray(), env).Ok()) {
            why = m_error;
            settled = putBackTracking(prefix, before);
            m_error = why;
            return checked(1, settled);
        }
    } else {
        const GitResult r = fetchNow(m_qpath, args, env, prepareQuickFetch(name, quick) ? &quick : nullptr);
        m_queries.Ran(args, r, false);
        if (!r.Ok()) {
            settled = putBackTracking(prefix, before);
            m_error = r.ErrorText();
            return checked(1, settled);
        }
    }
    maintainWhenDue();
    stephook::Reach("fetch:moved");
    const int code = checkMoved(before);
    return checked(code, settled);
}

int GitRepo::checkFetched(const QString& prefix, const QMap<QByteArray, QByteArray>& before,
                          const QMap<QByteArray, QByteArray>& after, std::vector<std::wstring>& updated,
                          bool& settled)
{
    QString refused;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (it.key() == "HEAD" || before.value(it.key()) == it.value()) {
            continue;
        }
        QString why;
        // What the branch held before passed the check when it arrived. Named by its commit: the
        // merge that follows asks for the same diff (TreeDiff keeps it), and the branch's name
        // need not be one a command line can carry.
        const QString since = QString::fromLatin1(before.value(it.key()));
        const QString commit = QString::fromLatin1(it.value());
        if (!(since.isEmpty() ? IncomingTree::Check(m_qpath, commit, why)
                              : IncomingTree::CheckSince(m_qpath, since, commit, why))) {
            // The branch goes back to where it was, so no merge or switch can reach the tree.
            settled = putBackRef(prefix.toUtf8() + it.key(), before.value(it.key())) && settled;
            refused = refused.isEmpty() ? why : refused;
            continue;
        }
        updated.push_back(QString::fromUtf8(it.key()).toStdWString());
    }
    if (!refused.isEmpty()) {
        updated.clear();
        return failCode(refused);
    }
    return 0;
}

bool GitRepo::PushWithTag(const wchar_t* remote, const wchar_t* branch)
{
    const QString name = remote && *remote ? gittext::FromWide(remote) : QStringLiteral("origin");
    const QString b = gittext::FromWide(branch);
    if (!RefName::IsValid(name) || name.contains(QLatin1Char('/'))) {
        return fail(QStringLiteral("Not a usable remote name: %1").arg(name));
    }
    if (!RefName::IsValid(b)) {
        return fail(QStringLiteral("Not a usable branch name: %1").arg(b));
    }
    if (!ensureRepository()) {
        return false;
    }
    const QString ref = QStringLiteral("refs/heads/") + b;
    const QString url = remoteUrl(name, true);
    return run({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("--follow-tags"),
                QStringLiteral("--"), name, ref + QLatin1Char(':') + ref},
               QByteArray(), askPassOrigin(url))
        .Ok();
}

int GitRepo::DiffBranches(const wchar_t* from, const wchar_t* to, const wchar_t* path,
                          IDiffReadCallback* callback)
{
    const QString a = gittext::FromWide(from);
    const QString b = gittext::FromWide(to);
    if (!isRevision(a) || !isRevision(b)) {
        return failCode(QStringLiteral("Not a usable branch name: %1").arg(isRevision(a) ? b : a));
    }
    const QString limit = gittext::FromWide(path);
    if (limit.startsWith(QLatin1Char('/')) || limit.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        return failCode(QStringLiteral("Not a path inside the repository: %1").arg(limit));
    }
    if (!callback || !ensureRepository()) {
        return failCode(QStringLiteral("No receiver for the differences"));
    }
    const QString fromId = resolve(a);
    const QString toId = resolve(b);
    if (fromId.isEmpty() || toId.isEmpty()) {
        return failCode(QStringLiteral("No branch %1").arg(fromId.isEmpty() ? a : b));
    }
    std::vector<TreeChange> changes;
    QString error;
    if (!TreeDiff::Changes(m_qpath, fromId, toId, limit.isEmpty() ? QStringList() : QStringList{limit},
                           changes, error)) {
        return failCode(error);
    }
    // Contents only of the serialised rows: other files may be large and binary.
    std::vector<std::string> ids;
    for (const TreeChange& c : changes) {
        if (ExplodedLayout::Classify(QString::fromStdString(c.path)) == ExplodedLayout::Kind::Row) {
            for (const std::string* id : {&c.oldId, &c.newId}) {
                if (!id->empty()) {
                    ids.push_back(*id);
                }
            }
        }
    }
    std::unordered_map<std::string, std::string> contents;
    if (!TreeDiff::ReadObjects(m_qpath, ids, contents, error)) {
        return failCode(error);
    }
    callback->StartDiff();
    for (const TreeChange& c : changes) {
        const std::wstring path = QString::fromStdString(c.path).toStdWString();
        callback->FileFrom(c.status == 'A' ? nullptr : path.c_str());
        callback->FileTo(c.status == 'D' ? nullptr : path.c_str());
        if (ExplodedLayout::Classify(QString::fromStdString(c.path)) != ExplodedLayout::Kind::Row) {
            continue;
        }
        for (const auto& [id, sign] : {std::make_pair(&c.oldId, '-'), std::make_pair(&c.newId, '+')}) {
            if (id->empty()) {
                continue;
            }
            const std::string& content = contents[*id];
            size_t start = 0;
            while (start < content.size()) {
                size_t end = content.find('\n', start);
                if (end == std::string::npos) {
                    end = content.size();
                }
                const std::string line = sign + content.substr(start, end - start);
                callback->ContentRow(line.c_str());
                start = end + 1;
            }
        }
    }
    callback->EndDiff();
    return 0;
}

std::wstring GitRepo::GetLastModifiedDate(const wchar_t* branch)
{
    const QString b = gittext::FromWide(branch);
    if (!RefName::IsValid(b) || !IsValid()) {
        return {};
    }
    const GitResult r =
        run({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%ct"),
             QStringLiteral("--end-of-options"), QStringLiteral("refs/heads/") + b, QStringLiteral("--")},
            {}, {}, true);
    return r.Ok() ? isoDate(r.out).toStdWString() : std::wstring();
}

int GitRepo::ListRemoteBranchesWithPendingChanges(std::vector<std::wstring>& branches)
{
    return pendingBranches(branches, false);
}

int GitRepo::ListLocalBranchesWithPendingChanges(std::vector<std::wstring>& branches)
{
    return pendingBranches(branches, true);
}

int GitRepo::ListBranchesAheadOnRemote(std::vector<std::wstring>& branches)
{
    branches.clear();
    if (!ensureRepository()) {
        return 1;
    }
    const QString origin = QStringLiteral("origin");
    // The remote's answer changes while this repository does not: never from the query cache.
    const GitResult heads =
        GitProcess::Run(m_qpath, {QStringLiteral("ls-remote"), QStringLiteral("--"), origin}, QByteArray(),
                        askPassOrigin(remoteUrl(origin, false)));
    if (!heads.Ok()) {
        m_error = heads.ErrorText();
        return 1;
    }
    const QString prefix = QStringLiteral("refs/heads/");
    int result = 0;
    for (const QString& line : lines(heads.out)) {
        const int tab = line.indexOf(QLatin1Char('\t'));
        const QString id = line.left(tab);
        const QString ref = line.mid(tab + 1);
        if (tab < 0 || !gittext::IsObjectId(id)) {
            result = failCode(
                QStringLiteral("The remote %1 answered a line that names no ref: %2").arg(origin, line));
            continue;
        }
        if (!ref.startsWith(prefix) || !RefName::IsValid(ref.mid(prefix.size()))) {
            continue; // tags, HEAD and names that no local branch can have
        }
        const QString name = ref.mid(prefix.size());
        // Exit 1: not an ancestor; 128: the commit (or the local branch) is not here at all.
        const GitResult in = run({QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), id,
                                  prefix + name, QStringLiteral("--")},
                                 {}, {}, true);
        if (!in.Ok()) {
            branches.push_back(name.toStdWString());
        }
    }
    return result;
}

int GitRepo::pendingBranches(std::vector<std::wstring>& branches, bool local)
{
    branches.clear();
    if (!ensureRepository()) {
        return 1;
    }
    // "<ref> <upstream-less name>" of both sides, so each side is one listing.
    const QString side = local ? QStringLiteral("refs/heads/") : QStringLiteral("refs/remotes/origin/");
    const QString other = local ? QStringLiteral("refs/remotes/origin/") : QStringLiteral("refs/heads/");
    const GitResult names =
        run({QStringLiteral("for-each-ref"),
             QStringLiteral("--format=%(refname:strip=") + (local ? "2" : "3") + ")", side});
    if (!names.Ok()) {
        return 1;
    }
    int result = 0;
    for (const QString& name : lines(names.out)) {
        if (name == QLatin1String("HEAD") || !RefName::IsValid(name)) {
            continue;
        }
        const GitResult count =
            run({QStringLiteral("rev-list"), QStringLiteral("--count"), side + name, QStringLiteral("--not"),
                 QStringLiteral("--ignore-missing"), other + name, QStringLiteral("--")},
                {}, {}, true);
        if (!count.Ok()) {
            result = 1;
        } else if (count.out.trimmed() != "0") {
            branches.push_back(name.toStdWString());
        }
    }
    return result;
}

std::wstring GitRepo::GetLastSyncedDate(const wchar_t* branch)
{
    const QString b = gittext::FromWide(branch);
    if (!RefName::IsValid(b) || !IsValid()) {
        return {};
    }
    const GitResult base = run({QStringLiteral("merge-base"), QStringLiteral("refs/heads/") + b,
                                QStringLiteral("refs/remotes/origin/") + b},
                               {}, {}, true);
    if (!base.Ok()) {
        return {};
    }
    const GitResult r = run({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%ct"),
                             QString::fromLatin1(base.out.trimmed()), QStringLiteral("--")},
                            {}, {}, true);
    return r.Ok() ? isoDate(r.out).toStdWString() : std::wstring();
}

} // namespace kvo
