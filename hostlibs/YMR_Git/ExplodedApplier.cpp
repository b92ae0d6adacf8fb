/*
 * Works in two stages: the changed paths and their contents are fetched from git first, then one
 * write transaction applies them, so the database is not locked while git runs. Changes are
 * grouped by table, and all layouts are settled before any row, because rows are read and written
 * by the layout the database then has. A failure after the fetch goes through failWith, which
 * rolls back. The last steps clean the journal and record the new head, in the same transaction as
 * the rows.
 */
#include "YMR_Git/ExplodedApplier.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Git/ChangeJournal.h"
#include "YMR_Git/DiffStat.h"
#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/RowLine.h"
#include "YMR_Git/SqliteDb.h"
#include "YMR_Git/TableLayout.h"
#include "YMR_Git/TableRows.h"
#include "YMR_Git/TreeDiff.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace kvo {

namespace {

// The changes of one table. The pointers lead into Apply's vector of changes, which must not be
// altered while they are in use; layout stays null when only rows changed.
struct TableWork
{
    const TreeChange* layout = nullptr;
    std::vector<const TreeChange*> rows;
};

// Only the first line counts: "a\nb" gives "a", and content without a line break is taken whole.
std::string lineOf(const std::string& content)
{
    const size_t end = content.find('\n');
    return end == std::string::npos ? content : content.substr(0, end);
}

} // namespace

