#include "YMR_Git/DbVersions.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Git/ChangeJournal.h"
#include "YMR_Git/DatabaseExploder.h"
#include "YMR_Git/DiffStat.h"
#include "YMR_Git/ExplodedApplier.h"
#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/GitText.h"
#include "YMR_Git/LogSources.h"
#include "YMR_Git/PackWriter.h"
#include "YMR_Git/RefName.h"
#include "YMR_Git/SqliteDb.h"
#include "YMR_Git/TableLayout.h"
#include "YMR_Git/TreeDiff.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <vector>

namespace kvo {

namespace {

std::function<void(const char*)>& stepHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

void step(const char* name)
{
    if (stepHook()) {
        stepHook()(name);
    }
}

} // namespace

void DbVersions::SetStepHook(std::function<void(const char* step)> hook)
{
    stepHook() = std::move(hook);
}

DbVersions::DbVersions(const std::wstring& databasePath, const std::wstring& filesFolder,
                       std::set<std::string> localTables, Hooks hooks)
    : GitRepo(filesFolder, false), m_database(databasePath), m_localTables(std::move(localTables)),
      m_hooks(std::move(hooks))
{
}

DbVersions::~DbVersions() = default;

bool DbVersions::Watch()
{
    SqliteDb db;
    std::string why;
    if (!db.Open(W2U(m_database), true, false) || !db.Exec("BEGIN IMMEDIATE") ||
        !ChangeJournal::Prepare(db, &why)) {
        return fail(QStringLiteral("Cannot watch the changes of %1: %2")
                        .arg(toQ(m_database), QString::fromStdString(why.empty() ? db.Error() : why)));
    }
    std::vector<std::string> names;
    SqliteStmt list = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (list && list.Step() == SQLITE_ROW) {
        if (!ChangeJournal::IsOwnTable(list.Text(0)) && !m_localTables.count(list.Text(0))) {
            names.push_back(list.Text(0));
        }
    }
    list = SqliteStmt();
    for (const std::string& name : names) {
        TableLayout layout;
        bool added = false;
        if (!TableLayout::Read(db, name, layout, &why) ||
            !ChangeJournal::EnsureTriggers(db, layout, added, &why)) {
            db.Exec("ROLLBACK");
            return fail(QString::fromStdString(why));
        }
    }
    return db.Exec("COMMIT") || fail(QString::fromStdString(db.Error()));
}

bool DbVersions::IsDirty()
{
    if (!IsValid()) {
        return true;
    }
    SqliteDb db;
    if (!db.Open(W2U(m_database), false, false)) {
        return true;
    }
    const std::string head = ChangeJournal::State(db, "head");
    const std::string pending = db.QueryText("SELECT count(*) FROM ymr_git_journal");
    db.Close();
    return head.empty() || pending != "0" || QString::fromStdString(head) != resolve(QStringLiteral("HEAD"));
}

bool DbVersions::ensureRepository()
{
    if (m_starting) {
        return GitRepo::ensureRepository();
    }
    if (m_ready && IsValid()) {
        return true;
    }
    m_starting = true;
    bool ok = IsValid() ? Config() == 0 : Init() == 0;
    if (ok) {
        HeadState head = headState();
        ok = head.commit.isEmpty() ? commitDatabase(QStringLiteral("Model database"), head) : reconcile(head);
    }
    m_starting = false;
    m_ready = ok;
    return ok;
}

bool DbVersions::reconcile(HeadState& state)
{
    SqliteDb db;
    if (!db.Open(W2U(m_database), false, false)) {
        return fail(QStringLiteral("Cannot open the model database %1: %2")
                        .arg(toQ(m_database), QString::fromStdString(db.Error())));
    }
    const QString recorded = QString::fromStdString(ChangeJournal::State(db, "head"));
    const QString recordedBranch = QString::fromStdString(ChangeJournal::State(db, "branch"));
    db.Close();
    // Never recorded: the next commit compares every row.
    if (recorded.isEmpty()) {
        return true;
    }
    const QString branch = state.branch;
    const QString head = state.commit;
    const bool sameBranch = recordedBranch.isEmpty() || recordedBranch == branch;
    if (recorded == head && sameBranch) {
        return true;
    }
    auto refuse = [&](const QString& why) {
        return fail(QStringLiteral("The model database %1 and its repository are out of step and cannot "
                                   "be brought together (%2); nothing is committed until they are")
                        .arg(toQ(m_database), why));
    };
    if (resolve(recorded).isEmpty()) {
        return refuse(
            QStringLiteral("the database reflects the commit %1, which the repository lacks").arg(recorded));
    }
    KVO_LOG_WARN(logsrc::DbVersions,
                 QStringLiteral("The model database %1 reflects %2 on %3, the repository is at %4 on %5; "
                                "bringing them into step")
                     .arg(toQ(m_database), recorded, recordedBranch, head, branch)
                     .toStdWString());
    bool ancestor = false;
    // The database went ahead of the branch (a commit or merge stopped before the branch moved):
    // the branch follows it.
    if (sameBranch && !head.isEmpty()) {
        if (!isAncestor(head, recorded, ancestor)) {
            return false;
        }
        if (ancestor) {
            if (!run({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--ff-only"),
                      QStringLiteral("--no-stat"), recorded})
                     .Ok()) {
                return refuse(
                    QStringLiteral("the branch cannot be moved to %1: %2").arg(recorded, LastError()));
            }
            state = headState();
            coverFolders(QStringLiteral("HEAD"));
            return true;
        }
    }
    // The repository went ahead (git's step of a switch or merge ran, the database's did not): the
    // database follows it, when what it reflects is kept in the repository.
    bool kept = false;
    if (!isAncestor(recorded, head, kept)) {
        return false;
    }
    if (!kept && !recordedBranch.isEmpty() && recordedBranch != branch) {
        kept = resolve(QStringLiteral("refs/heads/") + recordedBranch) == recorded;
    }
    if (!kept) {
        return refuse(QStringLiteral("the database reflects %1, the branch %2 is at %3 and neither contains "
                                     "the other")
                          .arg(recorded, branch, head));
    }
    return apply(recorded, head, branch, nullptr, true) || refuse(LastError());
}

namespace {

// A path as git fast-import reads it: quoted only where it would be misread.
void appendPath(QByteArray& out, const char* path, size_t size)
{
    const QByteArray raw(path, static_cast<int>(size));
    if (!raw.startsWith('"') && !raw.contains('\n')) {
        out += raw;
        return;
    }
    out += '"';
    for (const char c : raw) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    out += '"';
}

// One file of a commit's tree: its path, mode ("100644") and raw object name.
struct TreeFile
{
    std::string path;
    std::string mode;
    std::string id;
};

std::string rawId(const QByteArray& hex)
{
    std::string id = QByteArray::fromHex(hex).toStdString();
    return id.size() == 20 ? id : std::string();
}

// Packs the trees over files[begin, end), all below the folder whose path with its slash is
// prefix; gives the name of the folder's tree. files are in byte order of their paths, so the
// files of one sub-folder lie together.
std::string packTree(PackWriter& pack, const std::vector<TreeFile>& files, size_t begin, size_t end,
                     size_t prefix)
{
    struct Entry
    {
        std::string name;
        std::string mode;
        std::string id;
        bool folder;
    };
    std::vector<Entry> entries;
    for (size_t i = begin; i < end;) {
        const std::string& path = files[i].path;
        const size_t slash = path.find('/', prefix);
        if (slash == std::string::npos) {
            entries.push_back({path.substr(prefix), files[i].mode, files[i].id, false});
            ++i;
            continue;
        }
        const std::string folder = path.substr(0, slash + 1);
        size_t last = i + 1;
        while (last < end && files[last].path.compare(0, folder.size(), folder) == 0) {
            ++last;
        }
        entries.push_back({path.substr(prefix, slash - prefix), "40000",
                           packTree(pack, files, i, last, folder.size()), true});
        i = last;
    }
    // git orders a tree's entries by name, a folder's name read with a trailing slash.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return (a.folder ? a.name + '/' : a.name) < (b.folder ? b.name + '/' : b.name);
    });
    std::string content;
    for (const Entry& e : entries) {
        content += e.mode;
        content += ' ';
        content += e.name;
        content += '\0';
        content += e.id;
    }
    return pack.Add(PackWriter::Type::Tree, content);
}

} // namespace

