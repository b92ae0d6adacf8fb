/*
 * Converts a model between its in-memory form and a little-endian binary layout: magic, version,
 * box, materials with their texture names, then meshes with vertices and indexes. Saving builds
 * the whole byte list through Writer before a file is written, and loading parses a complete byte
 * list through Reader, whose failure flag stays set once raised. The layout is spelled out in
 * toBytes, FromBytes and IsWhole, so a change to it has to be made in all three, together with the
 * minimum item sizes that the two reading functions pass to count.
 */
#include "YMR_Fbx/SffFile.h"

#include "YMR_Core/StringUtils.h"

#include <QFile>
#include <QSaveFile>

#include <cstddef>
#include <cstring>

namespace kvo {

namespace {
const char kMagic[4] = {'S', 'F', 'F', '1'};
// FromBytes and IsWhole accept this number only, so a changed layout needs a new one to keep old
// data from being misread.
const uint32_t kVersion = 1;
// Files larger than this are not read (a model of a few million triangles fits easily).
const qint64 kMaxFileSize = qint64(1) << 31;

bool littleEndian()
{
    // The first byte in memory of the value 1 is 1 when the lowest byte comes first, and 0 when
    // the highest does.
    const uint32_t one = 1;
    return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

class Writer
{
public:
    void bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    }
    void u32(uint32_t v)
    {
        // Shifts work on the value, not on memory, so the result is the same on any processor:
        // 0x01020304 becomes 04 03 02 01.
        const uint8_t little[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                   static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        out.insert(out.end(), little, little + 4);
    }
    // Floats as they lie in memory where that is the file's little-endian order.
    void f32s(const float* f, size_t n)
    {
        if (littleEndian()) {
            bytes(f, n * sizeof(float));
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            f32(f[i]);
        }
    }
    // A mesh's vertices and indexes are most of a file: where memory holds them in the file's
    // order, each list is one copy instead of a copy per value.
    void vertices(const std::vector<SffFile::Vertex>& list)
    {
        // The bulk copies here and in Reader::list need a vertex without padding: 3 + 3 + 2
        // floats, 32 bytes, with the normal at byte 12 and the texture coordinates at byte 24. A
        // field added to Vertex stops the build here.
        static_assert(sizeof(SffFile::Vertex) == 8 * sizeof(float) &&
                          offsetof(SffFile::Vertex, normal) == 12 && offsetof(SffFile::Vertex, uv) == 24,
                      "a vertex lies in memory as in the file");
        if (littleEndian()) {
            bytes(list.data(), list.size() * sizeof(SffFile::Vertex));
            return;
        }
        for (const SffFile::Vertex& v : list) {
            f32s(v.position, 3);
            f32s(v.normal, 3);
            f32s(v.uv, 2);
        }
    }
    void u32s(const std::vector<uint32_t>& list)
    {
        if (littleEndian()) {
            bytes(list.data(), list.size() * sizeof(uint32_t));
            return;
        }
        for (uint32_t i : list) {
            u32(i);
        }
    }
    void f32(float f)
    {
        uint32_t v;
        // Copies the bit pattern, so the exact value survives; a cast would convert the number
        // instead.
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void f64(double d)
    {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        // The low half goes first, which is the order Reader::f64 expects.
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    std::vector<uint8_t> out;
};

// Walks through a byte list that it only refers to, so the list must outlive the reader. After the
// first read that does not fit, take returns null and the number reads give 0, so callers may do
// several reads and test the outcome once afterwards.
class Reader
{
public:
    explicit Reader(const std::vector<uint8_t>& data) : m_data(data) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_data.size(); }
    size_t left() const { return m_data.size() - m_pos; }
    const uint8_t* take(size_t n)
    {
        // Comparing with what is left, rather than adding n to the position, cannot overflow; the
        // position never passes the end, so left() does not wrap either.
        if (!m_ok || left() < n) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* p = m_data.data() + m_pos;
        m_pos += n;
        return p;
    }
    uint32_t u32()
    {
        const uint8_t* p = take(4);
        return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
    }
    float f32()
    {
        const uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    double f64()
    {
        // The low half is read in a statement of its own because the order of two u32() calls
        // within one expression is not fixed.
        const uint64_t lo = u32();
        const uint64_t v = lo | uint64_t(u32()) << 32;
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    // A mesh's vertices or indexes: where memory holds them in the file's order, the list is
    // one copy instead of a read per value (each imported model is read so before it is taken).
    template <class T> void list(std::vector<T>& items)
    {
        // The caller sizes the list beforehand, and its size decides how many bytes are consumed.
        // An empty list skips the copy, as its data pointer may be null.
        if (littleEndian()) {
            if (const uint8_t* p = take(items.size() * sizeof(T)); p && !items.empty()) {
                std::memcpy(items.data(), p, items.size() * sizeof(T));
            }
            return;
        }
        for (T& item : items) {
            read(item);
        }
    }
    // A count of items of at least itemSize bytes each that the rest can hold.
    bool count(uint32_t& n, size_t itemSize)
    {
        n = u32();
        // Checked before the caller allocates, so a damaged count cannot ask for more items than
        // the input could hold. The product is taken in 64 bits: 536870912 vertices of 32 bytes
        // would wrap to 0 in 32 bits and pass.
        if (m_ok && static_cast<uint64_t>(n) * itemSize > left()) {
            m_ok = false;
        }
        return m_ok;
    }

private:
    void read(uint32_t& i) { i = u32(); }
    void read(SffFile::Vertex& v)
    {
        for (float* values : {v.position, v.normal}) {
            for (int i = 0; i < 3; ++i) {
                values[i] = f32();
            }
        }
        v.uv[0] = f32();
        v.uv[1] = f32();
    }

    const std::vector<uint8_t>& m_data;
    size_t m_pos = 0;
    bool m_ok = true;
};
} // namespace

// Covers every stored vertex, including those that no triangle uses; without vertices the box
// stays as constructed.
ymr::BBox3d SffFile::bounds() const
{
    ymr::BBox3d box;
    for (const Mesh& m : meshes) {
        for (const Vertex& v : m.vertices) {
            box.add(ymr::Vec<3, double>{{v.position[0], v.position[1], v.position[2]}});
        }
    }
    return box;
}

size_t SffFile::triangleCount() const
{
    size_t n = 0;
    for (const Mesh& m : meshes) {
        n += m.indices.size() / 3;
    }
    return n;
}

std::vector<uint8_t> SffFile::toBytes() const
{
    Writer w;
    // One allocation: models are written by the thousand.
    size_t size = 4 + 4 + 6 * 8 + 4 + 4;
    for (const Material& m : materials) {
        size += 4 * 4 + 4 + m.texture.size() * 4;
    }
    for (const Mesh& m : meshes) {
        size += 4 + 4 + m.vertices.size() * 8 * 4 + 4 + m.indices.size() * 4;
    }
    // The fixed part is 64 bytes. One material with a 3-character texture name adds 16 + 4 + 12 =
    // 32, and a mesh of 3 vertices and 3 indexes adds 8 + 96 + 4 + 12 = 120, giving 216. Names are
    // only estimated here; the vector still grows if they need more.
    w.out.reserve(size);
    w.bytes(kMagic, 4);
    w.u32(kVersion);
    const ymr::BBox3d box = bounds();
    for (int i = 0; i < 3; ++i) {
        w.f64(box.min[i]);
    }
    for (int i = 0; i < 3; ++i) {
        w.f64(box.max[i]);
    }
    w.u32(static_cast<uint32_t>(materials.size()));
    for (const Material& m : materials) {
        for (float c : m.diffuse) {
            w.f32(c);
        }
        const std::string name = W2U(m.texture);
        w.u32(static_cast<uint32_t>(name.size()));
        w.bytes(name.data(), name.size());
    }
    w.u32(static_cast<uint32_t>(meshes.size()));
    for (const Mesh& m : meshes) {
        w.u32(m.material);
        w.u32(static_cast<uint32_t>(m.vertices.size()));
        w.vertices(m.vertices);
        w.u32(static_cast<uint32_t>(m.indices.size()));
        w.u32s(m.indices);
    }
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // buffer would be copied.
    return std::move(w.out);
}

bool SffFile::FromBytes(const std::vector<uint8_t>& bytes, SffFile& file)
{
    Reader r(bytes);
    const uint8_t* magic = r.take(4);
    if (!magic || std::memcmp(magic, kMagic, 4) != 0 || r.u32() != kVersion) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        r.f64(); // the box: recomputed from the vertices
    }
    // Filled in place of the caller's object, which stays untouched on every failing path.
    SffFile read;
    uint32_t materialCount = 0;
    // A material takes at least 20 bytes: four floats and the length of an empty name.
    if (!r.count(materialCount, 20)) {
        return false;
    }
    read.materials.resize(materialCount);
    for (Material& m : read.materials) {
        for (float& c : m.diffuse) {
            c = r.f32();
        }
        uint32_t size = 0;
        if (!r.count(size, 1)) {
            return false;
        }
        const uint8_t* name = r.take(size);
        m.texture = name ? U2W(reinterpret_cast<const char*>(name), size) : std::wstring();
    }
    uint32_t meshCount = 0;
    // A mesh takes at least 12 bytes: material number, vertex count and index count, with both
    // lists empty.
    if (!r.count(meshCount, 12)) {
        return false;
    }
    read.meshes.resize(meshCount);
    for (Mesh& m : read.meshes) {
        m.material = r.u32();
        uint32_t vertexCount = 0;
        if (!r.count(vertexCount, 32)) {
            return false;
        }
        m.vertices.resize(vertexCount);
        r.list(m.vertices);
        uint32_t indexCount = 0;
        if (!r.count(indexCount, 4)) {
            return false;
        }
        m.indices.resize(indexCount);
        r.list(m.indices);
        // Once this passes, an index can be used on the vertex list without a further check. A
        // mesh without vertices can therefore have no indexes.
        for (const uint32_t i : m.indices) {
            if (i >= vertexCount) {
                return false;
            }
        }
        // Indexes come in whole triangles, and the material must exist: with 2 materials, 0 and 1
        // pass. A file without materials may still hold meshes, provided they name material 0.
        if (indexCount % 3 != 0 ||
            (m.material >= materialCount && !(materialCount == 0 && m.material == 0))) {
            return false;
        }
    }
    // Bytes left over after the last mesh also make the input invalid.
    if (!r.ok() || !r.atEnd()) {
        return false;
    }
    file = std::move(read);
    return true;
}

// Gives the verdict of FromBytes without building the model, so any check added to one belongs in
// the other.
bool SffFile::IsWhole(const std::vector<uint8_t>& bytes)
{
    // The reads of FromBytes in the same order, each list skipped whole where FromBytes copies
    // it: a short input fails at the same step either way.
    Reader r(bytes);
    const uint8_t* magic = r.take(4);
    if (!magic || std::memcmp(magic, kMagic, 4) != 0 || r.u32() != kVersion) {
        return false;
    }
    r.take(6 * 8);
    uint32_t materialCount = 0;
    if (!r.count(materialCount, 20)) {
        return false;
    }
    for (uint32_t m = 0; m < materialCount; ++m) {
        r.take(4 * 4);
        uint32_t size = 0;
        if (!r.count(size, 1)) {
            return false;
        }
        r.take(size);
    }
    uint32_t meshCount = 0;
    if (!r.count(meshCount, 12)) {
        return false;
    }
    for (uint32_t m = 0; m < meshCount; ++m) {
        const uint32_t material = r.u32();
        uint32_t vertexCount = 0;
        if (!r.count(vertexCount, 32)) {
            return false;
        }
        r.take(size_t(vertexCount) * sizeof(Vertex));
        uint32_t indexCount = 0;
        if (!r.count(indexCount, 4)) {
            return false;
        }
        const uint8_t* p = r.take(size_t(indexCount) * 4);
        // Each index is assembled from single bytes, which needs neither alignment nor a
        // particular byte order in memory.
        for (uint32_t k = 0; p && k < indexCount; ++k, p += 4) {
            const uint32_t i =
                uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            if (i >= vertexCount) {
                return false;
            }
        }
        if (indexCount % 3 != 0 || (material >= materialCount && !(materialCount == 0 && material == 0))) {
            return false;
        }
    }
    return r.ok() && r.atEnd();
}

bool SffFile::write(const std::wstring& path) const
{
    QSaveFile out(toQ(path));
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    const std::vector<uint8_t> bytes = toBytes();
    // The result is not tested here because QSaveFile remembers a failed write and commit then
    // returns false. The target is replaced only by a successful commit, so an earlier file of
    // that name survives a failure.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return out.commit();
}

bool SffFile::Read(const std::wstring& path, SffFile& file)
{
    QFile in(toQ(path));
    // The size is tested before readAll brings the whole file into memory; a file of exactly the
    // limit is still read.
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxFileSize) {
        return false;
    }
    const QByteArray data = in.readAll();
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    return FromBytes(bytes, file);
}

} // namespace kvo
