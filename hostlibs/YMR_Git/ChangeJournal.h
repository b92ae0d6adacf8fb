#pragma once
// Which rows of a model database changed since its last commit to the repository. Triggers on
// every versioned table append the key of each inserted, updated or deleted row to the table
// "ymr_git_journal", whoever writes (any connection, any program), so a commit serialises only
// those rows. The table "ymr_git_state" holds the commit that the database matches apart from the
// journal ("head"); when it does not match the repository's HEAD, the journal cannot be trusted
// and the next commit compares every row. Both tables and the triggers are the git layer's own and
// never enter the repository.
//
// Every call works on the caller's connection and transaction.

#include <cstdint>
#include <string>
#include <vector>

namespace kvo {

class SqliteDb;
class TableLayout;
struct StoredValue;

class ChangeJournal
{
public:
    struct Entry
    {
        std::string table;
        // The key as the triggers wrote it: SQL literals of the key columns joined by ",".
        std::string key;
    };

    // True for the tables that the git layer keeps for itself, that SQLite keeps, and those a
    // model file keeps about itself alone (named "ymr_local_..."): none enters the repository.
    static bool IsOwnTable(const std::string& table);
    // True for those a model file keeps about itself alone ("ymr_local_..."). A repository written
    // before they were kept out may hold a user's table of such a name.
    static bool IsLocalTable(const std::string& table);
    // Makes the journal and state tables when missing.
    static bool Prepare(SqliteDb& db, std::string* error);
    // Makes the table's triggers when missing; added tells whether they were missing (then the
    // table's earlier changes are not in the journal). Tables without key columns get none.
    static bool EnsureTriggers(SqliteDb& db, const TableLayout& layout, bool& added, std::string* error);
    // Entries up to the highest sequence number now in the journal (maxSeq; 0 when empty), in the
    // order written: a row changed more than once (an update names it twice) is named as often.
    static bool Read(SqliteDb& db, std::vector<Entry>& entries, int64_t& maxSeq, std::string* error);
    // Removes the entries up to maxSeq (later ones stay).
    static bool Clear(SqliteDb& db, int64_t maxSeq);
    // Removes the entries after seq (those made by the caller's own writes since).
    static bool ForgetAfter(SqliteDb& db, int64_t seq);
    // Names a row of the key (KeyColumns order) as changed, as the triggers would, when the table
    // has one.
    static bool Note(SqliteDb& db, const TableLayout& layout, const std::vector<StoredValue>& key);
    // The highest sequence number now in the journal (0 when empty).
    static int64_t MaxSeq(SqliteDb& db);

    static std::string State(SqliteDb& db, const std::string& key);
    static bool SetState(SqliteDb& db, const std::string& key, const std::string& value);

    // The values of a key as the triggers wrote it; false for text that is not such a list.
    static bool ParseKey(const std::string& key, std::vector<StoredValue>& values);
    // The text that names a row across copies: a single text key as it is, otherwise the canonical
    // JSON array of the values.
    static std::string KeyText(const std::vector<StoredValue>& values);

private:
    ChangeJournal() = delete;
};

} // namespace kvo