bool DbVersions::writeFirstCommit(const std::vector<DatabaseExploder::Change>& rows, const QByteArray& staged,
                                  const QString& message, QString& commit, QString& tree)
{
    // Every file is new: the objects and trees go into one pack written here, hashed and
    // compressed on all cores, and git only makes the commit.
    std::vector<TreeFile> files;
    files.reserve(rows.size());
    std::vector<const std::string*> contents;
    contents.reserve(rows.size());
    for (const DatabaseExploder::Change& c : rows) {
        if (!c.gone) {
            files.push_back({c.path, "100644", std::string()});
            contents.push_back(&c.content);
        }
    }
    PackWriter pack;
    std::vector<std::string> ids;
    pack.Add(PackWriter::Type::Blob, contents, ids);
    for (size_t i = 0; i < ids.size(); ++i) {
        files[i].id = std::move(ids[i]);
    }
    // --raw -z: ":<old mode> <new mode> <old id> <new id> <status>\0<path>\0"; the other files'
    // objects are in the repository already (git add wrote them).
    const QList<QByteArray> fields = staged.split('\0');
    for (int i = 0; i + 1 < fields.size(); i += 2) {
        const QByteArray& info = fields[i];
        const std::string id = info.size() < 98 ? std::string() : rawId(info.mid(56, 40));
        if (id.empty() || !info.endsWith('A')) {
            return fail(
                QStringLiteral("git listed a staged change it cannot name: %1").arg(QString::fromUtf8(info)));
        }
        files.push_back({fields[i + 1].toStdString(), info.mid(8, 6).toStdString(), id});
    }
    if (files.empty()) {
        tree = QLatin1String(TreeDiff::EmptyTree());
        return makeCommit(tree, {}, message, defaultIdentity(), commit);
    }
    std::sort(files.begin(), files.end(),
              [](const TreeFile& a, const TreeFile& b) { return a.path < b.path; });
    tree = QString::fromStdString(PackWriter::Hex(packTree(pack, files, 0, files.size(), 0)));
    const GitResult folder =
        run({QStringLiteral("rev-parse"), QStringLiteral("--git-path"), QStringLiteral("objects/pack")});
    if (!folder.Ok()) {
        return false;
    }
    QString error;
    if (!pack.Write(QDir(workTree()).absoluteFilePath(QString::fromUtf8(folder.out.trimmed())), error)) {
        return fail(QStringLiteral("Cannot write the first commit's objects: %1").arg(error));
    }
    return makeCommit(tree, {}, message, defaultIdentity(), commit);
}

