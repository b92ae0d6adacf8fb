/*
 * Converts geometries between WKB, WKT and an in-memory list of parts, and runs the box, ring
 * direction and point-in-polygon computations on those parts. A reader walks its input once from
 * front to back, adds a part for each point, line or ring it accepts, and refuses the input as a
 * whole at the first mismatch. The writers go the other way and first sort the parts of
 * multi-geometries into members. The group number stored beside each part ties the rings of a
 * multi-polygon together, so parts of one polygon have to be added one after another, outer ring
 * first.
 */
#include "YMR_Core/GeometryBuffer.h"

#include "YMR_Core/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <limits>
#include <map>

namespace kvo {

namespace {

using Type = GeometryBuffer::Type;
using Point = GeometryBuffer::Point;

// Extended WKB marks dimensions and the SRID in the top bits of the type code, so 0x80000001 is a
// point with Z. ISO WKB adds thousands instead (1001 for the same point); the reader takes both
// forms and the writer gives the ISO one.
constexpr uint32_t kEwkbZ = 0x80000000u;
constexpr uint32_t kEwkbM = 0x40000000u;
constexpr uint32_t kEwkbSrid = 0x20000000u;

bool isMulti(Type t)
{
    return t == Type::MultiPoint || t == Type::MultiLineString || t == Type::MultiPolygon;
}

Type simpleOf(Type t)
{
    switch (t) {
    case Type::MultiPoint:
        return Type::Point;
    case Type::MultiLineString:
        return Type::LineString;
    case Type::MultiPolygon:
        return Type::Polygon;
    default:
        return t;
    }
}

// WKB and WKT codes of the types are 1..6 in enumeration order.
uint32_t typeCode(Type t)
{
    return static_cast<uint32_t>(t) + 1;
}

bool isEmptyPoint(const Point& p)
{
    // A WKB point has no count that could be zero, so an empty point is stored with NaN
    // coordinates. Both must be NaN: a single NaN is a bad point, not an empty one.
    return std::isnan(p.x) && std::isnan(p.y);
}

// Splits the parts of a geometry into its members: the polygons of a multi-polygon (by part
// group), one member per part for other multi-geometries, one member for a simple one.
std::vector<std::vector<const std::vector<Point>*>> members(const GeometryBuffer& g)
{
    // The result points into the parts of g and copies no coordinates, so it is valid while g
    // lives and gets no new parts.
    std::vector<std::vector<const std::vector<Point>*>> out;
    const auto& parts = g.parts();
    const auto& groups = g.partGroups();
    for (size_t i = 0; i < parts.size(); ++i) {
        // A ring is compared with the ring before it, not with all earlier ones: groups 0, 0, 1
        // give two members, but 0, 1, 0 would give three. The test i == 0 comes first because
        // there is no part before the first.
        const bool newMember = g.type() == Type::MultiPolygon ? (i == 0 || groups[i] != groups[i - 1])
                                                              : (isMulti(g.type()) || i == 0);
        if (newMember) {
            out.emplace_back();
        }
        out.back().push_back(&parts[i]);
    }
    return out;
}

// WKB's little-endian numbers are the host's own here: they are copied as they are.
constexpr bool kHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// ---- WKB reading: every count is checked against the bytes left before anything is allocated.

// Made twice: the parse of FromWkb, and one that also notes the type code a header refuses, for
// FaultOfWkb (so that the parse keeps no such notes and is compiled as it would be alone).
template <bool kNotesRefusal> class WkbReader
{
public:
    // The reader keeps a reference, so the byte vector must outlive it. The position moves forward
    // and is not reset: one reader serves one read().
    explicit WkbReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    // After read() refused the bytes: why.
    GeometryBuffer::WkbFault fault() const
    {
        using F = GeometryBuffer::WkbFault;
        // ISO codes: 7 the collection, 8 to 17 curves, surfaces, TIN and triangle.
        return m_refusedTopCode == 7                             ? F::Collection
               : m_refusedTopCode >= 8 && m_refusedTopCode <= 17 ? F::OtherType
               : m_pastTop                                       ? F::Broken
                                                                 : F::NotWkb;
    }

    // Reads the bytes into g; false when they are no geometry it holds.
    bool read(GeometryBuffer& g)
    {
        // Parts are added to g while reading, so after a refusal g may hold the members read so
        // far and has to be thrown away.
        Header h;
        if (!header(h)) {
            return false;
        }
        if constexpr (kNotesRefusal) {
            // From here on a refused header belongs to a member, and the fault is Broken rather
            // than a wrong type or no WKB.
            m_pastTop = true;
        }
        g.setType(h.type, h.z);
        bool ok = false;
        if (isMulti(h.type)) {
            uint32_t count = 0;
            // A member takes at least 9 bytes (header and a count or coordinates).
            ok = u32(h.le, count) && count <= left() / 9;
            for (uint32_t i = 0; ok && i < count; ++i) {
                Header sub;
                // Each member has its own header, with its own byte order and dimension, and must
                // be of the simple type that fits the outer one. Its index becomes the group. An
                // empty member adds no part, so group numbers may have gaps.
                ok = header(sub) && sub.type == simpleOf(h.type) && body(g, sub, static_cast<int>(i));
            }
        } else {
            ok = body(g, h, 0);
        }
        // Bytes left over after the geometry refuse it too; a valid geometry uses up the input
        // exactly.
        return ok && m_pos == m_bytes.size();
    }

private:
    struct Header
    {
        bool le = true;
        Type type = Type::Point;
        bool z = false;
        bool m = false;
    };

    size_t left() const { return m_bytes.size() - m_pos; }

    bool u32(bool le, uint32_t& v)
    {
        if (left() < 4) {
            return false;
        }
        const uint8_t* p = m_bytes.data() + m_pos;
        // The top byte is widened to unsigned before the shift, because as a promoted int a value
        // of 128 or more would be shifted into the sign bit. Example: the bytes 1, 2, 0, 0 are 513
        // in little-endian order.
        v = le ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
               : (p[3] | p[2] << 8 | p[1] << 16 | static_cast<uint32_t>(p[0]) << 24);
        m_pos += 4;
        return true;
    }

    bool f64(bool le, double& v)
    {
        if (left() < 8) {
            return false;
        }
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            // Bytes are taken from the least significant one up in either order: for i = 0 that is
            // byte 0 in little-endian and byte 7 in big-endian input. The result therefore does
            // not depend on the host's byte order for integers.
            const uint64_t b = m_bytes[m_pos + (le ? i : 7 - i)];
            bits |= b << (8 * i);
        }
        std::memcpy(&v, &bits, 8);
        m_pos += 8;
        return true;
    }

