/*
 * Builds a citygml::CityModel straight from the text of one small CityGML building document, for
 * the narrow set of elements, attributes and number forms it has rules for. Read starts a Reader,
 * whose recursive methods walk the text once with a single forward cursor and create objects
 * through the library's factory. Whatever falls outside the rules throws Decline, which Read turns
 * into a null result, so a document is taken whole or not at all. After the walk, Read closes the
 * factory, finishes the model and sets its themes. The state shared between calls here is two
 * atomics, the mode and a count of documents read.
 */
#include "FME/CityGmlReader.h"

#include <citygml/citygml.h>
#include <citygml/citygmlfactory.h>
#include <citygml/citymodel.h>
#include <citygml/cityobject.h>
#include <citygml/geometry.h>
#include <citygml/linearring.h>
#include <citygml/material.h>
#include <citygml/materialtargetdefinition.h>
#include <citygml/polygon.h>
#include <citygml/tesselator.h>
#include <citygml/texture.h>
#include <citygml/texturecoordinates.h>
#include <citygml/texturetargetdefinition.h>

#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace fme {

// Named apart: the library's sources are compiled together in batches.
namespace {
namespace own {
using COT = citygml::CityObject::CityObjectsType;
using citygml::AttributeType;

// Held as an int in an atomic, so the mode can be switched while other threads read. Read looks at
// it once, at its start, so a change does not touch a read already running.
std::atomic<int> g_mode{static_cast<int>(CityGmlReader::Mode::On)};
// Counts completed reads only: a declined document never reaches the increment at the end of Read.
std::atomic<size_t> g_batchesRead{0};

// Thrown where the reader has no rule: the batch goes to the library's parser.
struct Decline
{
};

// Being noreturn, it lets callers go on without an else: after a check that declines, the checked
// condition holds.
[[noreturn]] void decline()
{
    throw Decline();
}

// Objects and geometries nest by recursion; a file nested deeper than any city needs is left to
// the library's parser rather than overflowing the stack.
constexpr unsigned kMaxNesting = 256;

// Counts one level of recursion for the lifetime of a local variable. City objects and geometries
// share the same counter, so a geometry inside three nested objects is at level four.
class Nesting
{
public:
    explicit Nesting(unsigned& depth) : m_depth(depth)
    {
        if (++m_depth > kMaxNesting) {
            // The destructor does not run when the constructor throws, so the count is taken back
            // by hand. Level 256 still passes and level 257 declines.
            --m_depth;
            decline();
        }
    }
    ~Nesting() { --m_depth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    unsigned& m_depth;
};

// The four characters XML counts as white space; isspace would add others and depend on the
// locale.
inline bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// ASCII only, so a name with other letters, though legal XML, declines. The colon counts as a name
// character, which keeps the prefix in the name: elements are compared as "bldg:Building", never
// by namespace.
inline bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

inline bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Characters XML allows, in well-formed UTF-8.
bool validText(const char* p, const char* end)
{
    while (p < end) {
        // Eight bytes at a time while they are printable ASCII (coordinate texts are): no byte
        // with its high bit set and none below 0x20.
        while (end - p >= 8) {
            uint64_t word = 0;
            // memcpy reads the eight bytes without asking for alignment.
            std::memcpy(&word, p, sizeof word);
            const uint64_t high = 0x8080808080808080ull;
            // Subtracting 0x20 from each byte sets the high bit of one below it: a line feed gives
            // 0x0A - 0x20 = 0xEA. A borrow can only come from such a byte, which is itself
            // flagged, so printable text is never stopped by mistake. A flagged block is not
            // refused here, only left to the checks by character below.
            if (((word | (word - 0x2020202020202020ull)) & high) != 0) {
                break;
            }
            p += 8;
        }
        if (p == end) {
            break;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                return false;
            }
            // Back to the top of the loop, so after a line feed or tab the blocks of eight resume
            // from the next byte.
            ++p;
            continue;
        }
        int n = 0;
        uint32_t cp = 0;
        // n is the number of continuation bytes and cp starts with the payload bits of the lead
        // byte. Starting at 0xC2 leaves out 0xC0 and 0xC1, which could only encode ASCII in an
        // overlong form.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs n + 1 bytes; one cut off by the end of the text is refused before
        // p[i] could pass the end.
        if (end - p <= n) {
            return false;
        }
        for (int i = 1; i <= n; ++i) {
            const unsigned char d = static_cast<unsigned char>(p[i]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses what the lead byte alone cannot show: overlong forms (E0 80 80 would be 0),
        // surrogates, the two noncharacters XML leaves out, and values above 0x10FFFF.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)) ||
            (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        p += n + 1;
    }
    return true;
}

// A decimal without exponent of at most 15 digits (an optional sign, digits with at most one
// point): its digits as an integer and the power of ten are both exact doubles, so one division
// gives the correctly rounded value, as from_chars does, in a fraction of its time. False for
// any other form (the caller reads it in full).
bool shortDecimal(const char* p, const char* end, double& value)
{
    static const double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) {
        ++p;
    }
    // Fifteen digits and a point are sixteen characters. The limit also keeps the integer below
    // from overflowing, since sixteen digits fit easily in 64 bits.
    if (end - p > 16) {
        return false;
    }
    uint64_t digits = 0;
    const char* point = nullptr;
    for (const char* c = p; c < end; ++c) {
        // The subtraction is unsigned, so characters below '0' wrap to large values and one
        // comparison tests both ends of the range.
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*c)) - '0';
        if (d < 10) {
            digits = digits * 10 + d;
        } else if (*c == '.' && !point) {
            point = c;
        } else {
            return false;
        }
    }
    // Fifteen digits stay below 2^53, the limit up to which a double holds every integer. No
    // digits at all, as in "" or "-.", is no number.
    const ptrdiff_t count = (end - p) - (point ? 1 : 0);
    if (count == 0 || count > 15) {
        return false;
    }
    // The digits after the point choose the power: "-12.50" gives digits 1250 and two places, so
    // 1250 / 100 = 12.5, negated below. The sign is applied last so that "-0.0" keeps its negative
    // zero.
    const double magnitude = static_cast<double>(digits) / powers[point ? end - point - 1 : 0];
    value = negative ? -magnitude : magnitude;
    return true;
}

// A number as the library reads it (a stream in the classic locale), in the plain decimal forms
// only: an optional sign, digits with an optional point, an optional exponent.
template <typename T> T number(const char* p, const char* end)
{
    // The short cut is for double alone. A float taken from the rounded double would be rounded
    // twice, so floats go through from_chars directly.
    if constexpr (std::is_same_v<T, double>) {
        double exact = 0;
        if (shortDecimal(p, end, exact)) {
            return exact;
        }
    }
    const char* q = p;
    if (q < end && (*q == '+' || *q == '-')) {
        ++q;
    }
    // The scan checks the form before any conversion, because from_chars would also accept "inf"
    // and "nan" and would stop quietly at trailing characters. Digits on both sides of the point
    // are counted together, so "5." and ".5" pass and "." declines.
    int digits = 0;
    for (; q < end && *q >= '0' && *q <= '9'; ++q) {
        ++digits;
    }
    if (q < end && *q == '.') {
        for (++q; q < end && *q >= '0' && *q <= '9'; ++q) {
            ++digits;
        }
    }
    if (digits == 0) {
        decline();
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q < end && (*q == '+' || *q == '-')) {
            ++q;
        }
        int exponent = 0;
        for (; q < end && *q >= '0' && *q <= '9'; ++q) {
            ++exponent;
        }
        // An "e" without digits, as in "1e" or "1e+", declines rather than being read as 1.
        if (exponent == 0) {
            decline();
        }
    }
    if (q != end) {
        decline();
    }
    T value = 0;
    // from_chars takes a leading '-' but no '+', so a plus sign is stepped over. The caller must
    // pass at least one character, which numbers does.
    const auto r = std::from_chars(*p == '+' ? p + 1 : p, end, value, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end) {
        decline(); // out of range: the stream would fail
    }
    return value;
}

// The numbers of a text, separated by white space.
template <typename T> void numbers(std::string_view text, std::vector<T>& out)
{
    // The vector is cleared but keeps its capacity, so the Reader's two buffers stop allocating
    // once they have met their longest list. Text of white space alone leaves it empty, and
    // callers check the size.
    out.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
        while (p < end && isSpace(*p)) {
            ++p;
        }
        if (p == end) {
            return;
        }
        const char* start = p;
        // The token runs to the next white space, so "1,2" reaches number as one piece and
        // declines at the comma.
        while (p < end && !isSpace(*p)) {
            ++p;
        }
        out.push_back(number<T>(start, p));
    }
}

