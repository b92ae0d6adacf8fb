/*
 * Reads and writes one table through a cursor and a borrowed row pointer. The constructor looks
 * the table up once; a null database leaves a null table pointer, which the methods test before
 * they use it. Query opens the cursor, Next moves the row pointer, and the getters read whatever
 * row it points to, so Next must succeed before they give stored values.
 */
#include "QMX/DbObject.h"

#include "FdoBridge/Database.h"
#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/Table.h"

namespace qmx {

namespace {
// Get returns a reference, so its fallback must outlive the call; one static null value serves for
// that.
const fdo::Value& nullValue()
{
    static const fdo::Value value = fdo::Value::Null();
    return value;
}
} // namespace

DbObject::DbObject(fdo::Database* db, const std::wstring& table) : m_db(db)
{
    m_table = db ? db->GetTable(table) : nullptr;
}

DbObject::~DbObject() = default;

const wchar_t* DbObject::_ID()
{
    return L"ID";
}

bool DbObject::Query(const fdo::Expression* filter)
{
    // Drops the old row and cursor first, so a failed query leaves nothing of the previous one to
    // read.
    EndQuery();
    if (!m_table) {
        return false;
    }
    m_cursor = m_table->OpenCursor(filter);
    return m_cursor != nullptr;
}

bool DbObject::Next()
{
    m_row = m_cursor ? m_cursor->Next() : nullptr;
    return m_row != nullptr;
}

void DbObject::EndQuery()
{
    m_row = nullptr;
    m_cursor.reset();
}

int64_t DbObject::Count(const fdo::Expression* filter) const
{
    return m_table ? m_table->Count(filter) : -1;
}

const fdo::Value& DbObject::Get(const std::wstring& column) const
{
    if (!m_row || !m_table) {
        return nullValue();
    }
    const int index = m_table->Def().IndexOf(column);
    return index < 0 ? nullValue() : m_row->Get(index);
}

std::wstring DbObject::GetText(const std::wstring& column) const
{
    return Get(column).AsText();
}

int64_t DbObject::Id() const
{
    return m_row ? m_row->ID() : -1;
}

int64_t DbObject::Insert(const std::vector<std::pair<std::wstring, fdo::Value>>& values)
{
    if (!m_table) {
        return -1;
    }
    m_insert.SetDef(&m_table->Def());
    for (const auto& [column, value] : values) {
        const int index = m_table->Def().IndexOf(column);
        if (index >= 0) {
            m_insert.Set(index, value.IsEmpty() ? fdo::Value::Null() : value);
        }
    }
    return m_table->Insert(m_insert);
}

fdo::Expression DbObject::Equals(const std::wstring& column, const fdo::Value& value)
{
    fdo::Expression filter;
    // Operands go in before the operator that joins them.
    fdo::ExprBuilder(filter).Identifier(column).Constant(value).CmpOp(fdo::ExprBuilder::Equal);
    return filter;
}

} // namespace qmx
