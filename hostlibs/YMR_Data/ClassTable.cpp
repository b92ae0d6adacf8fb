#include "YMR_Data/ClassTable.h"

#include "FdoBridge/Database.h"

#include <utility>

namespace kvo {

ClassTable::ClassTable(std::shared_ptr<fdo::Database> connection, fdo::Table* table)
    : m_connection(table ? std::move(connection) : nullptr), m_table(table)
{
}

ClassTable::ClassTable(ClassTable&& other) noexcept
    : m_connection(std::move(other.m_connection)), m_table(std::exchange(other.m_table, nullptr))
{
}

ClassTable& ClassTable::operator=(ClassTable&& other) noexcept
{
    if (this != &other) {
        reset();
        m_connection = std::move(other.m_connection);
        m_table = std::exchange(other.m_table, nullptr);
    }
    return *this;
}

ClassTable::~ClassTable()
{
    reset();
}

void ClassTable::reset()
{
    if (m_table) {
        m_table->SelectColumns(nullptr, 0);
    }
    m_table = nullptr;
    m_connection.reset();
}

} // namespace kvo
