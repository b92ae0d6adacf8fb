#pragma once
// Brings a model database from the serialised form of one commit to that of another: the rows
// and table layouts that differ between the two commits are written into the database, nothing
// else is read. Used after a branch switch or a merge has changed the work tree. Internal to the
// git layer.
//
// All in one transaction of the given connection: on failure the database is as it was. Changes
// made here are not left in the change journal (they are in the repository already), and the
// database is marked, in the same transaction, as in step with the commit "to" on the branch
// given, so that database and recorded commit never part.

#include <QString>

#include <string>

namespace kvo {

class DiffStat;
class SqliteDb;

class ExplodedApplier
{
public:
    ExplodedApplier(const QString& workTree, SqliteDb& db) : m_workTree(workTree), m_db(db) {}

    // from, to: commit ids; branch: the branch that "to" is the head of (empty: none recorded).
    // diff, when not null, receives the rows and layouts that changed. With keepLocal, a row that
    // the change journal names (changed here and not committed) and that the commits change too
    // fails the whole call instead of being overwritten. onlyRows, when not null, receives whether
    // the commits differ in the rows' folder only (the whole trees are compared then, in the same
    // git run). rowsTrees, when not null, receives the tree ids (raw, 20 bytes; empty where a
    // commit has no rows' folder) of the rows' folder of "from" and of "to", read in the run that
    // reads the rows.
    struct RowsTrees
    {
        std::string from;
        std::string to;
    };
    bool Apply(const QString& from, const QString& to, const QString& branch, DiffStat* diff, QString& error,
               bool keepLocal = false, bool* onlyRows = nullptr, RowsTrees* rowsTrees = nullptr);

private:
    QString m_workTree;
    SqliteDb& m_db;
};

} // namespace kvo