bool DbVersions::writeCommit(const QString& head, const std::vector<DatabaseExploder::Change>& rows,
                             const QString& message, QString& commit, QString& tree)
{
    // The other files of the model folder (resources) go with the database. The index holds the
    // rows' folder as one entry of the sparse checkout; they are left out by the pathspec.
    if (!coverFolders(QString())) {
        return false;
    }
    // Within a flow, files that have not changed since git last found nothing to commit at this
    // head need no git run to say so again.
    const QByteArray print =
        rows.empty() && !head.isEmpty() ? queries().FilesPrint(workTree()) : QByteArray();
    if (queries().IsClean(head, print)) {
        commit = head;
        return true;
    }
    const QStringList others{QStringLiteral("--"), QStringLiteral("."),
                             QStringLiteral(":(exclude)") + QLatin1String(ExplodedLayout::Folder())};
    if (!run(QStringList{QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--sparse")} + others)
             .Ok()) {
        return false;
    }
    // "git diff" reads the sparse index as it is; diff-index and write-tree would expand it to
    // every row first.
    const GitResult staged =
        run(QStringList{QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--raw"),
                        QStringLiteral("-z"), QStringLiteral("--no-renames"), QStringLiteral("--no-abbrev"),
                        QStringLiteral("--no-ext-diff"),
                        head.isEmpty() ? QLatin1String(TreeDiff::EmptyTree()) : head} +
            others);
    if (!staged.Ok()) {
        return false;
    }
    if (!head.isEmpty() && rows.empty() && staged.out.isEmpty()) {
        queries().MarkClean(head, print);
        commit = head;
        return true;
    }
    if (head.isEmpty()) {
        return writeFirstCommit(rows, staged.out, message, commit, tree);
    }
    // The commit is the last one plus the changed files, made by fast-import straight into one
    // pack: no file per row on disk or in the index, and git reads only the trees that change.
    // The branch does not move here (the temporary ref is dropped at the end).
    const GitIdentity& who = defaultIdentity();
    // The identity is one line of the stream: nothing in it may end the line or the address.
    auto identityText = [](const QString& text) {
        QByteArray bytes = text.toUtf8();
        for (char& c : bytes) {
            if (c == '<' || c == '>' || c == '\n' || c == '\r' || c == '\0') {
                c = ' ';
            }
        }
        return bytes.trimmed();
    };
    const QByteArray text = message.toUtf8();
    QByteArray stream = "commit refs/ymr/commit\nmark :1\ncommitter " + identityText(who.name) + " <" +
                        identityText(who.email) + "> now\ndata " + QByteArray::number(text.size()) + '\n' +
                        text + '\n';
    size_t size = static_cast<size_t>(stream.size() + staged.out.size() * 2) + 128;
    for (const DatabaseExploder::Change& c : rows) {
        size += 2 * c.path.size() + c.content.size() + 48;
    }
    stream.reserve(static_cast<int>(std::min<size_t>(size, INT_MAX)));
    if (!head.isEmpty()) {
        stream += "from " + head.toLatin1() + '\n';
    }
    // --raw -z: ":<old mode> <new mode> <old id> <new id> <status>\0<path>\0".
    const QList<QByteArray> fields = staged.out.split('\0');
    for (int i = 0; i + 1 < fields.size(); i += 2) {
        const QByteArray& info = fields[i];
        const QByteArray& path = fields[i + 1];
        if (info.size() < 98) {
            return fail(
                QStringLiteral("git listed a staged change it cannot name: %1").arg(QString::fromUtf8(info)));
        }
        if (info.endsWith('D')) {
            stream += "D ";
        } else {
            stream += "M " + info.mid(8, 6) + ' ' + info.mid(56, 40) + ' ';
        }
        appendPath(stream, path.constData(), static_cast<size_t>(path.size()));
        stream += '\n';
    }
    for (const DatabaseExploder::Change& c : rows) {
        if (c.gone) {
            stream += "D ";
            appendPath(stream, c.path.data(), c.path.size());
            stream += '\n';
            continue;
        }
        stream += "M 100644 inline ";
        appendPath(stream, c.path.data(), c.path.size());
        stream += "\ndata " + QByteArray::number(static_cast<qulonglong>(c.content.size())) + '\n';
        stream.append(c.content.data(), static_cast<int>(c.content.size()));
        stream += '\n';
    }
    stream += "\nget-mark :1\nls :1 \"\"\nreset refs/ymr/commit\n\ndone\n";
    const GitResult made =
        run({QStringLiteral("fast-import"), QStringLiteral("--quiet"), QStringLiteral("--done"),
             QStringLiteral("--date-format=now"), QStringLiteral("--cat-blob-fd=1")},
            stream);
    if (!made.Ok()) {
        return false;
    }
    // "<commit>\n040000 tree <tree>\t\n"
    const QList<QByteArray> answer = made.out.split('\n');
    const int tab = answer.value(1).indexOf('\t');
    if (answer.value(0).size() != 40 || tab < 52) {
        return fail(QStringLiteral("git fast-import did not name the commit it made"));
    }
    commit = QString::fromLatin1(answer[0]);
    tree = QString::fromLatin1(answer[1].mid(tab - 40, 40));
    return true;
}

bool DbVersions::commitDatabase(const QString& message, HeadState& state)
{
    SqliteDb db;
    if (!db.Open(W2U(m_database), true, false)) {
        return fail(QStringLiteral("Cannot open the model database %1: %2")
                        .arg(toQ(m_database), QString::fromStdString(db.Error())));
    }
    std::string synced = ChangeJournal::State(db, "head");
    const std::string syncedBranch = ChangeJournal::State(db, "branch");
    // Out of step (a step of this object failed halfway, or another process moved the branch):
    // brought together first, or nothing is committed.
    if (!synced.empty() &&
        (QString::fromStdString(synced) != state.commit ||
         (!syncedBranch.empty() && QString::fromStdString(syncedBranch) != state.branch))) {
        if (!reconcile(state)) {
            return false;
        }
        synced = ChangeJournal::State(db, "head");
    }
    const QString head = state.commit;
    // A database that has never recorded a commit (first commit, or made beside the repository)
    // is compared row by row; otherwise the journal says what changed.
    const bool full = head.isEmpty() || synced.empty();
    DatabaseExploder exploder(workTree(), head, db, m_localTables);
    DatabaseExploder::Result written;
    QString error;
    if (!exploder.Write(full, written, error)) {
        return fail(QStringLiteral("Cannot serialise the model database %1: %2").arg(toQ(m_database), error));
    }
    QString newHead;
    QString treeId = state.tree;
    if (!writeCommit(head, written.changes, message, newHead, treeId)) {
        return false;
    }
    // Rows that the journal named but that did not change make no commit.
    if (!head.isEmpty() && treeId == state.tree) {
        newHead = head;
    }
    const bool changed = newHead != head;
    step("commit:objects");
    // The database records the commit before the branch moves: a stop in between leaves a
    // database ahead of its branch, which the next call brings forward (reconcile).
    if (!db.Exec("BEGIN IMMEDIATE") || !ChangeJournal::SetState(db, "head", newHead.toStdString()) ||
        !ChangeJournal::SetState(db, "branch", state.branch.toStdString()) ||
        !ChangeJournal::SetState(db, "layouts", written.layoutDigest) ||
        !ChangeJournal::Clear(db, written.journalSeq) || !db.Exec("COMMIT")) {
        const QString why = QString::fromStdString(db.Error());
        db.Exec("ROLLBACK");
        return fail(QStringLiteral("Cannot record the commit in the model database %1: %2")
                        .arg(toQ(m_database), why));
    }
    db.Close();
    step("commit:database");
    // The index follows before the branch: an index ahead of its branch is what a fast-forward to
    // the recorded commit expects at the next open.
    if (changed && (!run({QStringLiteral("read-tree"), QStringLiteral("-m"), newHead}).Ok() ||
                    !moveHead(head, newHead))) {
        return false;
    }
    state.commit = newHead;
    state.tree = treeId;
    return true;
}

bool DbVersions::Commit(const wchar_t* message)
{
    if (!ensureRepository()) {
        return false;
    }
    const QString text = gittext::FromWide(message);
    HeadState head = headState();
    return commitDatabase(text.isEmpty() ? QStringLiteral("Changes") : text, head);
}

bool DbVersions::apply(const QString& from, const QString& to, const QString& branch, DiffStat* diff,
                       bool keepLocal)
{
    SqliteDb db;
    if (!db.Open(W2U(m_database), true, false)) {
        return fail(QStringLiteral("Cannot open the model database %1: %2")
                        .arg(toQ(m_database), QString::fromStdString(db.Error())));
    }
    DiffStat changes;
    QString error;
    if (!ExplodedApplier(workTree(), db).Apply(from, to, branch, &changes, error, keepLocal)) {
        return fail(
            QStringLiteral("The model database %1 cannot take the changes: %2").arg(toQ(m_database), error));
    }
    db.Close();
    if (diff) {
        *diff = changes;
    }
    if (m_hooks.changed && !changes.IsEmpty()) {
        m_hooks.changed(changes);
    }
    return true;
}

bool DbVersions::SwitchBranch(const wchar_t* name, DiffStat* diff)
{
    const QString branch = gittext::FromWide(name);
    if (!RefName::IsValid(branch)) {
        return fail(QStringLiteral("Not a usable branch name: %1").arg(branch));
    }
    if (!ensureRepository()) {
        return false;
    }
    HeadState head = headState();
    const QString current = head.branch;
    if (current == branch) {
        return true;
    }
    if (!commitDatabase(QStringLiteral("Changes before switching to %1").arg(branch), head)) {
        return false;
    }
    const QString before = head.commit;
    if (!run({QStringLiteral("checkout"), QStringLiteral("-q"), branch, QStringLiteral("--")}).Ok()) {
        return false;
    }
    // A stop here leaves the database on the branch it came from; the next call brings it along.
    step("switch:git");
    coverFolders(QStringLiteral("HEAD"));
    if (!apply(before, resolve(QStringLiteral("HEAD")), branch, diff)) {
        const QString why = LastError();
        run({QStringLiteral("checkout"), QStringLiteral("-q"), current, QStringLiteral("--")});
        return fail(why);
    }
    return true;
}

bool DbVersions::Merge(const wchar_t* branch, DiffStat* diff)
{
    const QString name = gittext::FromWide(branch);
    if (!RefName::IsValid(name) && !RefName::IsValidRemoteBranch(name)) {
        return fail(QStringLiteral("Not a usable branch name: %1").arg(name));
    }
    if (!ensureRepository()) {
        return false;
    }
    HeadState head = headState();
    if (!commitDatabase(QStringLiteral("Changes before merging %1").arg(name), head)) {
        return false;
    }
    const QString before = head.commit;
    const QString theirs = resolve(name);
    if (theirs.isEmpty()) {
        return fail(QStringLiteral("Merging %1 failed: there is no such branch").arg(name));
    }
    bool upToDate = false;
    bool fastForward = false;
    if (!isAncestor(theirs, before, upToDate) || (!upToDate && !isAncestor(before, theirs, fastForward))) {
        return false;
    }
    if (upToDate) {
        return true;
    }
    QString merged = theirs;
    if (!fastForward) {
        // The merge is made from the objects alone: nothing of the work tree, the branch or the
        // database changes before it is known to be clean.
        const GitResult r =
            run({QStringLiteral("-c"), QStringLiteral("merge.renames=false"), QStringLiteral("merge-tree"),
                 QStringLiteral("--write-tree"), QStringLiteral("--name-only"),
                 QStringLiteral("--no-messages"), before, theirs},
                QByteArray(), QProcessEnvironment(), true);
        if (r.exitCode == 1) {
            QStringList conflicts = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (!conflicts.isEmpty()) {
                conflicts.removeFirst(); // the tree line
            }
            return fail(QStringLiteral("Merging %1 failed: both sides changed %2")
                            .arg(name, conflicts.mid(0, 8).join(QStringLiteral(", "))));
        }
        if (!r.Ok()) {
            return fail(QStringLiteral("Merging %1 failed: %2").arg(name, r.ErrorText()));
        }
        const QString tree = QString::fromLatin1(r.out.split('\n').value(0).trimmed());
        const QString text = RefName::IsValid(name)
                                 ? QStringLiteral("Merge branch '%1'").arg(name)
                                 : QStringLiteral("Merge remote-tracking branch '%1'").arg(name);
        if (!makeCommit(tree, {before, theirs}, text, defaultIdentity(), merged)) {
            return false;
        }
    }
    step("merge:objects");
    // The database takes the merge (and records it) before the branch moves to it.
    if (!apply(before, merged, head.branch, diff)) {
        return false;
    }
    step("merge:database");
    if (!run({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--ff-only"),
              QStringLiteral("--no-stat"), merged})
             .Ok()) {
        const QString why = LastError();
        // The branch stayed: the database goes back to it.
        if (!apply(merged, before, head.branch, nullptr)) {
            return fail(QStringLiteral("Merging %1 failed (%2), and the model database cannot go back: %3")
                            .arg(name, why, LastError()));
        }
        return fail(QStringLiteral("Merging %1 failed: %2").arg(name, why));
    }
    coverFolders(QStringLiteral("HEAD"));
    return true;
}

bool DbVersions::CommitUndoOp(const char* name)
{
    return !m_hooks.recordUndoStep || m_hooks.recordUndoStep(name);
}

bool DbVersions::FlushUndoStack()
{
    return Commit(L"Pending changes");
}

bool DbVersions::SwitchVersion(const wchar_t* name, DiffStat* diff)
{
    return SwitchBranch(name, diff);
}

void DbVersions::headMoved(const QString& from, const QString& to)
{
    SqliteDb db;
    if (db.Open(W2U(m_database), true, false) && ChangeJournal::State(db, "head") == from.toStdString()) {
        ChangeJournal::SetState(db, "head", to.toStdString());
    }
}

} // namespace kvo
