#pragma once
// The TIN storage of a model exchange file: the points and triangles of terrain surfaces,
// each surface under its name. A surface is stored as chunks of fixed-size little-endian
// records in the table Schema::TinStorage(): points as x, y, z (doubles) and a 32-bit code;
// triangles as six 32-bit values (three corner indexes, 0-based, then three neighbour
// indexes, -1 for none) and a 32-bit flag (0 = visible).
//
// Reading: Init finds a surface, then points and triangles are read in their order (both
// readings may be open at once). Writing: Create starts a surface (replacing one of that
// name), AddPoint and AddTriangle append, Finish writes what is left. Chunks that do not
// add up (a wrong size, a missing chunk) end the reading early: NextPoint or NextTriangle
// then answers false before the count is reached.
//
// The database is not owned and must outlive the object; one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fdo {
class Database;
} // namespace fdo

namespace qmx {

class TinSurface
{
public:
    struct Point
    {
        double x = 0, y = 0, z = 0;
        int32_t code = 0;
    };
    struct Triangle
    {
        int32_t values[6] = {0, 0, 0, -1, -1, -1};
        int32_t flag = 0;
    };

    explicit TinSurface(fdo::Database* db);
    ~TinSurface();
    TinSurface(const TinSurface&) = delete;
    TinSurface& operator=(const TinSurface&) = delete;

    // Finds the stored surface; false when the file holds none of that name.
    bool Init(const std::wstring& name);
    int32_t GetNumPoints() const;
    int32_t GetNumTriangles() const;

    bool BeginReadPoints();
    bool NextPoint(Point& point);
    void EndReadPoints();
    bool BeginReadTriangles();
    bool NextTriangle(Triangle& triangle);
    void EndReadTriangles();

    // Starts writing the surface name; the earlier data of that name is removed. False when
    // the file has no TIN storage.
    bool Create(const std::wstring& name);
    bool AddPoint(const Point& point);
    bool AddTriangle(const Triangle& triangle);
    // Writes the rest; the surface exists afterwards (also when empty). False on a failed write.
    bool Finish();

private:
    struct Reader;
    bool begin(int kind, std::unique_ptr<Reader>& reader);
    bool flush(int kind);

    fdo::Database* m_db;
    std::wstring m_name;
    int32_t m_counts[2] = {0, 0};
    std::unique_ptr<Reader> m_readers[2];
    // Writing: the records not yet written and the number of chunks written, per kind.
    std::vector<uint8_t> m_pending[2];
    int64_t m_chunks[2] = {0, 0};
    bool m_writing = false;
    bool m_writeFailed = false;
};

} // namespace qmx
