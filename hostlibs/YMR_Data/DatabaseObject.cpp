/*
 * Binds one table of a model database and moves rows between it and two buffers: the current row,
 * last read or written, and the set row, whose values wait to be written. Reads look in the set
 * row first and fall back to the current one; a successful insert or update turns the set values
 * into current ones. The table is looked up once, at construction, and an object whose class is
 * not found stays callable but answers with false, -1 or empty values. Queries run through one
 * cursor, which querySequential opens, readNext advances, and the end of the rows, endQuery or a
 * new query closes.
 */
#include "YMR_Data/DatabaseObject.h"

#include "FdoBridge/Database.h"
#include "FdoBridge/Expression.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/LogSources.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <utility>

namespace kvo {

namespace {
// A new row GUID in the layout of a version-7 UUID: 48 bits of Unix milliseconds, then 74
// random bits. Rows inserted together get neighbouring keys, so a bulk insert appends to the
// unique GUID index instead of touching a random page of it per row (the cost of that grew
// with the size of the class). Written into text: 36 characters and the terminating null.
void newRowGuid(wchar_t (&text)[37])
{
    const auto ms = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
    QRandomGenerator* random = QRandomGenerator::global();
    const uint64_t high = random->generate64();
    const uint64_t low = random->generate64();
    uint8_t bytes[16];
    for (int i = 0; i < 6; ++i) {
        // Most significant byte first, so the text sorts by time: 0x0123456789AB gives the bytes
        // 01 23 45 67 89 AB and a text that starts "01234567-89ab-7".
        bytes[i] = static_cast<uint8_t>(ms >> (40 - 8 * i));
    }
    bytes[6] = static_cast<uint8_t>(0x70 | (high & 0x0F)); // version 7
    bytes[7] = static_cast<uint8_t>(high >> 8);
    // The byte falls in 0x80 to 0xBF. Bits 6 and 7 of low are skipped, and the loop below takes
    // bits 8 to 63, which gives 4 + 8 + 6 + 56 = 74 random bits.
    bytes[8] = static_cast<uint8_t>(0x80 | (low & 0x3F)); // RFC 4122 variant
    for (int i = 9; i < 16; ++i) {
        bytes[i] = static_cast<uint8_t>(low >> (8 * (i - 8)));
    }
    static const wchar_t hex[] = L"0123456789abcdef";
    size_t at = 0;
    for (int i = 0; i < 16; ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, giving groups of 8-4-4-4-12 digits. With 32
        // digits and 4 hyphens the terminator lands at index 36, the last element of the array.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text[at++] = L'-';
        }
        text[at++] = hex[bytes[i] >> 4];
        text[at++] = hex[bytes[i] & 0x0F];
    }
    text[at] = L'\0';
}
} // namespace

struct DatabaseObject::Impl
{
    // Borrowed, not owned: the database has to outlive this object and stay open while the object
    // is used.
    Database* db = nullptr;
    int16_t classId = -1;
    // Obtained from the connection and not freed here; null marks an object that is bound to no
    // class.
    fdo::Table* table = nullptr;
    fdo::Row current;
    // An empty entry means "not set", while a null entry is a value that will be stored as null.
    // Code that fills this row has to keep the two apart.
    fdo::Row set;
    std::unique_ptr<fdo::Cursor> cursor;
    int64_t id = -1;

    // A negative class id, such as a failed name lookup gives, leaves the table null and both rows
    // without a definition.
    void bind(Database* database, int16_t cls)
    {
        db = database;
        classId = cls;
        fdo::Database* conn = db ? db->GetPooledConnection() : nullptr;
        table = conn && cls >= 0 ? conn->GetTable(cls) : nullptr;
        current.SetDef(table ? &table->Def() : nullptr);
        set.SetDef(table ? &table->Def() : nullptr);
    }

    fdo::Database* conn() const { return db ? db->GetPooledConnection() : nullptr; }

    // Logs an unknown name, but returns -1 silently when there is no table. The reading methods
    // call IndexOf themselves, so asking for an unknown column there logs nothing.
    int column(const std::wstring& name) const
    {
        const int index = table ? table->Def().IndexOf(name) : -1;
        if (table && index < 0) {
            KVO_LOG_ERROR(logsrc::DatabaseObject,
                          L"Class " + table->Def().Name() + L" has no column " + name);
        }
        return index;
    }

    void readRow(const fdo::Row& row)
    {
        // Copied, so the values remain after the cursor has gone. The set row is left alone: a
        // value set before the read still hides the new row's column until it is written or
        // cleared.
        current = row;
        id = row.ID();
    }

    // After a write the written values are the current ones.
    void takeSetValues()
    {
        // Only set columns are carried over. With A=1 and B=2 read and B=5 set, the current row
        // becomes A=1, B=5.
        for (int i = 0; i < set.Count(); ++i) {
            if (!set.Get(i).IsEmpty()) {
                current.Set(i, set.Get(i));
            }
        }
        set.Invalidate();
    }

    bool ready() const
    {
        if (!table) {
            KVO_LOG_ERROR(logsrc::DatabaseObject,
                          "The object is bound to no class of an open model database");
        }
        return table != nullptr;
    }
};