    bool header(Header& h)
    {
        // Five bytes are the order mark and the type code. This check covers the u32 call below,
        // whose result is therefore not tested.
        if (left() < 5 || m_bytes[m_pos] > 1) {
            return false;
        }
        h.le = m_bytes[m_pos++] == 1;
        uint32_t code = 0;
        u32(h.le, code);
        h.z = (code & kEwkbZ) != 0;
        h.m = (code & kEwkbM) != 0;
        // The SRID is read and dropped. It must still be stepped over, or the body would start
        // four bytes too early.
        if (code & kEwkbSrid) {
            uint32_t srid = 0;
            if (!u32(h.le, srid)) {
                return false;
            }
        }
        // Clears the flag bits so that the ISO thousands can be split off: 1003 becomes type 3
        // with Z, 2003 type 3 with M, 3003 type 3 with both. A code of 4000 or more stays as it is
        // and fails the range check below.
        code &= 0x0FFFFFFFu;
        if (code >= 1000 && code < 4000) {
            h.z = h.z || code / 1000 == 1 || code / 1000 == 3;
            h.m = h.m || code / 1000 == 2 || code / 1000 == 3;
            code %= 1000;
        }
        if (code < 1 || code > 6) {
            if constexpr (kNotesRefusal) {
                // Noted without its dimension, so a collection gives 7 whether its code was 7 or
                // 1007. For a member the note is 0, which leaves the decision in fault() to
                // m_pastTop.
                m_refusedTopCode = m_pastTop ? 0 : code;
            }
            return false;
        }
        h.type = static_cast<Type>(code - 1);
        return true;
    }

