#pragma once
// Holds one reference to a pooled connection and gives it back when destroyed. Null = none.

#include "FdoBridge/DbPool.h"

namespace fdo {

class DbHandle
{
public:
    DbHandle() = default;
    // Takes over one reference that the pool handed out (db may be null).
    explicit DbHandle(Database* db) : m_db(db) {}
    DbHandle(const DbHandle& other) : m_db(other.m_db) { DbPool::AddRef(m_db); }
    DbHandle(DbHandle&& other) noexcept : m_db(other.m_db) { other.m_db = nullptr; }
    DbHandle& operator=(DbHandle other) noexcept
    {
        std::swap(m_db, other.m_db);
        return *this;
    }
    ~DbHandle() { reset(); }

    Database* get() const { return m_db; }
    Database* operator->() const { return m_db; }
    explicit operator bool() const { return m_db != nullptr; }
    // Gives the held reference back and holds db instead.
    void reset(Database* db = nullptr)
    {
        if (m_db) {
            DbPool::ReleaseConnection(m_db);
        }
        m_db = db;
    }

private:
    Database* m_db = nullptr;
};

} // namespace fdo