// A reference as the library keeps it: without its leading '#'.
std::string reference(std::string_view uri)
{
    if (uri.empty()) {
        decline(); // the library's parser warns about it
    }
    return std::string(uri[0] == '#' ? uri.substr(1) : uri);
}

// Both views point into the document's text, so the string given to the Reader must outlive them.
struct Attribute
{
    std::string_view name;
    std::string_view value;
};

// A start tag as startTag reads it. The same Tag is reused for siblings, so its name, values and
// the pointers find returns hold only until the next child is read into it. Entries at or past
// count are left over from earlier tags and must not be looked at.
struct Tag
{
    std::string_view name;
    // A tag with a ninth attribute declines, the root with its namespaces included.
    Attribute attributes[8];
    int count = 0;
    bool empty = false;
    // idOf counts lines and columns up to this point.
    const char* after = nullptr; // just past the tag

    const std::string_view* find(std::string_view attribute) const
    {
        for (int i = 0; i < count; ++i) {
            if (attributes[i].name == attribute) {
                return &attributes[i].value;
            }
        }
        return nullptr;
    }
    // Declines a tag with an attribute outside the names given.
    void allow(std::initializer_list<std::string_view> names) const
    {
        for (int i = 0; i < count; ++i) {
            bool known = false;
            for (const std::string_view& n : names) {
                known = known || attributes[i].name == n;
            }
            if (!known) {
                decline();
            }
        }
    }
};