    bool point(const Header& h, Point& p)
    {
        // M is not kept, but its 8 bytes have to be read so that the next value starts at the
        // right place.
        double m = 0;
        if (!f64(h.le, p.x) || !f64(h.le, p.y) || (h.z && !f64(h.le, p.z)) || (h.m && !f64(h.le, m))) {
            return false;
        }
        // Without Z, p.z keeps its default of 0 and passes the finite test. The caller decides
        // whether an empty point is allowed: body() takes it for a point geometry, points()
        // refuses it in a list.
        return isEmptyPoint(p) || (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }

    bool points(const Header& h, std::vector<Point>& out)
    {
        uint32_t count = 0;
        // Bytes per point: 16 for x and y, 8 more for each of Z and M, so 32 with both. Dividing
        // the bytes left by it, rather than multiplying the count, cannot overflow and bounds the
        // resize below.
        const size_t size = 8 * (2 + h.z + h.m);
        if (!u32(h.le, count) || count > left() / size) {
            return false;
        }
        out.resize(count);
        if (h.le && kHostLittleEndian) {
            // The common case, copied straight: the byte-by-byte reads cost most of a parse.
            // A point of a list must be finite (an empty point is NaN, so it is refused too).
            const uint8_t* at = m_bytes.data() + m_pos;
            // Fields are copied one by one because the stride of the input (16, 24 or 32 bytes)
            // need not be the size of a Point. An M value is passed over by the stride alone.
            for (auto& p : out) {
                std::memcpy(&p.x, at, 8);
                std::memcpy(&p.y, at + 8, 8);
                if (h.z) {
                    std::memcpy(&p.z, at + 16, 8);
                }
                at += size;
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                    return false;
                }
            }
            // Moved once for the whole list. The early return above leaves the position behind,
            // which does no harm since a refusal ends the parse.
            m_pos += count * size;
            return true;
        }
        for (auto& p : out) {
            if (!point(h, p) || isEmptyPoint(p)) {
                return false;
            }
        }
        return true;
    }

    bool body(GeometryBuffer& g, const Header& h, int group)
    {
        if (h.type == Type::Point) {
            Point p;
            if (!point(h, p)) {
                return false;
            }
            // An empty point becomes a geometry without parts, which simple() writes back as NaN
            // coordinates.
            if (!isEmptyPoint(p)) {
                g.addPart({p}, group);
            }
            return true;
        }
        if (h.type == Type::LineString) {
            std::vector<Point> line;
            if (!points(h, line)) {
                return false;
            }
            if (!line.empty()) {
                g.addPart(std::move(line), group);
            }
            return true;
        }
        uint32_t rings = 0;
        // Each ring takes at least the 4 bytes of its point count, which bounds the number of
        // rings.
        if (!u32(h.le, rings) || rings > left() / 4) {
            return false;
        }
        for (uint32_t r = 0; r < rings; ++r) {
            std::vector<Point> ring;
            if (!points(h, ring)) {
                return false;
            }
            // An empty ring is kept as an empty part, unlike an empty line: dropping an empty
            // first ring would turn the next one, a hole, into the outer ring.
            g.addPart(std::move(ring), group);
        }
        return true;
    }

    const std::vector<uint8_t>& m_bytes;
    size_t m_pos = 0;
    // Noted only by the reader that notes refusals: the type code (without its dimension) that
    // the outer header named and the reader does not hold, and whether that header was read.
    uint32_t m_refusedTopCode = 0;
    bool m_pastTop = false;
};

// ---- WKB writing (ISO, little-endian).

// Little-endian bytes, appended in one insert (a push per byte cost more than the rest of the
// encoding).
// The WKB writer: a first pass with no buffer counts the bytes, the second writes them into
// a buffer of that size (no growth and no range inserts per value).
struct WkbOut
{
    // Null during the counting pass. Otherwise it points to a buffer of at least the counted size;
    // nothing here checks the space, so both passes must make the same calls with the same data.
    uint8_t* p = nullptr;
    size_t n = 0;

