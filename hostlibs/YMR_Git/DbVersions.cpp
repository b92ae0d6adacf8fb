#include "YMR_Git/DbVersions.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Git/ChangeJournal.h"
#include "YMR_Git/DatabaseExploder.h"
#include "YMR_Git/DiffStat.h"
#include "YMR_Git/ExplodedApplier.h"
#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/GitText.h"
#include "YMR_Git/RefName.h"
#include "YMR_Git/SqliteDb.h"
#include "YMR_Git/TableLayout.h"

#include <algorithm>
#include <vector>

namespace kvo {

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
    if (ok && resolve(QStringLiteral("HEAD")).isEmpty()) {
        ok = commitDatabase(QStringLiteral("Model database"));
    }
    m_starting = false;
    m_ready = ok;
    return ok;
}

bool DbVersions::commitDatabase(const QString& message)
{
    SqliteDb db;
    if (!db.Open(W2U(m_database), true, false)) {
        return fail(QStringLiteral("Cannot open the model database %1: %2")
                        .arg(toQ(m_database), QString::fromStdString(db.Error())));
    }
    const QString head = resolve(QStringLiteral("HEAD"));
    const std::string synced = ChangeJournal::State(db, "head");
    // A database that is not in step with HEAD (first commit, or changed beside the repository)
    // is compared row by row; otherwise the journal says what changed.
    const bool full = head.isEmpty() || QString::fromStdString(synced) != head;
    DatabaseExploder exploder(workTree(), db, m_localTables);
    DatabaseExploder::Result written;
    QString error;
    if (!exploder.Write(full, written, error)) {
        return fail(QStringLiteral("Cannot serialise the model database %1: %2").arg(toQ(m_database), error));
    }
    if (!written.changed.isEmpty()) {
        // In the index's own order: git inserts each path into its sorted list, and paths in
        // another order would cost a move of the list per path.
        std::vector<std::string> sorted;
        for (const QString& path : written.changed) {
            sorted.push_back(path.toStdString());
        }
        std::sort(sorted.begin(), sorted.end());
        QByteArray paths;
        for (const std::string& path : sorted) {
            paths.append(path.data(), static_cast<int>(path.size()));
            paths += '\0';
        }
        if (!run({QStringLiteral("update-index"), QStringLiteral("--add"), QStringLiteral("--remove"),
                  QStringLiteral("-z"), QStringLiteral("--stdin")},
                 paths)
                 .Ok()) {
            return false;
        }
    }
    // The other files of the model folder (resources) go with the database.
    if (!run({QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--"), QStringLiteral("."),
              QStringLiteral(":(exclude)") + QLatin1String(ExplodedLayout::Folder())})
             .Ok()) {
        return false;
    }
    const GitResult tree = run({QStringLiteral("write-tree")});
    if (!tree.Ok()) {
        return false;
    }
    const QString treeId = QString::fromLatin1(tree.out.trimmed());
    QString newHead = head;
    const GitResult headTree =
        head.isEmpty() ? GitResult() : run({QStringLiteral("rev-parse"), head + QStringLiteral("^{tree}")});
    if (head.isEmpty() || !headTree.Ok() || QString::fromLatin1(headTree.out.trimmed()) != treeId) {
        if (!commitTree(treeId, head, message, defaultIdentity(), &newHead)) {
            return false;
        }
    }
    if (!db.Exec("BEGIN IMMEDIATE") || !ChangeJournal::SetState(db, "head", newHead.toStdString()) ||
        !ChangeJournal::Clear(db, written.journalSeq) || !db.Exec("COMMIT")) {
        // The commit stands; the next one compares every row.
        KVO_LOG_WARN("YMR_Git\\DbVersions", "Cannot record the commit in the model database: " + db.Error());
        db.Exec("ROLLBACK");
    }
    return true;
}

bool DbVersions::Commit(const wchar_t* message)
{
    if (!ensureRepository()) {
        return false;
    }
    const QString text = gittext::FromWide(message);
    return commitDatabase(text.isEmpty() ? QStringLiteral("Changes") : text);
}

bool DbVersions::apply(const QString& from, const QString& to, DiffStat* diff)
{
    if (from == to) {
        return true;
    }
    SqliteDb db;
    if (!db.Open(W2U(m_database), true, false)) {
        return fail(QStringLiteral("Cannot open the model database %1: %2")
                        .arg(toQ(m_database), QString::fromStdString(db.Error())));
    }
    DiffStat changes;
    QString error;
    if (!ExplodedApplier(workTree(), db).Apply(from, to, &changes, error)) {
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
    const QString current = currentBranch();
    if (current == branch) {
        return true;
    }
    if (!commitDatabase(QStringLiteral("Changes before switching to %1").arg(branch))) {
        return false;
    }
    const QString before = resolve(QStringLiteral("HEAD"));
    if (!run({QStringLiteral("checkout"), QStringLiteral("-q"), branch, QStringLiteral("--")}).Ok()) {
        return false;
    }
    if (!apply(before, resolve(QStringLiteral("HEAD")), diff)) {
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
    if (!ensureRepository() || !commitDatabase(QStringLiteral("Changes before merging %1").arg(name))) {
        return false;
    }
    const QString before = resolve(QStringLiteral("HEAD"));
    if (!GitRepo::Merge(branch, nullptr)) {
        return false;
    }
    if (!apply(before, resolve(QStringLiteral("HEAD")), diff)) {
        const QString why = LastError();
        // The database could not take the merge: the branch goes back to where it was.
        run({QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--keep"), before});
        return fail(why);
    }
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
