#pragma once
// The table of one class of an open model database, held for one piece of work (made by
// kvo::Database::OpenClassTable). The handle shares the database's connection: the table stays
// valid even when the database is closed meanwhile, and the connection closes when the
// database and the last handle have let it go. Giving the handle back (destroying it or
// reset()) also sets the table to read all columns again, so that the next user does not
// inherit a column selection. Used by one thread at a time, like the connection.

#include <memory>

namespace fdo {
class Database;
class Table;
} // namespace fdo

namespace kvo {

class ClassTable
{
public:
    // An empty handle.
    ClassTable() = default;
    ClassTable(std::shared_ptr<fdo::Database> connection, fdo::Table* table);
    ClassTable(ClassTable&& other) noexcept;
    ClassTable& operator=(ClassTable&& other) noexcept;
    ClassTable(const ClassTable&) = delete;
    ClassTable& operator=(const ClassTable&) = delete;
    ~ClassTable();

    fdo::Table* get() const { return m_table; }
    fdo::Table* operator->() const { return m_table; }
    fdo::Table& operator*() const { return *m_table; }
    explicit operator bool() const { return m_table != nullptr; }
    // Gives the table back; the handle is empty afterwards.
    void reset();

private:
    std::shared_ptr<fdo::Database> m_connection;
    fdo::Table* m_table = nullptr;
};

} // namespace kvo