    void bytes(const uint8_t* src, size_t k)
    {
        if (p) {
            std::memcpy(p + n, src, k);
        }
        n += k;
    }
    void u32(uint32_t v)
    {
        uint8_t b[4];
        for (int i = 0; i < 4; ++i) {
            b[i] = static_cast<uint8_t>(v >> (8 * i));
        }
        bytes(b, 4);
    }
    void f64(double v)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) {
            b[i] = static_cast<uint8_t>(bits >> (8 * i));
        }
        bytes(b, 8);
    }
    void header(Type t, bool z)
    {
        const uint8_t order = 1;
        bytes(&order, 1);
        // A 3D polygon gets 3 + 1000 = 1003.
        u32(typeCode(t) + (z ? 1000 : 0));
    }
    void point(const Point& pt, bool z)
    {
        f64(pt.x);
        f64(pt.y);
        if (z) {
            f64(pt.z);
        }
    }
    void points(const std::vector<Point>& pts, bool z)
    {
        u32(static_cast<uint32_t>(pts.size()));
        if (!p) {
            // Counting needs no look at the points: three 2D points add 48 bytes to the 4 of the
            // count above.
            n += pts.size() * (z ? 24 : 16);
            return;
        }
        if (kHostLittleEndian) {
            uint8_t* at = p + n;
            for (const auto& pt : pts) {
                std::memcpy(at, &pt.x, 8);
                std::memcpy(at + 8, &pt.y, 8);
                if (z) {
                    std::memcpy(at + 16, &pt.z, 8);
                }
                at += z ? 24 : 16;
            }
            n = static_cast<size_t>(at - p);
            return;
        }
        for (const auto& pt : pts) {
            point(pt, z);
        }
    }
    // The two overloads let simple() take either the stored parts of a simple geometry or the
    // pointer list of a member, without copying points.
    static const std::vector<Point>& part(const std::vector<Point>* p) { return *p; }
    static const std::vector<Point>& part(const std::vector<Point>& p) { return p; }

    // One simple geometry from its parts (a point, a line, or a polygon's rings), given as the
    // parts themselves or as pointers to them.
    template <typename Parts> void simple(Type t, const Parts& parts, bool z)
    {
        header(t, z);
        if (t == Type::Point) {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            // No parts, or a first part without points, is an empty point and is written as NaN,
            // the form that isEmptyPoint() recognizes.
            point(parts.empty() || part(parts[0]).empty() ? Point{nan, nan, nan} : part(parts[0]).front(), z);
        } else if (t == Type::LineString) {
            if (parts.empty()) {
                u32(0);
            } else {
                points(part(parts[0]), z);
            }
        } else {
            u32(static_cast<uint32_t>(parts.size()));
            for (const auto& ring : parts) {
                points(part(ring), z);
            }
        }
    }
};

// ---- WKT.

class WktReader
{
public:
    // Keeps a reference to the text, which must outlive the reader. One reader parses one text,
    // since the position and the dimension found carry over.
    explicit WktReader(const std::wstring& text) : m_text(text) {}

