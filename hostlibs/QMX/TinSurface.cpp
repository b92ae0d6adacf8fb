/*
 * Stores a triangulation as rows of packed binary chunks and reads it back record by record.
 * Writing goes Create, AddPoint and AddTriangle in any mix, then Finish, which writes the partly
 * filled buffers. Reading goes Init, which finds the surface and sums its counts, then Begin, Next
 * until false, and End for points or triangles. Each kind has its own buffer, chunk number, count
 * and reader, held in arrays indexed by Kind, so the two can be read or written side by side.
 */
#include "QMX/TinSurface.h"

#include "QMX/DbObject.h"
#include "QMX/Schema.h"

#include "FdoBridge/Database.h"
#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/Table.h"

#include <cstring>
#include <limits>

namespace qmx {

namespace {
const wchar_t* const kSurface = L"SURFACE";
const wchar_t* const kKind = L"KIND";
const wchar_t* const kChunk = L"CHUNK";
const wchar_t* const kCount = L"COUNT";
const wchar_t* const kData = L"DATA";

// A point is three doubles and a 32-bit code, 3 * 8 + 4 = 28 bytes; a triangle is six 32-bit
// values and a flag, 6 * 4 + 4 = 28.
const size_t kRecordSize = 28; // both kinds
// A full chunk is 16384 * 28 = 458752 bytes.
const size_t kChunkRecords = 16384;
enum Kind
{
    // These values are stored in the KIND column and also index the two-element arrays, so
    // changing them breaks existing files.
    PointKind = 0,
    TriangleKind = 1
};

// Lowest byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void putDouble(std::vector<uint8_t>& out, double d)
{
    uint64_t v;
    // Copying the bits keeps the double exact and avoids reading it through a pointer of another
    // type.
    std::memcpy(&v, &d, sizeof v);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

double getDouble(const uint8_t* p)
{
    uint64_t v = 0;
    // Starts at the last byte, the highest one, to undo the order putDouble writes.
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

// "SURFACE = name AND KIND = kind" (kind < 0: any kind).
fdo::Expression surfaceFilter(const std::wstring& name, int kind)
{
    fdo::Expression filter = DbObject::Equals(kSurface, fdo::Value(name));
    if (kind >= 0) {
        // The kind test is appended as a complete sub-expression before And joins it to the name
        // test.
        fdo::ExprBuilder(filter)
            .SubExpression(DbObject::Equals(kKind, fdo::Value(kind)))
            .BooleanOp(fdo::ExprBuilder::And);
    }
    return filter;
}
} // namespace

// Reads the chunks of one kind in order.
struct TinSurface::Reader
{
    std::unique_ptr<fdo::Cursor> cursor;
    int chunkColumn = -1, countColumn = -1, dataColumn = -1;
    std::vector<uint8_t> chunk;
    size_t offset = 0;
    int64_t nextChunk = 0;
    bool broken = false;

    // The next record, or null at the end (or when the chunks do not add up).
    const uint8_t* next()
    {
        // A loop rather than a single test, because a chunk may hold no records, as the one Finish
        // writes for a surface without points.
        while (offset >= chunk.size()) {
            const fdo::Row* row = broken ? nullptr : cursor->Next();
            if (!row) {
                return nullptr;
            }
            const std::vector<uint8_t>& data = row->Get(dataColumn).Blob();
            // Chunk numbers must run 0, 1, 2 without gaps or repeats, and the blob must be COUNT *
            // 28 bytes long. This also keeps every record whole, so the decoders can read 28 bytes
            // from the returned pointer.
            if (row->Get(chunkColumn).AsInt() != nextChunk ||
                static_cast<int64_t>(data.size()) != row->Get(countColumn).AsInt() * int64_t(kRecordSize)) {
                broken = true;
                return nullptr;
            }
            ++nextChunk;
            // Returned records point into this copy and stay valid until the next chunk replaces
            // it.
            chunk = data;
            offset = 0;
        }
        const uint8_t* record = chunk.data() + offset;
        offset += kRecordSize;
        return record;
    }
};

TinSurface::TinSurface(fdo::Database* db) : m_db(db) {}

TinSurface::~TinSurface() = default;

bool TinSurface::Init(const std::wstring& name)
{
    // Cleared first, so that after a failed Init no name is set and begin refuses to read.
    m_name.clear();
    m_counts[0] = m_counts[1] = 0;
    fdo::Table* table = m_db ? m_db->GetTable(Schema::TinStorage()) : nullptr;
    if (!table) {
        return false;
    }
    const fdo::Expression filter = surfaceFilter(name, -1);
    std::unique_ptr<fdo::Cursor> cursor = table->OpenCursor(&filter);
    const int kind = table->Def().IndexOf(kKind), count = table->Def().IndexOf(kCount);
    bool found = false;
    int64_t counts[2] = {0, 0};
    while (const fdo::Row* row = cursor ? cursor->Next() : nullptr) {
        found = true;
        // The kind becomes an array index below, so rows with other values are not counted, though
        // they still make the surface found.
        const int64_t k = row->Get(kind).AsInt();
        if (k == PointKind || k == TriangleKind) {
            counts[k] += row->Get(count).AsInt();
        }
    }
    if (!found) {
        return false;
    }
    // The sums are 64-bit and are clamped to 0 to 2147483647 before they are narrowed for the
    // getters.
    const int64_t most = std::numeric_limits<int32_t>::max();
    m_counts[0] = static_cast<int32_t>(counts[0] < 0 ? 0 : (counts[0] > most ? most : counts[0]));
    m_counts[1] = static_cast<int32_t>(counts[1] < 0 ? 0 : (counts[1] > most ? most : counts[1]));
    m_name = name;
    return true;
}

int32_t TinSurface::GetNumPoints() const
{
    return m_counts[PointKind];
}

int32_t TinSurface::GetNumTriangles() const
{
    return m_counts[TriangleKind];
}

bool TinSurface::begin(int kind, std::unique_ptr<Reader>& reader)
{
    // Starting again drops the previous reader, so a second Begin reads from the first chunk.
    reader.reset();
    fdo::Table* table = m_db && !m_name.empty() ? m_db->GetTable(Schema::TinStorage()) : nullptr;
    if (!table) {
        return false;
    }
    auto r = std::make_unique<Reader>();
    r->chunkColumn = table->Def().IndexOf(kChunk);
    r->countColumn = table->Def().IndexOf(kCount);
    r->dataColumn = table->Def().IndexOf(kData);
    const fdo::Expression filter = surfaceFilter(m_name, kind);
    // The chunk column is passed along because Reader accepts the rows only in ascending chunk
    // order.
    r->cursor = table->OpenCursor(&filter, r->chunkColumn);
    if (!r->cursor) {
        return false;
    }
    reader = std::move(r);
    return true;
}

bool TinSurface::BeginReadPoints()
{
    return begin(PointKind, m_readers[PointKind]);
}

bool TinSurface::NextPoint(Point& point)
{
    const uint8_t* r = m_readers[PointKind] ? m_readers[PointKind]->next() : nullptr;
    if (!r) {
        return false;
    }
    point.x = getDouble(r);
    point.y = getDouble(r + 8);
    point.z = getDouble(r + 16);
    point.code = static_cast<int32_t>(getU32(r + 24));
    return true;
}

void TinSurface::EndReadPoints()
{
    m_readers[PointKind].reset();
}

bool TinSurface::BeginReadTriangles()
{
    return begin(TriangleKind, m_readers[TriangleKind]);
}

bool TinSurface::NextTriangle(Triangle& triangle)
{
    const uint8_t* r = m_readers[TriangleKind] ? m_readers[TriangleKind]->next() : nullptr;
    if (!r) {
        return false;
    }
    // Reads the six values at offsets 0 to 20; the flag follows at 24.
    for (int i = 0; i < 6; ++i) {
        triangle.values[i] = static_cast<int32_t>(getU32(r + 4 * i));
    }
    triangle.flag = static_cast<int32_t>(getU32(r + 24));
    return true;
}

void TinSurface::EndReadTriangles()
{
    m_readers[TriangleKind].reset();
}

bool TinSurface::Create(const std::wstring& name)
{
    m_writing = false;
    m_writeFailed = false;
    fdo::Table* table = m_db ? m_db->GetTable(Schema::TinStorage()) : nullptr;
    if (!table) {
        return false;
    }
    const fdo::Expression filter = surfaceFilter(name, -1);
    // Rows already stored under this name go first, since their chunk numbers would clash with the
    // new ones, which start at 0 again.
    if (table->Delete(&filter) < 0) {
        return false;
    }
    m_name = name;
    for (int k = 0; k < 2; ++k) {
        m_pending[k].clear();
        m_chunks[k] = 0;
        m_counts[k] = 0;
    }
    m_writing = true;
    return true;
}

bool TinSurface::AddPoint(const Point& point)
{
    if (!m_writing) {
        return false;
    }
    std::vector<uint8_t>& out = m_pending[PointKind];
    putDouble(out, point.x);
    putDouble(out, point.y);
    putDouble(out, point.z);
    putU32(out, static_cast<uint32_t>(point.code));
    ++m_counts[PointKind];
    // Below a full chunk the point is just buffered and the result is true. The 16384th record
    // brings the buffer to the limit and the result is then that of the flush.
    return out.size() < kChunkRecords * kRecordSize || flush(PointKind);
}

bool TinSurface::AddTriangle(const Triangle& triangle)
{
    if (!m_writing) {
        return false;
    }
    std::vector<uint8_t>& out = m_pending[TriangleKind];
    for (int32_t v : triangle.values) {
        putU32(out, static_cast<uint32_t>(v));
    }
    putU32(out, static_cast<uint32_t>(triangle.flag));
    ++m_counts[TriangleKind];
    return out.size() < kChunkRecords * kRecordSize || flush(TriangleKind);
}

bool TinSurface::flush(int kind)
{
    DbObject storage(m_db, Schema::TinStorage());
    // Counted before the buffer is moved into the inserted value below.
    const int64_t records = static_cast<int64_t>(m_pending[kind].size() / kRecordSize);
    const int64_t id = storage.Insert({{kSurface, fdo::Value(m_name)},
                                       {kKind, fdo::Value(kind)},
                                       {kChunk, fdo::Value(m_chunks[kind])},
                                       {kCount, fdo::Value(records)},
                                       {kData, fdo::Value(std::move(m_pending[kind]))}});
    // A moved-from vector has unspecified contents; clearing it makes it ready for the next chunk.
    m_pending[kind].clear();
    ++m_chunks[kind];
    if (id < 0) {
        // Remembered until the next Create, so Finish reports a failed chunk even if the caller
        // ignored the result of an Add call.
        m_writeFailed = true;
    }
    return id >= 0;
}

bool TinSurface::Finish()
{
    if (!m_writing) {
        return false;
    }
    for (int k = 0; k < 2; ++k) {
        // The surface exists once a chunk of points is there, even an empty one.
        if (!m_pending[k].empty() || (k == PointKind && m_chunks[k] == 0)) {
            // The result can be dropped here because flush records a failure in m_writeFailed.
            flush(k);
        }
    }
    m_writing = false;
    return !m_writeFailed;
}

} // namespace qmx