DatabaseObject::DatabaseObject(Database* db, int16_t classId) : d(std::make_unique<Impl>())
{
    d->bind(db, classId);
}

DatabaseObject::DatabaseObject(Database* db, const std::wstring& className) : d(std::make_unique<Impl>())
{
    d->bind(db, db ? db->GetClassID(className) : -1);
}

DatabaseObject::~DatabaseObject() = default;

bool DatabaseObject::isValid() const
{
    return d->table != nullptr;
}

int16_t DatabaseObject::classId() const
{
    return d->classId;
}

Database* DatabaseObject::database() const
{
    return d->db;
}

const fdo::TableDef* DatabaseObject::tableDef() const
{
    return d->table ? &d->table->Def() : nullptr;
}

bool DatabaseObject::querySequential(const fdo::Expression* filter, const std::wstring& orderColumn,
                                     bool ascending)
{
    // Dropped before anything can fail, so that after a failed call readNext does not go on with
    // the previous query.
    d->cursor.reset();
    if (!d->ready()) {
        return false;
    }
    int order = -1;
    // Without a column name the order stays -1, which means by id. An unknown name fails the query
    // instead of falling back to that order.
    if (!orderColumn.empty() && (order = d->column(orderColumn)) < 0) {
        return false;
    }
    d->cursor = d->table->OpenCursor(filter, order, ascending);
    return d->cursor != nullptr;
}

bool DatabaseObject::readNext()
{
    const fdo::Row* row = d->cursor ? d->cursor->Next() : nullptr;
    if (!row) {
        // Releases the cursor as soon as the rows run out; later calls return false, and the last
        // row read remains current.
        d->cursor.reset();
        return false;
    }
    d->readRow(*row);
    return true;
}

void DatabaseObject::endQuery()
{
    d->cursor.reset();
}

bool DatabaseObject::queryAndRead(int64_t id)
{
    if (!d->ready()) {
        return false;
    }
    // Looks the row up without the cursor, so a running query is not disturbed. When there is no
    // such row, the current row and its id stay as they were.
    const fdo::Row* row = d->table->GetRow(id);
    if (!row) {
        return false;
    }
    d->readRow(*row);
    return true;
}

bool DatabaseObject::queryIsEmpty(const fdo::Expression* filter)
{
    return queryCount(filter) <= 0;
}

int64_t DatabaseObject::queryCount(const fdo::Expression* filter)
{
    return d->ready() ? d->table->Count(filter) : -1;
}

int64_t DatabaseObject::insert()
{
    if (!d->ready()) {
        return -1;
    }
    static const std::wstring guidName(_GUID()); // made once: this runs for every row written
    const int guid = d->table->Def().IndexOf(guidName);
    // A class without a GUID column has index -1, for which Slot gives null, and a GUID the caller
    // has set is kept.
    if (fdo::Value* slot = d->set.Slot(guid); slot && slot->IsNull()) {
        // Written into the row's own text room: no text is made and copied per row.
        wchar_t text[37];
        newRowGuid(text);
        slot->SetString(text);
    }
    // On failure the set values stay, including a GUID made above, so a repeated insert uses the
    // same one.
    const int64_t id = d->table->Insert(d->set);
    if (id < 0) {
        return -1;
    }
    // The written values are the new current row (moved, not copied); nothing is set then.
    d->current.Swap(d->set);
    // After the swap the set row holds the former current row; left there, its values would be
    // written by the next insert or update.
    d->set.Invalidate();
    const int idColumn = d->table->Def().ID();
    if (idColumn >= 0) {
        // Keeps the id column in step with getID(), since the id is known only after the table has
        // inserted the row.
        d->current.Set(idColumn, fdo::Value(id));
    }
    d->id = id;
    return id;
}

int64_t DatabaseObject::update(const fdo::Expression* filter)
{
    if (!d->ready()) {
        return -1;
    }
    // A failed update keeps the set values, so the call can be repeated. Zero changed rows count
    // as success and clear them.
    const int64_t n = d->table->Update(filter, d->set);
    if (n >= 0) {
        d->takeSetValues();
    }
    return n;
}

int64_t DatabaseObject::update(int64_t id)
{
    fdo::Expression filter = idFilter(id);
    // A class without an id column yields an empty filter. It must not be passed on as if it
    // selected one row, so the call fails here.
    return filter.NumOps() ? update(&filter) : -1;
}

int64_t DatabaseObject::remove(const fdo::Expression* filter)
{
    // An expression without operations is treated like a null filter, and this is decided before
    // the table is checked.
    if (!filter || filter->NumOps() == 0) {
        return 0; // a null filter removes nothing, so that no mistake empties a class
    }
    return d->ready() ? d->table->Delete(filter) : -1;
}

int64_t DatabaseObject::remove(int64_t id)
{
    fdo::Expression filter = idFilter(id);
    return filter.NumOps() ? remove(&filter) : -1;
}

