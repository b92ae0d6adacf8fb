#include "YMR_Data/LandXML/LandXMLListScanner.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kvo {

namespace {

// An item longer than this is no plain point or face: the stream reader gets it, so that a
// huge one never has to be held whole.
constexpr size_t kMaxItemBytes = 16 * 1024;

// Byte classes, one table lookup per byte: the scan's loops run over every byte of a large
// file, and a lookup is cheaper than a chain of comparisons (or a call, at low optimisation).
enum : unsigned char
{
    kBlank = 1,     // white space of XML; other control characters are not allowed in a file
    kNameStart = 2, // the ASCII names the scan takes
    kNameChar = 4,
    kNotInToken = 8 // ends a number (white space, '<') or is none of it ('&', control, not ASCII)
};

constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool nameChar = letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
        const bool notInToken = blank || c == '<' || c == '&' || c < 0x20 || c >= 0x80;
        classes[static_cast<size_t>(c)] =
            static_cast<unsigned char>((blank ? kBlank : 0) | (letter ? kNameStart : 0) |
                                       (nameChar ? kNameChar : 0) | (notInToken ? kNotInToken : 0));
    }
    return classes;
}();

unsigned char classOf(char c)
{
    return kClasses[static_cast<unsigned char>(c)];
}

bool isBlank(char c)
{
    return classOf(c) & kBlank;
}

const char* skipBlanks(const char* p, const char* end)
{
    while (p < end && (kClasses[static_cast<unsigned char>(*p)] & kBlank)) {
        ++p;
    }
    return p;
}

bool same(const char* begin, const char* end, const char* text)
{
    const size_t n = std::strlen(text);
    return static_cast<size_t>(end - begin) == n && std::memcmp(begin, text, n) == 0;
}

} // namespace

bool ParseLandXMLNumber(const char* begin, const char* end, double& value)
{
    const ptrdiff_t n = end - begin;
    if (n <= 0 || n >= 64) {
        return false;
    }
    const char* first = *begin == '+' ? begin + 1 : begin;
    const auto r = std::from_chars(first, end, value);
    return r.ec == std::errc() && r.ptr == end;
}

bool ParseLandXMLId(const char* begin, const char* end, uint64_t& id)
{
    if (begin == end || end - begin > 19) {
        return false;
    }
    id = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        id = id * 10 + static_cast<uint64_t>(*p - '0');
    }
    return true;
}

void AddLandXMLFace(LX::Surface& s, const uint64_t* ids, int count, bool hidden,
                    std::vector<uint64_t>& wideCorners)
{
    const auto corner = [&wideCorners](uint64_t id) {
        if (id < LX::Surface::NoPoint) {
            return static_cast<uint32_t>(id);
        }
        wideCorners.push_back(id);
        return LX::Surface::NoPoint;
    };
    for (int k = 0; k + 2 < count; ++k) {
        if (hidden) {
            s.hiddenFaces.push_back(s.faces.size());
        }
        // Evaluated in order, so that wide corners stay in file order.
        const uint32_t a = corner(ids[0]);
        const uint32_t b = corner(ids[k + 1]);
        const uint32_t c = corner(ids[k + 2]);
        s.faces.push_back({a, b, c});
    }
}

LandXMLListScanner::LandXMLListScanner(List list, std::string prefix)
    : m_list(list), m_prefix(std::move(prefix))
{
}

LandXMLListScanner::Item LandXMLListScanner::name(const char*& p, const char* end, bool& prefixed) const
{
    const char local = m_list == List::Points ? 'P' : 'F';
    const char* q = p;
    prefixed = false;
    if (!m_prefix.empty() && static_cast<size_t>(end - q) > m_prefix.size() &&
        std::memcmp(q, m_prefix.data(), m_prefix.size()) == 0 && q[m_prefix.size()] == ':') {
        prefixed = true;
        q += m_prefix.size() + 1;
    }
    if (q >= end || (!prefixed && !m_prefix.empty() && static_cast<size_t>(end - q) <= m_prefix.size())) {
        return Item::NeedMore; // too few bytes to tell a prefix from the name
    }
    if (*q != local) {
        return Item::Unhandled;
    }
    ++q;
    if (q == end) {
        return Item::NeedMore;
    }
    if (!isBlank(*q) && *q != '>' && *q != '/') {
        return Item::Unhandled;
    }
    p = q;
    return Item::Taken;
}