// Building is here for the root objects; cityObject refuses it when nested. An object type that is
// missing from the table makes the whole document decline.
const std::pair<std::string_view, COT> kObjectTypes[] = {
    {"bldg:Building", COT::COT_Building},
    {"bldg:BuildingPart", COT::COT_BuildingPart},
    {"bldg:WallSurface", COT::COT_WallSurface},
    {"bldg:RoofSurface", COT::COT_RoofSurface},
    {"bldg:GroundSurface", COT::COT_GroundSurface},
    {"bldg:ClosureSurface", COT::COT_ClosureSurface},
    {"bldg:FloorSurface", COT::COT_FloorSurface},
    {"bldg:InteriorWallSurface", COT::COT_InteriorWallSurface},
    {"bldg:CeilingSurface", COT::COT_CeilingSurface},
    {"bldg:OuterCeilingSurface", COT::COT_OuterCeilingSurface},
    {"bldg:OuterFloorSurface", COT::COT_OuterFloorSurface},
};

// Attributes the library keeps under the element's name in lower case, when they have a text.
const std::pair<std::string_view, AttributeType> kCoreAttributes[] = {
    {"bldg:class", AttributeType::String},
    {"bldg:function", AttributeType::String},
    {"bldg:usage", AttributeType::String},
    {"bldg:roofType", AttributeType::String},
    {"bldg:yearOfConstruction", AttributeType::Date},
    {"bldg:yearOfDemolition", AttributeType::Date},
    {"bldg:measuredHeight", AttributeType::Double},
    {"bldg:storeysAboveGround", AttributeType::Integer},
    {"bldg:storeysBelowGround", AttributeType::Integer},
    {"bldg:storeyHeightsAboveGround", AttributeType::Double},
    {"bldg:storeyHeightsBelowGround", AttributeType::Double},
    {"core:creationDate", AttributeType::Date},
    {"core:terminationDate", AttributeType::Date},
};

// The type comes from the element's name, the attribute's key from its "name" attribute. Other
// generic forms, such as gen:measureAttribute, match no table and decline.
const std::pair<std::string_view, AttributeType> kGenericAttributes[] = {
    {"gen:stringAttribute", AttributeType::String}, {"gen:intAttribute", AttributeType::Integer},
    {"gen:doubleAttribute", AttributeType::Double}, {"gen:dateAttribute", AttributeType::Date},
    {"gen:uriAttribute", AttributeType::Uri},
};

// The number is the level of detail handed down to each geometry nested in the property. Level 0
// properties are not listed and so decline.
const std::pair<std::string_view, unsigned> kGeometryProperties[] = {
    {"bldg:lod1Solid", 1},        {"bldg:lod2Solid", 2},        {"bldg:lod3Solid", 3},
    {"bldg:lod4Solid", 4},        {"bldg:lod1MultiSurface", 1}, {"bldg:lod2MultiSurface", 2},
    {"bldg:lod3MultiSurface", 3}, {"bldg:lod4MultiSurface", 4},
};

// The elements geometry can recurse into. gml:Polygon is left out because it is read by polygon,
// and only within gml:surfaceMember.
bool isGeometry(std::string_view name)
{
    return name == "gml:Solid" || name == "gml:MultiSurface" || name == "gml:CompositeSurface";
}

// Returns a pointer into the static table, null for an unknown name, so that cityObject can test
// and bind the entry in one if.
template <typename T, size_t N>
const T* lookup(const std::pair<std::string_view, T> (&table)[N], std::string_view name)
{
    for (const auto& entry : table) {
        if (entry.first == name) {
            return &entry.second;
        }
    }
    return nullptr;
}

// One pass over one document: m_p only moves forward, and each method leaves it just past the end
// of what it read. An object serves for a single call of model, and after a Decline its position
// means nothing.
class Reader
{
public:
    Reader(const std::string& document, citygml::CityGMLFactory& factory)
        : m_p(document.data()), m_end(document.data() + document.size()), m_counted(document.data()),
          m_lineStart(document.data()), m_factory(factory)
    {
        m_columnAt = m_lineStart;
        // Looked up once for the whole document, so that idOf can take its faster path for text
        // whose lines end in line feeds only.
        m_carriageReturns = std::memchr(document.data(), '\r', document.size()) != nullptr;
    }

    // Reads the root and its members in order. Root attributes are not checked against a list,
    // since the namespace declarations stand there; each member must hold exactly one
    // bldg:Building.
    std::unique_ptr<citygml::CityModel> model()
    {
        // The declaration the batches begin with; another one (an encoding) is the parser's.
        static const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        if (!startsWith(declaration)) {
            decline();
        }
        m_p += sizeof declaration - 1;
        skipSpace();
        Tag root;
        if (m_p == m_end || *m_p != '<') {
            decline();
        }
        startTag(root);
        if (root.name != "core:CityModel") {
            decline();
        }
        // The root's id is made before any child is read, because the counters in idOf cannot go
        // back.
        std::unique_ptr<citygml::CityModel> model(m_factory.createCityModel(idOf(root)));
        if (!root.empty) {
            Tag member;
            while (child(member, root.name)) {
                if (member.name != "core:cityObjectMember" || member.count > 0 || member.empty) {
                    decline();
                }
                Tag object;
                if (!child(object, member.name) || object.name != "bldg:Building") {
                    decline();
                }
                // release hands the finished object to the model; until then the unique_ptr frees
                // it if a nested part declines.
                model->addRootObject(cityObject(object).release());
                // This second call is needed even for a good file: it consumes the member's end
                // tag. If it finds another element instead, the member held two objects.
                if (child(object, member.name)) {
                    decline();
                }
            }
        }
        // Only white space may follow the root; a trailing comment or a second element declines.
        skipSpace();
        if (m_p != m_end) {
            decline();
        }
        return model;
    }

private:
    bool startsWith(const char* text) const
    {
        const size_t n = std::strlen(text);
        return static_cast<size_t>(m_end - m_p) >= n && std::memcmp(m_p, text, n) == 0;
    }