fdo::Expression DatabaseObject::idFilter(int64_t id) const
{
    fdo::Expression filter;
    if (d->table && d->table->Def().ID() >= 0) {
        // Operands come before their operator: the id column, the constant, then Equal. For id 42
        // this reads "id column = 42".
        fdo::ExprBuilder(filter)
            .Identifier(d->table->Def()[d->table->Def().ID()].Name())
            .Constant(fdo::Value(id))
            .CmpOp(fdo::ExprBuilder::Equal);
    }
    return filter;
}

bool DatabaseObject::beginBulk()
{
    // The transaction belongs to the connection, not to this object, so writes by other objects on
    // the same Database fall into it too.
    fdo::Database* conn = d->conn();
    return conn && conn->BeginTransaction();
}

bool DatabaseObject::endBulk(bool commit)
{
    fdo::Database* conn = d->conn();
    if (!conn) {
        return false;
    }
    return commit ? conn->CommitTransaction() : conn->RollbackTransaction();
}

int64_t DatabaseObject::getID() const
{
    return d->id;
}

void DatabaseObject::setValue(const std::wstring& column, const fdo::Value& value)
{
    // An unknown column is logged and the value dropped; the caller gets no other sign of it.
    const int index = d->column(column);
    if (index >= 0) {
        // An empty value would mean "not set"; setting one stores null.
        d->set.Set(index, value.IsEmpty() ? fdo::Value::Null() : value);
    }
}

void DatabaseObject::setValueAt(int column, const fdo::Value& value)
{
    // Unlike setValue, a bad index is ignored without a log line.
    if (d->table && column >= 0 && column < d->table->Def().ColumnCount()) {
        // Assigned in place (no temporary copy of a text): this runs for every column of a row.
        if (value.IsEmpty()) {
            d->set.Set(column, fdo::Value::Null());
        } else {
            d->set.Set(column, value);
        }
    }
}

fdo::Value* DatabaseObject::setValueSlot(int column)
{
    return d->table ? d->set.Slot(column) : nullptr;
}

void DatabaseObject::setNull(const std::wstring& column)
{
    // Counts as a set value, so isSet is then true and the next write stores null; clearSetValue
    // is the way to leave a column unwritten.
    setValue(column, fdo::Value::Null());
}

bool DatabaseObject::isNull(const std::wstring& column) const
{
    return getValue(column).IsNull();
}

fdo::Value DatabaseObject::getValue(const std::wstring& column) const
{
    const int index = d->table ? d->table->Def().IndexOf(column) : -1;
    if (index < 0) {
        return fdo::Value();
    }
    const fdo::Value& set = d->set.Get(index);
    // Tests for empty, not for null: with 5 in the current row and null set, the result is null,
    // not 5.
    return set.IsEmpty() ? d->current.Get(index) : set;
}

bool DatabaseObject::isSet(const std::wstring& column) const
{
    const int index = d->table ? d->table->Def().IndexOf(column) : -1;
    return index >= 0 && !d->set.Get(index).IsEmpty();
}

void DatabaseObject::clearSetValues()
{
    d->set.Invalidate();
}

void DatabaseObject::clearSetValue(const std::wstring& column)
{
    const int index = d->column(column);
    if (index >= 0) {
        // An empty value takes the column out of the next write, and getValue shows the current
        // row's value again.
        d->set.Set(index, fdo::Value());
    }
}

const fdo::Row& DatabaseObject::row() const
{
    return d->set;
}

const fdo::Row& DatabaseObject::currentRow() const
{
    return d->current;
}

void DatabaseObject::setText(const std::wstring& column, const wchar_t* text)
{
    setValue(column, text ? fdo::Value(text) : fdo::Value::Null());
}

std::wstring DatabaseObject::getText(const std::wstring& column) const
{
    return getValue(column).AsText();
}

void DatabaseObject::setInt(const std::wstring& column, int64_t value)
{
    setValue(column, fdo::Value(value));
}

int64_t DatabaseObject::getInt(const std::wstring& column, int64_t ifNull) const
{
    const fdo::Value v = getValue(column);
    return v.IsNull() ? ifNull : v.AsInt();
}

void DatabaseObject::setDouble(const std::wstring& column, double value)
{
    setValue(column, fdo::Value(value));
}

double DatabaseObject::getDouble(const std::wstring& column, double ifNull) const
{
    const fdo::Value v = getValue(column);
    return v.IsNull() ? ifNull : v.AsReal();
}

void DatabaseObject::setMat4d(const std::wstring& column, const ymr::Mat4d& value)
{
    setValue(column, fdo::Value(StringUtils::Mat4d2String(value, L',', L',')));
}

bool DatabaseObject::getMat4d(const std::wstring& column, ymr::Mat4d& value) const
{
    const fdo::Value v = getValue(column);
    // The null test comes first, so the parser runs only on a column that has a value.
    return !v.IsNull() && StringUtils::String2Mat4d(v.AsText(), L',', L',', value);
}

const wchar_t* DatabaseObject::_ID()
{
    return L"ID";
}

const wchar_t* DatabaseObject::_GUID()
{
    return L"GUID";
}

const wchar_t* DatabaseObject::_Description()
{
    return L"Description";
}

} // namespace kvo
