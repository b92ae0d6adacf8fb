#pragma once
// Writes a model database into the "exploded" folder of its repository's work tree (layout in
// ExplodedLayout.h): the layout file of every table, and one file per row of every versioned
// table. Only what changed is written: the rows that the change journal names, and whole tables
// when the journal cannot tell (a table not watched before, a changed layout, or a database that
// is not in step with the repository). Rows without a GUID get one first, so every row can be
// named across copies. Internal to the git layer; used by DbVersions at commit.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <set>
#include <string>

namespace kvo {

class SqliteDb;

class DatabaseExploder
{
public:
    struct Result
    {
        // Paths (relative to the work tree) of the files written or removed.
        QStringList changed;
        // The journal entries up to here are in the files.
        int64_t journalSeq = 0;
    };

    // db: an open, writable connection to the model database (not owned). localTables: tables
    // whose rows stay local (their layout is written).
    DatabaseExploder(const QString& workTree, SqliteDb& db, std::set<std::string> localTables);

    // full: compare every row instead of trusting the journal. False, with the reason, when the
    // database cannot be read or a file cannot be written; files written before stay (the next
    // run writes them again).
    bool Write(bool full, Result& result, QString& error);

private:
    struct Impl;
    QString m_workTree;
    SqliteDb& m_db;
    std::set<std::string> m_localTables;
};

} // namespace kvo
