#pragma once
// A thin owner of one SQLite connection and its prepared statements. Errors throw
// std::runtime_error with SQLite's message. Values are always bound, never spliced into SQL.
// Not thread-safe by itself: SqliteStore serialises the calls.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace nimbra {

class SqliteStatement
{
public:
    SqliteStatement(sqlite3* db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1.
    SqliteStatement& Bind(int index, int64_t value);
    SqliteStatement& Bind(int index, const std::string& value);
    // True while a row is there; false when done.
    bool Step();
    // Step until done (statements without rows).
    void Run();
    int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

class SqliteDb
{
public:
    // Opens or creates the file.
    explicit SqliteDb(const std::string& path);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    void Execute(const std::string& sql);
    SqliteStatement Prepare(const std::string& sql) { return SqliteStatement(m_db, sql); }
    int64_t LastInsertId() const;
    int Changes() const;

private:
    sqlite3* m_db = nullptr;
};

// Every row of a statement read by reader(statement), and the first row or none.
template <typename Record, typename Reader> std::vector<Record> ReadAll(SqliteStatement& s, Reader reader)
{
    std::vector<Record> rows;
    while (s.Step()) {
        rows.push_back(reader(s));
    }
    return rows;
}

template <typename Record, typename Reader> std::optional<Record> ReadOne(SqliteStatement& s, Reader reader)
{
    return s.Step() ? std::optional<Record>(reader(s)) : std::nullopt;
}

} // namespace nimbra