    // Never returns null: a missing text declines here, so callers can use the result at once.
    const char* find(const char* text) const
    {
        const void* at = memmem(m_p, static_cast<size_t>(m_end - m_p), text, std::strlen(text));
        if (!at) {
            decline();
        }
        return static_cast<const char*>(at);
    }

    bool skipSpace()
    {
        const char* start = m_p;
        while (m_p < m_end && isSpace(*m_p)) {
            ++m_p;
        }
        return m_p != start;
    }

    std::string_view name()
    {
        const char* start = m_p;
        if (m_p == m_end || !isNameStart(*m_p)) {
            decline();
        }
        while (m_p < m_end && isNameChar(*m_p)) {
            ++m_p;
        }
        return {start, static_cast<size_t>(m_p - start)};
    }

    // The start tag at m_p ('<'); attribute values must be plain (no references, no line breaks
    // or tabs, which the parser would replace).
    void startTag(Tag& tag)
    {
        // The caller has already seen the '<', so it is stepped over without a check.
        ++m_p;
        tag.name = name();
        tag.count = 0;
        for (;;) {
            // Remembered because XML wants white space before each attribute: a="1"b="2" declines,
            // while a space before '>' or "/>" is optional.
            const bool space = skipSpace();
            if (m_p == m_end) {
                decline();
            }
            if (*m_p == '/') {
                if (m_end - m_p < 2 || m_p[1] != '>') {
                    decline();
                }
                m_p += 2;
                tag.empty = true;
                break;
            }
            if (*m_p == '>') {
                ++m_p;
                tag.empty = false;
                break;
            }
            if (!space || tag.count == static_cast<int>(std::size(tag.attributes))) {
                decline();
            }
            Attribute& a = tag.attributes[tag.count];
            a.name = name();
            skipSpace();
            if (m_p == m_end || *m_p != '=') {
                decline();
            }
            ++m_p;
            skipSpace();
            if (m_p == m_end || (*m_p != '"' && *m_p != '\'')) {
                decline();
            }
            const char quote = *m_p++;
            // The value ends at the quote that opened it, so the other kind of quote and a '>' may
            // stand inside it.
            const char* close =
                static_cast<const char*>(std::memchr(m_p, quote, static_cast<size_t>(m_end - m_p)));
            if (!close) {
                decline();
            }
            for (const char* c = m_p; c < close; ++c) {
                if (*c == '<' || *c == '&' || *c == '\t' || *c == '\n' || *c == '\r') {
                    decline();
                }
            }
            if (!validText(m_p, close)) {
                decline();
            }
            a.value = {m_p, static_cast<size_t>(close - m_p)};
            m_p = close + 1;
            // count has not grown yet, so find compares the name with the earlier attributes only
            // and not with itself.
            if (tag.find(a.name)) {
                decline(); // the same attribute twice
            }
            ++tag.count;
        }
        tag.after = m_p;
    }

    // The next child element of an element with element content; false at the parent's end tag.
    // Text between elements must be white space.
    bool child(Tag& tag, std::string_view parent)
    {
        skipSpace();
        if (m_end - m_p < 2 || *m_p != '<') {
            decline();
        }
        // A false result has consumed the parent's end tag, so child must not be called again for
        // that parent. For the same reason callers test for an empty tag first: <a/> has no end
        // tag to find.
        if (m_p[1] == '/') {
            endTag(parent);
            return false;
        }
        if (!isNameStart(m_p[1])) {
            decline(); // a comment, an instruction, CDATA
        }
        startTag(tag);
        return true;
    }

    // The caller has checked that "</" stands at m_p. The name is compared as a prefix, and the
    // '>' required after it rules out a longer one: "</gml:posList>" does not close gml:pos, as an
    // 'L' stands where '>' should.
    void endTag(std::string_view name)
    {
        m_p += 2;
        if (static_cast<size_t>(m_end - m_p) < name.size() ||
            std::memcmp(m_p, name.data(), name.size()) != 0) {
            decline();
        }
        m_p += name.size();
        skipSpace();
        if (m_p == m_end || *m_p != '>') {
            decline();
        }
        ++m_p;
    }