    std::shared_ptr<GeometryBuffer> read()
    {
        std::wstring word = keyword();
        Type type;
        if (!typeOfWord(word, type)) {
            return {};
        }
        // "POINTZ", "POINT Z", "POINT ZM", "POINTM"...
        std::wstring qualifier = word.substr(typeWordLength(type));
        // Nothing is left of the word when the qualifier is written apart or missing, so the next
        // word is looked at. It is consumed if it is a qualifier and left in place otherwise, as
        // EMPTY is.
        if (qualifier.empty()) {
            qualifier = peekQualifier();
        }
        if (qualifier == L"Z") {
            m_dims = 3;
        } else if (qualifier == L"M") {
            m_dims = 3;
            m_hasM = true;
        } else if (qualifier == L"ZM") {
            m_dims = 4;
        } else if (!qualifier.empty()) {
            return {};
        }
        auto g = std::make_shared<GeometryBuffer>();
        // The dimension is not known yet: without a qualifier the first coordinate decides it. The
        // type is therefore set again at the end.
        g->setType(type, false);
        if (!isEmptyWord() && !geometryBody(*g, type)) {
            return {};
        }
        skipSpace();
        // Text after the geometry is an error, as in "POINT (1 2) x".
        if (m_pos != m_text.size()) {
            return {};
        }
        // Three values count as 3D unless the third is an M; an EMPTY geometry without a qualifier
        // stays 2D.
        g->setType(type, m_dims == 4 || (m_dims == 3 && !m_hasM));
        return g;
    }

private:
    static bool typeOfWord(const std::wstring& w, Type& t)
    {
        static const wchar_t* const names[] = {L"MULTILINESTRING", L"MULTIPOLYGON", L"MULTIPOINT",
                                               L"LINESTRING",      L"POLYGON",      L"POINT"};
        static const Type types[] = {Type::MultiLineString, Type::MultiPolygon, Type::MultiPoint,
                                     Type::LineString,      Type::Polygon,      Type::Point};
        for (int i = 0; i < 6; ++i) {
            const size_t n = std::wcslen(names[i]);
            // Compares just the start of the word, so that a joined qualifier such as the Z of
            // POINTZ is left over for read().
            if (w.compare(0, n, names[i]) == 0) {
                t = types[i];
                return true;
            }
        }
        return false;
    }

    static size_t typeWordLength(Type t)
    {
        // In the order of the Type enumeration, not in that of the names above.
        static const size_t lengths[] = {5, 10, 7, 10, 15, 12};
        return lengths[static_cast<int>(t)];
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && std::iswspace(m_text[m_pos])) {
            ++m_pos;
        }
    }

    std::wstring keyword()
    {
        skipSpace();
        std::wstring w;
        while (m_pos < m_text.size() && std::iswalpha(m_text[m_pos])) {
            w += static_cast<wchar_t>(std::towupper(m_text[m_pos++]));
        }
        return w;
    }

    std::wstring peekQualifier()
    {
        const size_t save = m_pos;
        const std::wstring w = keyword();
        if (w == L"Z" || w == L"M" || w == L"ZM") {
            return w;
        }
        // Puts the word back, so that the caller can try it as something else.
        m_pos = save;
        return {};
    }

    bool isEmptyWord()
    {
        const size_t save = m_pos;
        if (keyword() == L"EMPTY") {
            return true;
        }
        m_pos = save;
        return false;
    }

    bool expect(wchar_t c)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool number(double& v)
    {
        skipSpace();
        std::string digits;
        while (m_pos < m_text.size() && digits.size() < 64) {
            const wchar_t c = m_text[m_pos];
            if (!((c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'+' || c == L'e' ||
                  c == L'E')) {
                break;
            }
            digits += static_cast<char>(c);
            ++m_pos;
        }
        const char* first = digits.c_str();
        // from_chars accepts a leading minus but no leading plus.
        if (*first == '+') {
            ++first;
        }
        const char* last = digits.c_str() + digits.size();
        const auto r = std::from_chars(first, last, v);
        // The whole token must be one number: "1-2" is collected as one token, but the parse stops
        // after the 1 and it is refused. A value too large for a double, such as 1e999, fails by
        // its error code.
        return r.ec == std::errc() && r.ptr == last && first != last && std::isfinite(v);
    }

    bool coordinate(Point& p)
    {
        double values[4] = {0, 0, 0, 0};
        int n = 0;
        while (n < 4 && number(values[n])) {
            ++n;
            skipSpace();
            if (m_pos < m_text.size() && (m_text[m_pos] == L',' || m_text[m_pos] == L')')) {
                break;
            }
        }
        // The first coordinate fixes the number of values when no qualifier did, and all later
        // ones must match it: "(1 2 3, 4 5)" is refused at its second point.
        if (m_dims == 0 && n >= 2) {
            m_dims = n;
        }
        if (n < 2 || n != m_dims) {
            return false;
        }
        // The third value is kept as z unless it is an M: "POINT M (1 2 5)" gives z = 0, and
        // "POINT ZM (1 2 3 4)" gives z = 3 and drops the 4.
        p = {values[0], values[1], m_dims == 4 || (m_dims == 3 && !m_hasM) ? values[2] : 0.0};
        return true;
    }

    bool pointList(std::vector<Point>& pts)
    {
        if (isEmptyWord()) {
            return true;
        }
        if (!expect(L'(')) {
            return false;
        }
        do {
            Point p;
            if (!coordinate(p)) {
                return false;
            }
            pts.push_back(p);
        } while (expect(L','));
        return expect(L')');
    }

    bool simpleBody(GeometryBuffer& g, Type t, int group)
    {
        if (t == Type::Polygon) {
            if (isEmptyWord()) {
                return true;
            }
            if (!expect(L'(')) {
                return false;
            }
            do {
                std::vector<Point> ring;
                if (!pointList(ring)) {
                    return false;
                }
                g.addPart(std::move(ring), group);
            } while (expect(L','));
            return expect(L')');
        }
        std::vector<Point> pts;
        // EMPTY gives a list without points, which is allowed for a point; two points in one are
        // not.
        if (!pointList(pts) || (t == Type::Point && pts.size() > 1)) {
            return false;
        }
        if (!pts.empty()) {
            g.addPart(std::move(pts), group);
        }
        return true;
    }

    bool geometryBody(GeometryBuffer& g, Type t)
    {
        if (!isMulti(t)) {
            return simpleBody(g, t, 0);
        }
        if (!expect(L'(')) {
            return false;
        }
        int group = 0;
        do {
            skipSpace();
            // MULTIPOINT (1 2, 3 4) leaves out the parentheses of each point.
            if (t == Type::MultiPoint && m_pos < m_text.size() && m_text[m_pos] != L'(' &&
                m_text[m_pos] != L'E' && m_text[m_pos] != L'e') {
                Point p;
                if (!coordinate(p)) {
                    return false;
                }
                g.addPart({p}, group);
            } else if (!simpleBody(g, simpleOf(t), group)) {
                return false;
            }
            // Counts empty members too, as the WKB reader does, although they add no part.
            ++group;
        } while (expect(L','));
        return expect(L')');
    }

    const std::wstring& m_text;
    size_t m_pos = 0;
    int m_dims = 0; // coordinates per point, 0 until known
    bool m_hasM = false;
};

