#pragma once
// Serialises a model database into the "exploded" form of its repository (layout in
// ExplodedLayout.h): the layout file of every table, and one line per row of every versioned
// table. Only what changed is produced: the rows that the change journal names, and whole tables
// when the journal cannot tell (a table not watched before, a changed layout, or a database that
// never recorded a commit). What the repository holds is read from the last commit; nothing is
// written to the work tree or the index: the caller builds the next commit from the changes. Rows without a
// GUID get one first, so every row can be named across copies. Internal to the git layer; used by
// DbVersions at commit.

#include <QString>
#include <QStringList>

#include "YMR_Git/TableLayout.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kvo {

class SqliteDb;

class DatabaseExploder
{
public:
    struct Change
    {
        // Relative to the repository root ("exploded/...").
        std::string path;
        // The file's content; empty when the file goes.
        std::string content;
        bool gone = false;
        // The content's raw object name (PackWriter::Name) when already worked out, else empty.
        std::string id;
    };
    struct Result
    {
        // In path order.
        std::vector<Change> changes;
        // The journal entries up to here are in the changes.
        int64_t journalSeq = 0;
        // Digest of every table's layout; recorded with the commit, it lets the next run skip the
        // layout comparison when nothing but rows changed.
        std::string layoutDigest;
    };

    // The tables as one run found them, kept by the caller for the next run on the same database:
    // while its schema (every entry of sqlite_master) reads the same, so do the tables' layouts,
    // and their watch triggers are still there, so a commit of a few rows reads neither again.
    struct Schema
    {
        std::string text;
        std::map<std::string, TableLayout> layouts;
        std::string layoutDigest;
        // Where the rows of each table were last seen: a digest of each key's text and the row's
        // id, by digest, so that a changed row is read by its row id instead of through the key's
        // index. A hint only: a row found there that does not hold the key, or none, is looked up
        // by its key.
        std::map<std::string, std::vector<std::pair<uint64_t, int64_t>>> rowIds;
    };

    // head: the commit the changes go on (empty: none, every file is new). db: an open, writable
    // connection to the model database (not owned). localTables: tables whose rows stay local
    // (their layout is written). known: the schema of the last run (may be null), brought up to
    // date by Write.
    DatabaseExploder(const QString& workTree, const QString& head, SqliteDb& db,
                     std::set<std::string> localTables, Schema* known = nullptr);

    // full: compare every row instead of trusting the journal. False, with the reason, when the
    // database or the repository's last commit cannot be read.
    bool Write(bool full, Result& result, QString& error);

private:
    struct Impl;
    // Gives the rows of the table that have no GUID one.
    bool assignGuids(const std::string& table, std::string& why);

    QString m_workTree;
    QString m_head;
    SqliteDb& m_db;
    std::set<std::string> m_localTables;
    Schema* m_known;
};

} // namespace kvo