LandXMLListScanner::Item LandXMLListScanner::item(const char*& p, const char* end, LX::Surface& s,
                                                  std::vector<uint64_t>& wideCorners) const
{
    const bool points = m_list == List::Points;
    const char* q = p + 1; // past '<'
    bool prefixed = false;
    if (const Item r = name(q, end, prefixed); r != Item::Taken) {
        return r;
    }

    // Attributes: only plain ASCII names and values; each name once.
    uint64_t id = 0;
    bool hasId = false, hidden = false;
    const char* names[8][2];
    int nameCount = 0;
    for (;;) {
        const char* gap = q;
        q = skipBlanks(q, end);
        if (q == end) {
            return Item::NeedMore;
        }
        if (*q == '>') {
            ++q;
            break;
        }
        if (q == gap || !(classOf(*q) & kNameStart) || nameCount == 8) {
            return Item::Unhandled; // an empty element, a prefixed or odd name, many attributes
        }
        const char* nameBegin = q;
        while (q < end && (kClasses[static_cast<unsigned char>(*q)] & kNameChar)) {
            ++q;
        }
        const char* nameEnd = q;
        q = skipBlanks(q, end);
        if (q == end) {
            return Item::NeedMore;
        }
        if (*q != '=') {
            return Item::Unhandled; // a prefixed or odd name, or no value
        }
        q = skipBlanks(q + 1, end);
        if (q == end) {
            return Item::NeedMore;
        }
        if (*q != '"' && *q != '\'') {
            return Item::Unhandled;
        }
        for (int i = 0; i < nameCount; ++i) {
            if (static_cast<size_t>(names[i][1] - names[i][0]) == static_cast<size_t>(nameEnd - nameBegin) &&
                std::memcmp(names[i][0], nameBegin, static_cast<size_t>(nameEnd - nameBegin)) == 0) {
                return Item::Unhandled; // the stream reader refuses a repeated attribute
            }
        }
        names[nameCount][0] = nameBegin;
        names[nameCount][1] = nameEnd;
        ++nameCount;
        const char quote = *q++;
        const char* valueBegin = q;
        for (; q < end && *q != quote; ++q) {
            const unsigned char c = static_cast<unsigned char>(*q);
            if (c == '<' || c == '&' || c >= 0x80 || (c < 0x20 && !isBlank(*q))) {
                return Item::Unhandled;
            }
        }
        if (q == end) {
            return Item::NeedMore;
        }
        const char* valueEnd = q++;
        if (same(nameBegin, nameEnd, "xmlns")) {
            return Item::Unhandled;
        }
        if (points && same(nameBegin, nameEnd, "id")) {
            // The stream reader trims the value; white space inside it makes no number.
            const char* b = skipBlanks(valueBegin, valueEnd);
            const char* e = valueEnd;
            while (e > b && isBlank(e[-1])) {
                --e;
            }
            if (!ParseLandXMLId(b, e, id)) {
                return Item::Unhandled;
            }
            hasId = true;
        } else if (points && same(nameBegin, nameEnd, "pntRef")) {
            return Item::Unhandled;
        } else if (!points && same(nameBegin, nameEnd, "i")) {
            hidden = same(valueBegin, valueEnd, "1");
        }
    }
    if (points && !hasId) {
        return Item::Unhandled;
    }

    // The text: numbers between white space, then the end tag of the same name.
    double values[3];
    uint64_t ids[4];
    const int most = points ? 3 : 4;
    int count = 0;
    for (;;) {
        q = skipBlanks(q, end);
        if (q == end) {
            return Item::NeedMore;
        }
        if (*q == '<') {
            if (end - q < 2) {
                return Item::NeedMore;
            }
            if (q[1] != '/') {
                return Item::Unhandled;
            }
            q += 2;
            bool endPrefixed = false;
            if (const Item r = name(q, end, endPrefixed); r != Item::Taken) {
                return r;
            }
            q = skipBlanks(q, end);
            if (q == end) {
                return Item::NeedMore;
            }
            if (*q != '>' || endPrefixed != prefixed) {
                return Item::Unhandled;
            }
            ++q;
            break;
        }
        const char* token = q;
        while (q < end && !(kClasses[static_cast<unsigned char>(*q)] & kNotInToken)) {
            ++q;
        }
        if (q == end) {
            return Item::NeedMore;
        }
        if (!isBlank(*q) && *q != '<') {
            return Item::Unhandled; // a reference, a control character or one beyond ASCII
        }
        if (count == most) {
            return Item::Unhandled;
        }
        if (points ? !ParseLandXMLNumber(token, q, values[count]) || !std::isfinite(values[count])
                   : !ParseLandXMLId(token, q, ids[count])) {
            return Item::Unhandled;
        }
        ++count;
    }
    if (count < 3) {
        return Item::Unhandled;
    }
    if (points) {
        s.pointIds.push_back(id);
        s.points.push_back({values[1], values[0], values[2]});
    } else {
        AddLandXMLFace(s, ids, count, hidden, wideCorners);
    }
    p = q;
    return Item::Taken;
}

LandXMLListScanner::Run LandXMLListScanner::scan(const char* begin, const char* end, bool fileEnd,
                                                 size_t limit, LX::Surface& s,
                                                 std::vector<uint64_t>& wideCorners) const
{
    Run run;
    const char* p = begin;
    for (;;) {
        if (run.items == limit) {
            run.stop = Stop::Limit;
            break;
        }
        // White space is taken, bar a carriage return at its end: whether it ends a line
        // depends on what follows it (a line feed, which the next run may hold; a character
        // the stream reader has yet to decode), so the stream reader decides, or it is taken
        // with what follows.
        const char* q = skipBlanks(p, end);
        const char* blanksEnd = q > p && q[-1] == '\r' ? q - 1 : q;
        if (q == end || *q != '<') {
            p = blanksEnd;
            run.stop = q == end ? Stop::NeedMore : Stop::Unhandled;
            break;
        }
        const Item r = item(q, end, s, wideCorners);
        if (r == Item::Taken) {
            p = q;
            ++run.items;
            continue;
        }
        run.stop = r == Item::NeedMore && !fileEnd && static_cast<size_t>(end - q) < kMaxItemBytes
                       ? Stop::NeedMore
                       : Stop::Unhandled;
        p = blanksEnd;
        break;
    }
    run.end = p;
    return run;
}

} // namespace kvo