void appendNumber(std::wstring& out, double v)
{
    // to_chars without a precision writes the shortest text that reads back as the same double, at
    // most 24 characters, so the buffer suffices. It ignores the locale, so the decimal sign is a
    // point.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// An empty ring of a polygon is "EMPTY": "()" is no WKT.
void appendPoints(std::wstring& out, const std::vector<Point>& pts, bool z)
{
    if (pts.empty()) {
        out += L"EMPTY";
        return;
    }
    out += L'(';
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) {
            out += L", ";
        }
        appendNumber(out, pts[i].x);
        out += L' ';
        appendNumber(out, pts[i].y);
        if (z) {
            out += L' ';
            appendNumber(out, pts[i].z);
        }
    }
    out += L')';
}

void appendSimple(std::wstring& out, Type t, const std::vector<const std::vector<Point>*>& parts, bool z)
{
    if (parts.empty()) {
        out += L"EMPTY";
        return;
    }
    if (t != Type::Polygon) {
        appendPoints(out, *parts[0], z);
        return;
    }
    out += L'(';
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += L", ";
        }
        appendPoints(out, *parts[i], z);
    }
    out += L')';
}

} // namespace

std::shared_ptr<GeometryBuffer> GeometryBuffer::FromBBox(const ymr::BBox2d& box)
{
    auto g = std::make_shared<GeometryBuffer>();
    g->setType(Type::Polygon, false);
    if (!box.isEmpty()) {
        // The first corner is repeated to close the ring. A box from (0, 0) to (2, 1) gives (0,
        // 0), (2, 0), (2, 1), (0, 1), (0, 0). An empty box gives a polygon without parts.
        const double x0 = box.min[0], y0 = box.min[1], x1 = box.max[0], y1 = box.max[1];
        g->addPart({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}});
    }
    return g;
}