// The output values are filled as the work proceeds, before the commit, so they hold only when
// this returns true: after a failure diff may name changes that were rolled back.
bool ExplodedApplier::Apply(const QString& from, const QString& to, const QString& branch, DiffStat* diff,
                            QString& error, bool keepLocal, bool* onlyRows, RowsTrees* rowsTrees)
{
    std::vector<TreeChange> changes;
    // onlyRows needs the unlimited comparison: with the limit, a change outside the rows' folder
    // would not show up.
    const QStringList limit =
        onlyRows ? QStringList() : QStringList{QString::fromLatin1(ExplodedLayout::Folder())};
    // Equal commits leave the list empty, yet the call goes on to record head and branch. An empty
    // from is compared as the empty tree, so every file of "to" counts as added.
    if (from != to && !TreeDiff::Changes(m_workTree, from.isEmpty() ? TreeDiff::EmptyTree() : from, to, limit,
                                         changes, error)) {
        return false;
    }
    if (onlyRows) {
        // The slash keeps out a folder whose name merely begins the same way. With no changes at
        // all, all_of gives true.
        const std::string rows = std::string(ExplodedLayout::Folder()) + '/';
        *onlyRows = std::all_of(changes.begin(), changes.end(), [&rows](const TreeChange& c) {
            return c.path.compare(0, rows.size(), rows) == 0;
        });
    }
    std::map<std::string, TableWork> tables;
    std::vector<std::string> ids;
    bool layoutsChanged = false;
    for (const TreeChange& c : changes) {
        std::string table;
        const ExplodedLayout::Kind kind = ExplodedLayout::Classify(QString::fromStdString(c.path), &table);
        // A local table is the file's own: what a repository holds of one (an older copy's) is
        // neither made, changed nor removed here.
        if (kind == ExplodedLayout::Kind::Other || ChangeJournal::IsLocalTable(table)) {
            continue;
        }
        if (kind == ExplodedLayout::Kind::Layout) {
            tables[table].layout = &c;
            layoutsChanged = true;
        } else {
            tables[table].rows.push_back(&c);
        }
        // Only the version that is applied is read: a removed row's key is in its old line.
        const std::string& id = c.status == 'D' ? c.oldId : c.newId;
        if (!id.empty()) {
            ids.push_back(id);
        }
    }
    // The rows' folder's trees lead the same run.
    const size_t lead = rowsTrees ? 2 : 0;
    if (rowsTrees) {
        // Git resolves "<commit>:<folder>" to the tree of that folder.
        const std::string folder = std::string(":") + ExplodedLayout::Folder();
        ids.insert(ids.begin(),
                   {(from.isEmpty() ? std::string(TreeDiff::EmptyTree()) : from.toStdString()) + folder,
                    to.toStdString() + folder});
    }
    std::vector<TreeDiff::Object> objects;
    if (!TreeDiff::Read(m_workTree, ids, objects, error)) {
        return false;
    }
    std::unordered_map<std::string, std::string> contents;
    // objects runs parallel to ids, so n indexes both; with rowsTrees, entries 0 and 1 are the two
    // folder trees and the files start at 2.
    for (size_t n = 0; n < objects.size(); ++n) {
        if (n < lead) {
            const TreeDiff::Object& folder = objects[n];
            // Turns 40 hex digits into 20 raw bytes. A commit without the folder is no failure and
            // gives an empty string, whereas a missing file object further down ends the call.
            const std::string raw =
                folder.missing || folder.type != "tree"
                    ? std::string()
                    : QByteArray::fromHex(QByteArray::fromStdString(folder.id)).toStdString();
            (n == 0 ? rowsTrees->from : rowsTrees->to) = raw;
            continue;
        }
        if (objects[n].missing) {
            error = QStringLiteral("object %1 cannot be read").arg(QString::fromStdString(ids[n]));
            return false;
        }
        // Keyed by object id, so files with equal content share one entry.
        contents[ids[n]] = std::move(objects[n].content);
    }

    std::string why;
    // Callers build the text, with the database's error in it, before the call, so the ROLLBACK
    // here cannot replace that error.
    auto failWith = [&](const std::string& text) {
        m_db.Exec("ROLLBACK");
        error = QString::fromStdString(text);
        return false;
    };
    // IMMEDIATE takes the write lock at the start, so no other connection can write between the
    // reading of the journal and the changes that rest on it.
    if (!m_db.Exec("BEGIN IMMEDIATE")) {
        return failWith("The model database is busy: " + m_db.Error());
    }
    if (!ChangeJournal::Prepare(m_db, &why)) {
        return failWith(why);
    }
    // Must be taken before the first write: entries with a higher number come from this call's own
    // changes and are dropped at the end, while earlier ones, the user's uncommitted changes,
    // stay.
    const int64_t journalBefore = ChangeJournal::MaxSeq(m_db);
    // "<table>\n<key text>" of the rows changed here since the last commit.
    std::set<std::string> local;
    if (keepLocal) {
        std::vector<ChangeJournal::Entry> entries;
        int64_t seq = 0;
        if (!ChangeJournal::Read(m_db, entries, seq, &why)) {
            return failWith(why);
        }
        for (const ChangeJournal::Entry& e : entries) {
            std::vector<StoredValue> values;
            if (!ChangeJournal::ParseKey(e.key, values)) {
                return failWith("the change journal holds an unreadable key of " + e.table);
            }
            // The key is parsed and written out again so that it has the same spelling as the keys
            // built from the row lines below; the two are compared as text.
            local.insert(e.table + "\n" + ChangeJournal::KeyText(values));
        }
    }

    // Layouts first: rows of a new table need the table.
    std::map<std::string, TableLayout> layouts;
    for (auto& [name, work] : tables) {
        TableLayout current;
        // No error text is asked for, as a table that does not exist yet is a normal case here.
        const bool exists = TableLayout::Read(m_db, name, current, nullptr);
        if (work.layout && work.layout->status == 'D') {
            if (exists && !m_db.Exec("DROP TABLE " + SqliteDb::Quote(name))) {
                return failWith("Cannot remove the table " + name + ": " + m_db.Error());
            }
            if (diff) {
                diff->AddLayoutChange(U2W(name));
            }
            // Leaves the table without an entry in layouts, which makes the row loop pass over its
            // rows: they went with the table.
            continue;
        }
        if (work.layout) {
            TableLayout wanted;
            if (!TableLayout::FromJson(contents[work.layout->newId], wanted, &why)) {
                return failWith(why);
            }
            // The statements are built from the name inside the file, so a mismatch would alter a
            // table other than the one whose folder holds it.
            if (wanted.name != name) {
                return failWith("The layout file of " + name + " names another table");
            }
            // Made equal before the comparison, so a difference in this flag alone runs no
            // statement and is not reported as a layout change.
            current.versionedRows = wanted.versionedRows;
            std::vector<std::string> sql;
            if (!exists) {
                sql = wanted.CreateSql();
            } else if (current.ToJson() != wanted.ToJson() && !wanted.UpgradeSql(current, sql, &why)) {
                return failWith(why);
            }
            for (const std::string& statement : sql) {
                if (!m_db.Exec(statement)) {
                    return failWith("Cannot change the table " + name + ": " + m_db.Error());
                }
            }
            bool added = false;
            if (wanted.versionedRows && !wanted.KeyColumns().empty() &&
                !ChangeJournal::EnsureTriggers(m_db, wanted, added, &why)) {
                return failWith(why);
            }
            if (diff && !sql.empty()) {
                diff->AddLayoutChange(U2W(name));
            }
        }
        // Read back from the database instead of reusing the file's layout, so that rows follow
        // the table as it now is. This also covers tables with changed rows only, and fails when
        // such a table does not exist.
        if (!TableLayout::Read(m_db, name, layouts[name], &why)) {
            return failWith("The table " + name + " has rows but no layout");
        }
    }

    // Keys that hold NULL whose shared row went: the next oldest row of such a key, if this copy
    // has one, is shared from the next commit on, as a commit that compares every row would.
    std::vector<std::pair<std::string, std::vector<StoredValue>>> unsharedKeys;
    for (auto& [name, work] : tables) {
        if (work.rows.empty() || !layouts.count(name)) {
            continue;
        }
        const TableLayout& layout = layouts[name];
        TableRows rows(m_db, layout);
        if (!rows.Prepare(&why)) {
            return failWith(why);
        }
        std::vector<std::vector<StoredValue>> idTaken;
        for (const TreeChange* c : work.rows) {
            RowLine::Columns line;
            std::vector<StoredValue> values;
            const std::string& content = contents[c->status == 'D' ? c->oldId : c->newId];
            if (!RowLine::Parse(lineOf(content), line, &why) || !rows.Values(line, values, &why)) {
                return failWith("The row " + c->path + " cannot be read: " + why);
            }
            const std::vector<StoredValue> key = rows.Key(values);
            const std::string keyUtf8 = ChangeJournal::KeyText(key);
            // Checked for removals too, and before the row is touched. Without keepLocal the set
            // is empty and the repository's version wins.
            if (local.count(name + "\n" + keyUtf8)) {
                return failWith("the row " + keyUtf8 + " of " + name +
                                " was changed here and in the repository and is not committed");
            }
            const std::wstring keyText = U2W(keyUtf8);
            if (c->status == 'D') {
                if (!rows.Delete(key)) {
                    return failWith("Cannot remove a row of " + name + ": " + rows.Error());
                }
                if (std::any_of(key.begin(), key.end(),
                                [](const StoredValue& v) { return v.kind == StoredValue::Kind::Null; })) {
                    unsharedKeys.emplace_back(name, key);
                }
                if (diff) {
                    diff->AddRow(U2W(name), keyText, RowChange::Removed);
                }
                continue;
            }
            // Update is tried first whatever the status says, since this copy may already hold a
            // row that the commits add, or lack one that they change. The diff below still reports
            // the commits' status.
            bool found = false;
            if (!rows.Update(values, found)) {
                return failWith("Cannot change a row of " + name + ": " + rows.Error());
            }
            if (!found) {
                const TableRows::Outcome outcome = rows.Insert(values);
                if (outcome == TableRows::Outcome::Failed) {
                    return failWith("Cannot add a row of " + name + ": " + rows.Error());
                }
                // Put off because a new id given now could be one that a later row in this list
                // brings with it.
                if (outcome == TableRows::Outcome::IdTaken) {
                    idTaken.push_back(values);
                }
            }
            if (diff) {
                diff->AddRow(U2W(name), keyText, c->status == 'A' ? RowChange::Added : RowChange::Changed);
            }
        }
        // Rows whose id this copy uses for another row get new ids after all others.
        for (const auto& values : idTaken) {
            if (!rows.InsertWithNewId(values)) {
                return failWith("Cannot add a row of " + name + ": " + rows.Error());
            }
        }
    }

    // The database now matches "to": forget what this wrote, and say so. The layouts recorded
    // with "from" still hold for "to" when no layout file changed (no table was made, changed or
    // dropped here), and the next commit need not read the repository's to compare them.
    if (!ChangeJournal::ForgetAfter(m_db, journalBefore) ||
        !std::all_of(unsharedKeys.begin(), unsharedKeys.end(),
                     [this, &layouts](const auto& k) {
                         // Runs after ForgetAfter, which would otherwise drop these notes along
                         // with the entries of this call's own writes.
                         return ChangeJournal::Note(m_db, layouts[k.first], k.second);
                     }) ||
        !ChangeJournal::SetState(m_db, "head", to.toStdString()) ||
        !ChangeJournal::SetState(m_db, "branch", branch.toStdString()) ||
        (layoutsChanged && !ChangeJournal::SetState(m_db, "layouts", std::string())) ||
        !m_db.Exec("COMMIT")) {
        return failWith("Cannot finish the changes of the model database: " + m_db.Error());
    }
    return true;
}

} // namespace kvo