    // Content without elements: the text the library's parser gets as its last piece (the whole
    // of a plain text or of one CDATA section), line ends normalised. Empty content declines: the
    // parser would then see the text of an earlier element.
    std::string_view text(const Tag& tag, std::string& storage)
    {
        if (tag.empty) {
            decline();
        }
        const char* start = m_p;
        const char* stop = nullptr;
        // The whole content must be the section: text before it stops the other branch at its '<',
        // and anything after "]]>" fails the test for "</" below.
        if (startsWith("<![CDATA[")) {
            start = m_p + 9;
            m_p = start;
            stop = find("]]>");
            m_p = stop + 3;
        } else {
            stop = static_cast<const char*>(std::memchr(m_p, '<', static_cast<size_t>(m_end - m_p)));
            // memmem prepares a search on every call: a text without ']' needs none.
            const size_t size = stop ? static_cast<size_t>(stop - m_p) : 0;
            // A reference would have to be replaced and would split the text, and XML forbids
            // "]]>" in plain text, so both decline.
            if (!stop || std::memchr(m_p, '&', size) ||
                (std::memchr(m_p, ']', size) && memmem(m_p, size, "]]>", 3))) {
                decline();
            }
            m_p = stop;
        }
        // One test for both branches: the content is not empty, an end tag follows at once, so no
        // child element or second section does, and each character is allowed in XML.
        if (stop == start || m_end - m_p < 2 || m_p[0] != '<' || m_p[1] != '/' || !validText(start, stop)) {
            decline();
        }
        endTag(tag.name);
        std::string_view out(start, static_cast<size_t>(stop - start));
        // The usual text has no carriage return and is returned as a view into the document,
        // without a copy.
        if (out.find('\r') == std::string_view::npos) {
            return out;
        }
        storage.clear();
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] == '\r') {
                // A pair and a lone carriage return both become one line feed: "a\r\nb\rc" gives
                // "a\nb\nc". The view returned then points into storage and lasts until the next
                // text read with the same storage.
                storage += '\n';
                if (i + 1 < out.size() && out[i + 1] == '\n') {
                    ++i;
                }
            } else {
                storage += out[i];
            }
        }
        return storage;
    }

    // The element's id, or the one the library's parser makes up for it from where its start
    // tag ends: line and column (in UTF-16 units) of the document.
    std::string idOf(const Tag& tag)
    {
        // An empty gml:id counts as none. Returning early leaves the counters behind, which does
        // no harm: the next made-up id catches up from where they stopped.
        if (const std::string_view* id = tag.find("gml:id"); id && !id->empty()) {
            return std::string(*id);
        }
        // The counters only move forward, so calls must come in document order: an element's id
        // has to be made before those of its children. Called the other way round, tag.after would
        // lie before m_counted and the length here would wrap.
        if (!m_carriageReturns) {
            // Lines end at line feeds only: memchr finds them.
            while (const void* feed =
                       std::memchr(m_counted, '\n', static_cast<size_t>(tag.after - m_counted))) {
                ++m_line;
                m_counted = static_cast<const char*>(feed) + 1;
                m_lineStart = m_counted;
            }
            // With the cursor at the tag's end, the loop below has nothing left to do in this
            // case.
            m_counted = tag.after;
        }
        for (; m_counted < tag.after; ++m_counted) {
            if (*m_counted == '\n') {
                ++m_line;
                m_lineStart = m_counted + 1;
            } else if (*m_counted == '\r') {
                // A lone carriage return and a pair each count as one line, as XML normalises line
                // ends, so the pair's line feed is skipped.
                ++m_line;
                if (m_counted + 1 < tag.after && m_counted[1] == '\n') {
                    ++m_counted;
                }
                m_lineStart = m_counted + 1;
            }
        }
        // Columns are counted on from the last id made on the same line.
        if (m_columnAt < m_lineStart) {
            m_columnAt = m_lineStart;
            m_column = 1;
        }
        for (; m_columnAt < tag.after; ++m_columnAt) {
            const unsigned char b = static_cast<unsigned char>(*m_columnAt);
            // Continuation bytes add nothing, other bytes one, and the lead byte of a four-byte
            // sequence two, since such a character is a surrogate pair in UTF-16.
            m_column += static_cast<size_t>((b & 0xC0) != 0x80) + static_cast<size_t>(b >= 0xF0);
        }
        const size_t column = m_column;
        return "genID__" + std::to_string(m_line) + "_" + std::to_string(column);
    }

    // Reads one object with its attributes, parts, surfaces, geometries and appearances, calling
    // itself for nested objects. The start tag has been read already; on return the end tag is
    // consumed too. Children may come in any order.
    std::unique_ptr<citygml::CityObject> cityObject(const Tag& tag)
    {
        const Nesting nesting(m_depth);
        const COT* type = lookup(kObjectTypes, tag.name);
        if (!type) {
            decline();
        }
        tag.allow({"gml:id"});
        std::unique_ptr<citygml::CityObject> object(m_factory.createCityObject(idOf(tag), *type));
        if (tag.empty) {
            return object;
        }
        Tag c;
        std::string storage;
        while (child(c, tag.name)) {
            if (c.name == "gml:name" || c.name == "gml:description") {
                c.allow({});
                object->setAttribute(std::string(c.name), std::string(text(c, storage)),
                                     AttributeType::String);
            } else if (const AttributeType* attributeType = lookup(kCoreAttributes, c.name)) {
                // The unit and code space are accepted but not kept; just the text goes into the
                // attribute.
                c.allow({"uom", "codeSpace"});
                std::string key(c.name);
                // Only ASCII capitals change, so "bldg:measuredHeight" is stored as
                // "bldg:measuredheight", whatever the locale.
                for (char& ch : key) {
                    ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
                }
                // The text is passed on as written, with its type beside it; it is not checked
                // here to be a number or a date.
                object->setAttribute(key, std::string(text(c, storage)), *attributeType);
            } else if (const AttributeType* genericType = lookup(kGenericAttributes, c.name)) {
                c.allow({"name"});
                const std::string_view* name = c.find("name");
                if (!name || name->empty() || c.empty) {
                    decline();
                }
                // A Tag of its own, because name still points into c while the values are read.
                Tag value;
                while (child(value, c.name)) {
                    if (value.name != "gen:value") {
                        decline();
                    }
                    value.allow({});
                    object->setAttribute(std::string(*name), std::string(text(value, storage)), *genericType);
                }
            } else if (c.name == "bldg:boundedBy" || c.name == "bldg:consistsOfBuildingPart") {
                c.allow({});
                Tag part;
                if (c.empty || !child(part, c.name)) {
                    decline();
                }
                // The property and its content must agree: a part only under
                // bldg:consistsOfBuildingPart, and under bldg:boundedBy neither a part nor a
                // building, which leaves the surfaces of the table.
                const bool isPart = part.name == "bldg:BuildingPart";
                if (isPart != (c.name == "bldg:consistsOfBuildingPart") ||
                    (!isPart && (part.name == "bldg:Building"))) {
                    decline();
                }
                object->addChildCityObject(cityObject(part).release());
                // As for the members of the model, the second call takes the property's end tag
                // and declines a second object.
                if (child(part, c.name)) {
                    decline();
                }
            } else if (const unsigned* lod = lookup(kGeometryProperties, c.name)) {
                c.allow({});
                Tag g;
                if (c.empty || !child(g, c.name)) {
                    decline();
                }
                // The geometry gets the object's own type, so a polygon under a roof surface is
                // known as roof.
                object->addGeometry(geometry(g, *lod, *type).release());
                if (child(g, c.name)) {
                    decline();
                }
            } else if (c.name == "gml:boundedBy") {
                envelope(c);
            } else if (c.name == "app:appearance") {
                c.allow({});
                Tag a;
                if (c.empty || !child(a, c.name) || a.name != "app:Appearance") {
                    decline();
                }
                appearance(a);
                if (child(a, c.name)) {
                    decline();
                }
            } else {
                decline();
            }
        }
        return object;
    }

    // A local appearance of parameterised textures: the textures with their targets and
    // coordinates, in the theme named; the library's factory ties them to the polygons.
    void appearance(const Tag& tag)
    {
        tag.allow({"gml:id"});
        if (tag.empty) {
            decline();
        }
        idOf(tag);
        std::string theme, storage;
        bool themed = false;
        // Textures and materials are gathered first because app:theme may stand after them; the
        // theme is applied once the element is complete.
        std::vector<std::shared_ptr<citygml::Appearance>> textures;
        Tag c, data;
        while (child(c, tag.name)) {
            c.allow({});
            // A second app:theme fails this test, matches no other branch and declines.
            if (c.name == "app:theme" && !themed) {
                theme = std::string(text(c, storage));
                themed = true;
            } else if (c.name == "app:surfaceDataMember") {
                if (c.empty || !child(data, c.name)) {
                    decline();
                }
                if (data.name == "app:ParameterizedTexture") {
                    textures.push_back(texture(data));
                } else if (data.name == "app:X3DMaterial") {
                    textures.push_back(material(data));
                } else {
                    decline();
                }
                if (child(data, c.name)) {
                    decline();
                }
            } else {
                decline();
            }
        }
        if (textures.empty()) {
            decline(); // the library's parser reports it
        }
        for (const auto& t : textures) {
            t->addToTheme(theme);
        }
    }

    // Reads one image with its targets. The ids of the texture, each target and each coordinate
    // list are made in document order, as idOf needs.
    std::shared_ptr<citygml::Texture> texture(const Tag& tag)
    {
        tag.allow({"gml:id"});
        std::shared_ptr<citygml::Texture> texture = m_factory.createTexture(idOf(tag));
        if (tag.empty) {
            decline();
        }
        std::string storage;
        Tag c, list, coordinates;
        while (child(c, tag.name)) {
            if (c.name == "app:imageURI") {
                c.allow({});
                texture->setUrl(std::string(text(c, storage)));
                continue;
            }
            if (c.name != "app:target" || c.empty) {
                decline();
            }
            c.allow({"uri", "gml:id"});
            // The pointer leads into c, which stays untouched while the nested lists are read into
            // tags of their own.
            const std::string_view* uri = c.find("uri");
            if (!uri) {
                decline();
            }
            const auto target = m_factory.createTextureTargetDefinition(reference(*uri), texture, idOf(c));
            while (child(list, c.name)) {
                if (list.name != "app:TexCoordList" || list.empty) {
                    decline();
                }
                list.allow({});
                while (child(coordinates, list.name)) {
                    const std::string_view* ring = coordinates.find("ring");
                    if (coordinates.name != "app:textureCoordinates" || !ring) {
                        decline();
                    }
                    coordinates.allow({"ring", "gml:id"});
                    // The ring is named by its id without the '#', the form in which linearRing
                    // passes ids on.
                    auto texCoords =
                        std::make_shared<citygml::TextureCoordinates>(idOf(coordinates), reference(*ring));
                    numbers(text(coordinates, storage), m_floats);
                    // The values are pairs: "0 0 1 0 1 1" makes three coordinates, while five
                    // numbers decline.
                    if (m_floats.size() % 2 != 0) {
                        decline();
                    }
                    std::vector<TVec2f> uv;
                    uv.reserve(m_floats.size() / 2);
                    for (size_t i = 0; i < m_floats.size(); i += 2) {
                        uv.emplace_back(m_floats[i], m_floats[i + 1]);
                    }
                    texCoords->setCoords(std::move(uv));
                    target->addTexCoordinates(texCoords);
                }
            }
        }
        return texture;
    }

    // Exactly count numbers of a text.
    void floatsOf(const Tag& tag, size_t count, std::string& storage)
    {
        // The result stays in m_floats, where the next list of floats overwrites it, so callers
        // use it at once.
        numbers(text(tag, storage), m_floats);
        if (m_floats.size() != count) {
            decline();
        }
    }

    std::shared_ptr<citygml::Material> material(const Tag& tag)
    {
        tag.allow({"gml:id"});
        std::shared_ptr<citygml::Material> material = m_factory.createMaterial(idOf(tag));
        if (tag.empty) {
            decline();
        }
        std::string storage;
        Tag c;
        while (child(c, tag.name)) {
            // A material names its target in the element's text, where a texture does so in the
            // uri attribute.
            if (c.name == "app:target") {
                c.allow({"gml:id"});
                const std::string id = idOf(c);
                m_factory.createMaterialTargetDefinition(reference(text(c, storage)), material, id);
                continue;
            }
            // Comes after the target branch, since app:target alone may carry an id here; the
            // colours and factors take no attributes.
            c.allow({});
            if (c.name == "app:diffuseColor" || c.name == "app:emissiveColor" ||
                c.name == "app:specularColor") {
                floatsOf(c, 3, storage);
                const TVec3f color(m_floats[0], m_floats[1], m_floats[2]);
                if (c.name == "app:diffuseColor") {
                    material->setDiffuse(color);
                } else if (c.name == "app:emissiveColor") {
                    material->setEmissive(color);
                } else {
                    material->setSpecular(color);
                }
            } else if (c.name == "app:transparency" || c.name == "app:shininess" ||
                       c.name == "app:ambientIntensity") {
                floatsOf(c, 1, storage);
                if (c.name == "app:transparency") {
                    material->setTransparency(m_floats[0]);
                } else if (c.name == "app:shininess") {
                    material->setShininess(m_floats[0]);
                } else {
                    material->setAmbientIntensity(m_floats[0]);
                }
            } else {
                decline();
            }
        }
        return material;
    }

    // An envelope of a city object: checked, not kept (the converter works from the geometry).
    void envelope(const Tag& tag)
    {
        tag.allow({});
        Tag e, corner;
        if (tag.empty || !child(e, tag.name) || e.name != "gml:Envelope" || e.empty) {
            decline();
        }
        e.allow({"srsName", "srsDimension"});
        // A missing srsDimension passes; a stated one must be exactly 3, as points are read in
        // threes.
        if (const std::string_view* d = e.find("srsDimension"); d && *d != "3") {
            decline();
        }
        int corners = 0;
        std::string storage;
        while (child(corner, e.name)) {
            // The count decides which name is due: first the lower corner, then the upper. A third
            // corner named as upper gets past this test and is caught by the count after the loop.
            if (corner.name != (corners == 0 ? "gml:lowerCorner" : "gml:upperCorner")) {
                decline();
            }
            corner.allow({});
            numbers(text(corner, storage), m_numbers);
            if (m_numbers.size() != 3) {
                decline();
            }
            ++corners;
        }
        // With two corners read, child must find the end tag of gml:boundedBy and consume it.
        if (corners != 2 || child(e, tag.name)) {
            decline();
        }
    }

    // Reads a solid, multi-surface or composite surface and calls itself for those nested in it.
    // The level and the parent's type pass down unchanged, while srsName is taken from each
    // element's own tag.
    std::unique_ptr<citygml::Geometry> geometry(const Tag& tag, unsigned lod, COT parentType)
    {
        const Nesting nesting(m_depth);
        if (!isGeometry(tag.name)) {
            decline();
        }
        tag.allow({"gml:id", "srsName", "srsDimension"});
        const std::string_view* srs = tag.find("srsName");
        std::unique_ptr<citygml::Geometry> g(
            m_factory.createGeometry(idOf(tag), parentType, lod, srs ? std::string(*srs) : std::string()));
        if (tag.empty) {
            return g;
        }
        Tag c, inner;
        while (child(c, tag.name)) {
            // No attributes are allowed on the member, so one that refers to a surface elsewhere
            // by xlink:href declines.
            c.allow({});
            if (c.empty || !child(inner, c.name)) {
                decline();
            }
            // These are the shells of a solid; their content must itself be a geometry, so a
            // polygon directly under them declines in the nested call.
            if (c.name == "gml:exterior" || c.name == "gml:interior") {
                g->addGeometry(geometry(inner, lod, parentType).release());
            } else if (c.name == "gml:surfaceMember") {
                if (inner.name == "gml:Polygon") {
                    g->addPolygon(polygon(inner));
                } else {
                    g->addGeometry(geometry(inner, lod, parentType).release());
                }
            } else {
                decline();
            }
            // Each member holds one geometry or polygon; this call also consumes its end tag.
            if (child(inner, c.name)) {
                decline();
            }
        }
        return g;
    }

    std::shared_ptr<citygml::Polygon> polygon(const Tag& tag)
    {
        tag.allow({"gml:id", "srsName", "srsDimension"});
        std::shared_ptr<citygml::Polygon> p = m_factory.createPolygon(idOf(tag));
        if (tag.empty) {
            decline();
        }
        Tag c, ring;
        bool exterior = false;
        while (child(c, tag.name)) {
            c.allow({});
            const bool interior = c.name == "gml:interior";
            // A second exterior ring declines, while there may be many interior ones. child is
            // tested last because it reads on, and must not run for an empty or unknown element.
            if ((!interior && c.name != "gml:exterior") || (!interior && exterior) || c.empty ||
                !child(ring, c.name)) {
                decline();
            }
            exterior = exterior || !interior;
            p->addRing(linearRing(ring, interior).release());
            if (child(ring, c.name)) {
                decline();
            }
        }
        // A polygon of holes alone has no outline.
        if (!exterior) {
            decline();
        }
        return p;
    }

    // Collects the positions of one ring, from a gml:posList or from single gml:pos elements. The
    // library's ring takes a flag for exterior, hence the negated interior.
    std::unique_ptr<citygml::LinearRing> linearRing(const Tag& tag, bool interior)
    {
        if (tag.name != "gml:LinearRing" || tag.empty) {
            decline();
        }
        tag.allow({"gml:id"});
        auto ring = std::make_unique<citygml::LinearRing>(idOf(tag), !interior);
        Tag c;
        std::string storage;
        while (child(c, tag.name)) {
            const bool list = c.name == "gml:posList";
            if (!list && c.name != "gml:pos") {
                decline();
            }
            if (list) {
                c.allow({"srsDimension", "count"});
            } else {
                c.allow({"srsDimension"});
            }
            if (const std::string_view* d = c.find("srsDimension"); d && *d != "3") {
                decline();
            }
            numbers(text(c, storage), m_numbers);
            // A list needs whole points and a gml:pos exactly one, so front() below has an
            // element. A list of white space alone gives no numbers, passes here and is caught by
            // the count of vertices.
            if (m_numbers.size() % 3 != 0 || (!list && m_numbers.size() != 3)) {
                decline();
            }
            std::vector<TVec3d> vertices;
            vertices.reserve(m_numbers.size() / 3);
            for (size_t i = 0; i < m_numbers.size(); i += 3) {
                vertices.emplace_back(m_numbers[i], m_numbers[i + 1], m_numbers[i + 2]);
            }
            if (list) {
                ring->setVertices(std::move(vertices));
            } else {
                ring->addVertex(vertices.front());
            }
        }
        // A closed ring repeats its first point, so the smallest one, a triangle, has four
        // positions or 12 numbers.
        if (ring->getVertices().size() < 4) {
            decline(); // the library's parser warns about it
        }
        return ring;
    }

    // The read position, the only one the parsing methods move; idOf has cursors of its own that
    // follow behind it.
    const char* m_p;
    const char* m_end;
    const char* m_counted; // lines are counted up to here
    const char* m_lineStart;
    size_t m_line = 1;
    const char* m_columnAt; // columns are counted up to here on the current line
    size_t m_column = 1;
    bool m_carriageReturns = false; // line ends other than a line feed alone
    citygml::CityGMLFactory& m_factory;
    // The level Nesting counts, for objects and geometries together.
    unsigned m_depth = 0;
    // Working space for the last list of positions or corners read; m_floats does the same for
    // texture coordinates and colours. Values must be copied out before the next list is read.
    std::vector<double> m_numbers;
    std::vector<float> m_floats;
};
} // namespace own
} // namespace