std::shared_ptr<GeometryBuffer> GeometryBuffer::FromWkb(const std::vector<uint8_t>& wkb)
{
    auto g = std::make_shared<GeometryBuffer>();
    if (!WkbReader<false>(wkb).read(*g)) {
        return {};
    }
    return g;
}

GeometryBuffer::WkbFault GeometryBuffer::FaultOfWkb(const std::vector<uint8_t>& wkb)
{
    GeometryBuffer g;
    // The same parse as in FromWkb, run into a geometry that is dropped; it costs a second read,
    // so it is meant for input already refused.
    WkbReader<true> reader(wkb);
    return reader.read(g) ? WkbFault::None : reader.fault();
}

std::shared_ptr<GeometryBuffer> GeometryBuffer::FromWkt(const std::wstring& wkt)
{
    return WktReader(wkt).read();
}

void GeometryBuffer::addPart(std::vector<Point> points, int group)
{
    // Both lists grow together, so that part i has its group at the same index. members() relies
    // on this.
    m_parts.push_back(std::move(points));
    m_partGroups.push_back(group);
}

void GeometryBuffer::ReversePart(size_t i)
{
    if (i < m_parts.size()) {
        std::reverse(m_parts[i].begin(), m_parts[i].end());
    }
}

ymr::BBox2d GeometryBuffer::GetBBox2d() const
{
    ymr::BBox2d box;
    for (const auto& part : m_parts) {
        for (const auto& p : part) {
            box.add(ymr::Vec<2, double>{{p.x, p.y}});
        }
    }
    return box;
}

ymr::BBox3d GeometryBuffer::GetBBox3d() const
{
    ymr::BBox3d box;
    for (const auto& part : m_parts) {
        for (const auto& p : part) {
            box.add(ymr::Vec<3, double>{{p.x, p.y, p.z}});
        }
    }
    return box;
}

std::vector<uint8_t> GeometryBuffer::ToWkb() const
{
    // A simple geometry is all its parts: written from them, without the list of members.
    const auto list =
        isMulti(m_type) ? members(*this) : std::vector<std::vector<const std::vector<Point>*>>();
    // Called twice, first to count and then to fill. It must depend on nothing that changes
    // between the calls, or the second pass would not fit the buffer.
    const auto write = [&](WkbOut& out) {
        if (!isMulti(m_type)) {
            out.simple(m_type, m_parts, m_is3d);
            return;
        }
        out.header(m_type, m_is3d);
        out.u32(static_cast<uint32_t>(list.size()));
        for (const auto& member : list) {
            out.simple(simpleOf(m_type), member, m_is3d);
        }
    };
    // For a 2D line of two points the count is 5 for the header, 4 for the number of points and 32
    // for the coordinates, 41 bytes in all.
    WkbOut count;
    write(count);
    std::vector<uint8_t> bytes(count.n);
    WkbOut out;
    out.p = bytes.data();
    write(out);
    return bytes;
}

std::wstring GeometryBuffer::ToWkt() const
{
    static const wchar_t* const names[] = {L"POINT",      L"LINESTRING",      L"POLYGON",
                                           L"MULTIPOINT", L"MULTILINESTRING", L"MULTIPOLYGON"};
    std::wstring out = names[static_cast<int>(m_type)];
    out += m_is3d ? L" Z " : L" ";
    const auto list = members(*this);
    if (!isMulti(m_type)) {
        // Without parts there is no member either, and the empty list makes appendSimple() write
        // EMPTY, as in "POINT Z EMPTY".
        appendSimple(out, m_type, list.empty() ? std::vector<const std::vector<Point>*>() : list[0], m_is3d);
        return out;
    }
    if (list.empty()) {
        return out + L"EMPTY";
    }
    out += L'(';
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
            out += L", ";
        }
        appendSimple(out, simpleOf(m_type), list[i], m_is3d);
    }
    return out + L')';
}