void CityGmlReader::SetMode(Mode mode)
{
    own::g_mode = static_cast<int>(mode);
}

CityGmlReader::Mode CityGmlReader::GetMode()
{
    return static_cast<Mode>(own::g_mode.load());
}

size_t CityGmlReader::BatchesRead()
{
    return own::g_batchesRead;
}

// Null stands for "not read here": the mode is off, the levels are limited or the Reader declined.
// The caller must then give the same document to the library's parser; a null result carries no
// reason.
std::shared_ptr<const citygml::CityModel>
CityGmlReader::Read(const std::string& document, const citygml::ParserParams& params,
                    const std::shared_ptr<citygml::CityGMLLogger>& logger)
{
    // Levels of detail are chosen by the library's parser; the reader takes every level.
    if (GetMode() == Mode::Off || params.minLOD != 0 || params.maxLOD != 4) {
        // Only the full range of levels 0 to 4 is taken; a maxLOD of 2, for example, returns here
        // before any parsing.
        return nullptr;
    }
    // The factory is made anew for each document, so whatever a declined one left in it goes with
    // it.
    citygml::CityGMLFactory factory(logger);
    std::unique_ptr<citygml::CityModel> model;
    try {
        // The model is assigned only when the whole document was read. Just Decline is caught
        // below; other exceptions, such as a failed allocation, go on to the caller.
        model = own::Reader(document, factory).model();
    } catch (const own::Decline&) {
        return nullptr;
    }
    // What the library's parser does at the end of a document.
    factory.closeFactory();
    Tesselator tesselator(logger);
    tesselator.setKeepVertices(params.keepVertices);
    // Needs the complete model and the closed factory. The caller's settings decide on optimising
    // and tesselation here, and on keeping vertices just above.
    model->finish(tesselator, params.optimize, params.tesselate, logger);
    model->setThemes(factory.getAllThemes());
    ++own::g_batchesRead;
    // The shared pointer takes over the finished model as const, so it is not changed through this
    // result.
    return std::shared_ptr<const citygml::CityModel>(model.release());
}

} // namespace fme