bool GeometryBuffer::operator==(const GeometryBuffer& other) const
{
    // Group numbers are compared as they are, not just the grouping they make: groups 0, 2 differ
    // from 0, 1 although both mean two members.
    if (m_type != other.m_type || m_is3d != other.m_is3d || m_parts.size() != other.m_parts.size() ||
        m_partGroups != other.m_partGroups) {
        return false;
    }
    for (size_t i = 0; i < m_parts.size(); ++i) {
        const auto& a = m_parts[i];
        const auto& b = other.m_parts[i];
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t j = 0; j < a.size(); ++j) {
            // Exact comparison without a tolerance. A difference in z does not count for 2D
            // geometries, whose z is not written out either.
            if (a[j].x != b[j].x || a[j].y != b[j].y || (m_is3d && a[j].z != b[j].z)) {
                return false;
            }
        }
    }
    return true;
}

namespace {

double ringArea(const std::vector<GeometryBuffer::Point>& ring)
{
    // Shoelace formula: the sum is twice the area, positive for a counter-clockwise ring with y
    // pointing up. The corners (0, 0), (2, 0), (2, 1), (0, 1) sum to 4, so the area is 2.
    double a = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        a += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    }
    if (!ring.empty()) {
        // The edge from last to first point closes an open ring; for a ring already closed it adds
        // 0.
        a += ring.back().x * ring.front().y - ring.front().x * ring.back().y;
    }
    return a / 2;
}

// -1 outside, 0 on the ring, 1 inside (crossing number).
int ringSide(const std::vector<GeometryBuffer::Point>& ring, double x, double y)
{
    bool inside = false;
    const size_t n = ring.size();
    // j trails i by one and starts at the last point, so the closing edge is included. An empty
    // ring skips the loop.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const auto& a = ring[i];
        const auto& b = ring[j];
        const double cross = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
        // A zero cross product puts the point on the line through the edge; the range tests then
        // limit it to the edge itself.
        if (cross == 0 && std::min(a.x, b.x) <= x && x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= y &&
            y <= std::max(a.y, b.y)) {
            return 0;
        }
        // Counts edges crossed by a ray towards larger x. One strict comparison at each end counts
        // a shared corner once and leaves out horizontal edges, so the division is never by zero.
        // In a square from 0 to 4, the point (1, 2) crosses the side x = 4 but not x = 0: one
        // crossing, inside.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside ? 1 : -1;
}

} // namespace

void GeometryBuffer::OrientPolygons(bool ccwOuter)
{
    if (!isPolygonal()) {
        return;
    }
    for (size_t i = 0; i < m_parts.size(); ++i) {
        const int group = i < m_partGroups.size() ? m_partGroups[i] : 0;
        const int previous = i > 0 && i - 1 < m_partGroups.size() ? m_partGroups[i - 1] : 0;
        const bool outer = i == 0 || group != previous;
        const double a = ringArea(m_parts[i]);
        // Reverses a ring that runs the wrong way. With ccwOuter true, an outer ring of area -12
        // gives true == true and a hole of area 1 gives false == false; both are reversed.
        if ((a < 0) == (outer == ccwOuter)) {
            std::reverse(m_parts[i].begin(), m_parts[i].end());
        }
    }
}

bool GeometryBuffer::PointInPolygon(double x, double y) const
{
    if (!isPolygonal()) {
        return false;
    }
    // Rings of one polygon share a group; a point is in the polygon when it is inside an odd
    // number of them (outer ring minus holes) or on one of them.
    std::map<int, int> insideCount;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (m_parts[i].size() < 3) {
            continue;
        }
        const int side = ringSide(m_parts[i], x, y);
        if (side == 0) {
            // A point on the border of a hole also ends here, so it belongs to the polygon.
            return true;
        }
        const int group = i < m_partGroups.size() ? m_partGroups[i] : 0;
        insideCount[group] += side > 0;
    }
    for (const auto& [group, count] : insideCount) {
        // Inside the outer ring alone the count is 1; inside a hole as well it is 2, so the point
        // is outside that polygon. Counting per group keeps overlapping polygons from cancelling
        // each other.
        if (count % 2 == 1) {
            return true;
        }
    }
    return false;
}

} // namespace kvo
