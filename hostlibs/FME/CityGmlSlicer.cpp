/*
 * Cuts a CityGML file into small complete documents, so that a large model can be parsed a batch
 * of members at a time. open() checks the encoding, the root element and its namespace and passes
 * over what stands before the first member; next() then wraps the following members in a copy of
 * the root's tags. Both read through m_buffer, a window on the file that grows at its end on
 * demand, with m_pos at the first byte not yet used. Offsets into the window hold until compact()
 * drops its front. A fault in the markup goes through fail(), which ends the slicing, so a later
 * next() returns nothing.
 */
#include "FME/CityGmlSlicer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace fme {

namespace {
// Bytes read at a time; the buffer drops what was handed out once this much lies behind. Small
// enough to stay in the heap: a buffer of 1 MB chunks grew by fresh mappings, each zeroed and
// copied into, 700 of a conversion's 6,900 page faults at 1,000 buildings (a member longer than
// a chunk still grows it).
const qint64 kSliceChunk = qint64(1) << 16;
const size_t npos = std::string::npos;

// The four white space characters of XML, independent of the locale, unlike std::isspace.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Members of the model that are city objects, by their local name.
bool isMemberName(const std::string& name)
{
    // The prefix is up to the file, so only the part after the last colon counts:
    // 'core:cityObjectMember' and 'cityObjectMember' are both members.
    const size_t colon = name.rfind(':');
    const std::string local = colon == npos ? name : name.substr(colon + 1);
    return local == "cityObjectMember" || local == "featureMember" || local == "featureMembers";
}

// Hops from one newline to the next with memchr, which returns null once none is left: "a\nb\nc"
// gives 2. A caller that wants a line number adds 1.
size_t countLines(const char* text, size_t size)
{
    size_t lines = 0;
    for (const char* end = text + size;
         (text = static_cast<const char*>(std::memchr(text, '\n', end - text))); ++text) {
        ++lines;
    }
    return lines;
}

// Writes one code point as one to four bytes: the lead byte tells the length, each further byte
// carries six bits. 0xE9 becomes C3 A9, 0x20AC becomes E2 82 AC. It checks no range; decodeText()
// rejects surrogates and codes above 0x10FFFF beforehand.
void appendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Appends text with its references resolved; false with the fault's offset and reason.
bool decodeText(const char* data, size_t size, std::string& text, size_t& bad, std::string& reason)
{
    // A view with a fixed size keeps the searches inside the range; data points into a larger
    // buffer, and the text goes on after it.
    const std::string_view in(data, size);
    for (size_t pos = 0; pos < size;) {
        const size_t amp = in.find('&', pos);
        if (amp == npos) {
            text.append(data + pos, size - pos);
            break;
        }
        text.append(data + pos, amp - pos);
        const size_t semi = in.find(';', amp);
        // Set before the checks, so each failure below reports the '&' that starts the reference.
        // The offset counts from data, not from the start of the buffer.
        bad = amp;
        if (semi == npos) {
            reason = "an '&' starts no reference";
            return false;
        }
        const std::string name(in.substr(amp + 1, semi - amp - 1));
        static const std::pair<const char*, char> predefined[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}};
        const auto known = std::find_if(std::begin(predefined), std::end(predefined),
                                        [&name](const auto& p) { return name == p.first; });
        if (known != std::end(predefined)) {
            text += known->second;
        } else if (name.size() > 1 && name[0] == '#') {
            // XML allows only a small x here. '&#x41;' is read as hexadecimal 41 and gives 'A';
            // '&#X41;' goes to base 10, stops at the X and is refused.
            const bool hex = name[1] == 'x';
            const char* digits = name.c_str() + (hex ? 2 : 1);
            char* stop = nullptr;
            const unsigned long code = std::strtoul(digits, &stop, hex ? 16 : 10);
            // Refuses a reference without digits, one with characters left over, and codes that
            // are no character. A number too large for strtoul comes back as its maximum and so
            // fails the upper limit as well.
            if (*digits == '\0' || *stop != '\0' || code == 0 || code > 0x10FFFF ||
                (code >= 0xD800 && code <= 0xDFFF)) {
                reason = "the reference '&" + name + ";' names no character";
                return false;
            }
            appendUtf8(text, code);
        } else {
            reason = "the entity '" + name + "' is not declared";
            return false;
        }
        pos = semi + 1;
    }
    return true;
}

// The value of attribute name in the tag text (its quotes' content, undecoded); false when
// the tag has none.
bool attributeIn(const std::string& tag, const std::string& name, std::string& value)
{
    // A hit counts only with white space before it and '=' after it. A search for 'xmlns' thus
    // passes over 'xmlns:gml=', where a colon follows, and 'srsName' does not match inside
    // 'gml:srsName'. Value is left as it was unless the result is true.
    size_t at = tag.find(name);
    for (; at != npos; at = tag.find(name, at + 1)) {
        if (at == 0 || !isSpace(tag[at - 1])) {
            continue;
        }
        size_t i = at + name.size();
        while (i < tag.size() && isSpace(tag[i])) {
            ++i;
        }
        if (i >= tag.size() || tag[i] != '=') {
            continue;
        }
        ++i;
        while (i < tag.size() && isSpace(tag[i])) {
            ++i;
        }
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) {
            continue;
        }
        const size_t close = tag.find(tag[i], i + 1);
        if (close == npos) {
            return false;
        }
        value = tag.substr(i + 1, close - i - 1);
        return true;
    }
    return false;
}
} // namespace

// Only stores the path; the file is opened in open(), which has to succeed before next() is
// called.
CityGmlSlicer::CityGmlSlicer(const std::wstring& path) : m_file(QString::fromStdWString(path)) {}

// Appends the next bytes of the file to the buffer; false once nothing more comes, and m_atEnd
// keeps it so. The buffer may move in memory, so callers hold offsets across this call, not
// pointers.
bool CityGmlSlicer::more()
{
    if (m_atEnd) {
        return false;
    }
    // No more room than the file has left: small files are read without a chunk's zeroing.
    const size_t want = static_cast<size_t>(std::clamp<qint64>(m_file.bytesAvailable(), 1, kSliceChunk));
    const size_t size = m_buffer.size();
    m_buffer.resize(size + want);
    // At least one byte is asked for even when none is reported available, so the read itself
    // decides whether the end is reached. It returns -1 on an error, hence the max() before the
    // buffer is cut back to what arrived.
    const qint64 n = m_file.read(&m_buffer[size], static_cast<qint64>(want));
    m_buffer.resize(size + static_cast<size_t>(std::max<qint64>(n, 0)));
    if (n <= 0) {
        m_atEnd = true;
        return false;
    }
    return true;
}

// Size is a length of the whole buffer, not a count from m_pos. On false the bytes that did arrive
// stay, so callers that only compare a prefix afterwards can ignore the result: a text cut short
// does not match.
bool CityGmlSlicer::has(size_t size)
{
    while (m_buffer.size() < size) {
        if (!more()) {
            return false;
        }
    }
    return true;
}

// Searches from an offset and reads on until the text turns up; npos means the file holds none,
// and by then the rest of it is in the buffer. Offsets taken earlier stay valid, since reading
// only appends.
size_t CityGmlSlicer::find(size_t from, const char* text, size_t size)
{
    for (;;) {
        if (m_buffer.size() >= from + size) {
            // One character (most searches) straight through memchr: the string's search
            // compares each hit again through a call of its own.
            size_t at = npos;
            if (size == 1) {
                const void* hit = std::memchr(m_buffer.data() + from, *text, m_buffer.size() - from);
                at = hit ? static_cast<size_t>(static_cast<const char*>(hit) - m_buffer.data()) : npos;
            } else {
                at = m_buffer.find(text, from, size);
            }
            if (at != npos) {
                return at;
            }
            // Steps back size - 1 bytes, as the text may straddle two reads. With 100 bytes in the
            // buffer and '-->' sought, the search resumes at 98, so a '--' at the end is still
            // matched with the '>' that comes next.
            from = m_buffer.size() - size + 1;
        }
        if (!more()) {
            return npos;
        }
    }
}

bool CityGmlSlicer::fail(size_t at, const std::string& reason, std::string& error)
{
    const size_t line = m_linesBefore + countLines(m_buffer.data(), std::min(at, m_buffer.size())) + 1;
    error = "The CityGML file is not well formed (line " + std::to_string(line) + "): " + reason;
    m_done = true;
    return false;
}

// Drops the part already handed out, but only once a full chunk lies behind, because erasing moves
// all remaining bytes. Every offset except m_pos is invalid afterwards, so it must not run while
// an element is being read.
void CityGmlSlicer::compact()
{
    if (m_pos < static_cast<size_t>(kSliceChunk)) {
        return;
    }
    // Counted before the erase, or later faults would be reported on too low a line.
    m_linesBefore += countLines(m_buffer.data(), m_pos);
    m_buffer.erase(0, m_pos);
    m_pos = 0;
}

// Reads the start tag whose '<' is at the given offset. On success end lies just past its '>', and
// the name is the nameSize bytes after the '<'. m_pos does not move, so the same tag can be read
// again.
bool CityGmlSlicer::startTag(size_t at, size_t& end, size_t& nameSize, bool& empty, std::string& error)
{
    size_t i = at + 1;
    for (;; ++i) {
        if (i >= m_buffer.size() && !more()) {
            return fail(i, "the file ends inside a tag", error);
        }
        const char c = m_buffer[i];
        // Compared as unsigned, so the bytes of a non-ASCII UTF-8 name do not pass for control
        // characters and end the name.
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '>') {
            break;
        }
        if (c == '<' || c == '"' || c == '\'' || c == '=' || c == '&') {
            return fail(i, "a tag is broken", error);
        }
    }
    nameSize = i - at - 1;
    if (nameSize == 0) {
        return fail(at, "a '<' starts no tag", error);
    }
    // To the first '>' outside quoted values.
    for (;;) {
        const size_t gt = find(i, ">", 1);
        if (gt == npos) {
            return fail(m_buffer.size(), "the file ends inside a tag", error);
        }
        // Pointers are taken only after find(), which may have moved the buffer. If a quote comes
        // before the '>', that '>' may belong to a value: in a tag such as a b="x>y" the scan
        // jumps past the closing quote and looks for the next '>'.
        const char* from = m_buffer.data() + i;
        const auto* doubleQuote = static_cast<const char*>(std::memchr(from, '"', gt - i));
        const auto* singleQuote = static_cast<const char*>(std::memchr(from, '\'', gt - i));
        const char* quote = !doubleQuote   ? singleQuote
                            : !singleQuote ? doubleQuote
                                           : std::min(doubleQuote, singleQuote);
        const size_t stop = quote ? static_cast<size_t>(quote - m_buffer.data()) : gt;
        if (std::memchr(from, '<', stop - i)) {
            return fail(i, "a tag is broken", error);
        }
        if (!quote) {
            end = gt + 1;
            empty = m_buffer[gt - 1] == '/';
            return true;
        }
        // A copy, because find() may read more and move the buffer while it searches, which would
        // leave quote dangling.
        const char mark = *quote;
        const size_t close = find(stop + 1, &mark, 1);
        if (close == npos) {
            return fail(m_buffer.size(), "the file ends inside a tag", error);
        }
        i = close + 1;
    }
}

// Tells element tags from other markup. True with end equal to at means an element's start or end
// tag; true with a larger end means a comment, CDATA section or instruction that stops there;
// false means a fault. Callers rely on that comparison.
bool CityGmlSlicer::otherMarkup(size_t at, size_t& end, std::string& error)
{
    end = at;
    if (!has(at + 2)) {
        return fail(at, "the file ends inside a tag", error);
    }
    const char kind = m_buffer[at + 1];
    if (kind != '?' && kind != '!') {
        return true;
    }
    const char* close = "?>";
    // The closing mark is sought after the opening one, so the two cannot share characters: in
    // '<?>' the question mark does not also serve as the start of '?>'.
    size_t open = 2;
    if (kind == '!') {
        has(at + 9);
        if (m_buffer.compare(at, 4, "<!--") == 0) {
            close = "-->";
            open = 4;
        } else if (m_buffer.compare(at, 9, "<![CDATA[") == 0) {
            close = "]]>";
            open = 9;
        } else {
            return fail(at, "a declaration inside the document", error);
        }
    }
    const size_t found = find(at + open, close, std::strlen(close));
    if (found == npos) {
        return fail(m_buffer.size(), "the file ends inside a comment, CDATA section or instruction", error);
    }
    end = found + std::strlen(close);
    return true;
}

// Appends the decoded range to text. The range must already be in the buffer, and the fault's
// offset is shifted by from to make it an offset of the buffer for fail().
bool CityGmlSlicer::decode(size_t from, size_t to, std::string& text, std::string& error)
{
    size_t bad = 0;
    std::string reason;
    if (!decodeText(m_buffer.data() + from, to - from, text, bad, reason)) {
        return fail(from + bad, reason, error);
    }
    return true;
}

// Joins the content between two element tags into one text: references resolved, CDATA taken
// literally, comments and instructions left out. 'a', a comment, 'b' and a CDATA section holding
// '<c>' give 'ab<c>'.
bool CityGmlSlicer::contentText(size_t from, size_t to, std::string& text, std::string& error)
{
    for (size_t pos = from; pos < to;) {
        size_t lt = m_buffer.find('<', pos);
        if (lt == npos || lt > to) {
            lt = to;
        }
        if (!decode(pos, lt, text, error)) {
            return false;
        }
        if (lt == to) {
            break;
        }
        size_t end = lt;
        if (!otherMarkup(lt, end, error)) {
            return false;
        }
        if (m_buffer.compare(lt, 9, "<![CDATA[") == 0) {
            // Cuts off the 9 characters that open the section and the 3 that close it: a section
            // of 14 characters holds 2.
            text.append(m_buffer, lt + 9, end - 3 - (lt + 9));
        }
        pos = end;
    }
    return true;
}

void CityGmlSlicer::noteSrsName(size_t from, size_t to)
{
    // A cheap test on the raw bytes first; most tags have no such attribute, and the code below
    // copies the tag.
    if (!memmem(m_buffer.data() + from, to - from, "srsName", 7)) {
        return;
    }
    std::string value, decoded, reason;
    size_t bad = 0;
    // A broken reference leaves the name unset; the parser names the fault.
    if (attributeIn(m_buffer.substr(from, to - from), "srsName", value) &&
        decodeText(value.data(), value.size(), decoded, bad, reason)) {
        m_srsName = decoded;
    }
}

// Reads the whole element at m_pos, checks that its tags nest and moves m_pos past it; with out
// null it is checked and skipped. On a fault m_pos stays put and out may hold part of the element.
// At the top of the loop, at is on the '<' of an element's tag.
bool CityGmlSlicer::element(std::string* out, std::string& error)
{
    // Everything from copied up to at is still to be written. Markup and plain text gather there
    // and go out in one append, until a text has to be rewritten.
    size_t copied = m_pos, at = m_pos;
    m_open.clear();
    for (;;) {
        if (!has(at + 2)) {
            return fail(at, "the file ends inside an element", error);
        }
        if (m_buffer[at + 1] == '/') {
            const size_t gt = find(at + 2, ">", 1);
            if (gt == npos) {
                return fail(m_buffer.size(), "the file ends inside a tag", error);
            }
            size_t nameEnd = gt;
            while (nameEnd > at + 2 && isSpace(m_buffer[nameEnd - 1])) {
                --nameEnd;
            }
            // m_open holds the open names as offset and length in the buffer, without copies; this
            // works because nothing is dropped from the buffer during this method. White space
            // before the '>' of an end tag has been taken off the name.
            if (m_open.empty() || nameEnd - (at + 2) != m_open.back().second ||
                m_buffer.compare(at + 2, m_open.back().second, m_buffer, m_open.back().first,
                                 m_open.back().second) != 0) {
                return fail(at, "an end tag does not match its start tag", error);
            }
            m_open.pop_back();
            at = gt + 1;
        } else {
            size_t end = 0, nameSize = 0;
            bool empty = false;
            if (!startTag(at, end, nameSize, empty, error)) {
                return false;
            }
            // The first name found is kept; once m_srsName is set, further tags are not searched.
            if (m_noteSrs && m_srsName.empty()) {
                noteSrsName(at, end);
            }
            if (!empty) {
                m_open.emplace_back(at + 1, nameSize);
            }
            at = end;
        }
        // The outermost element is closed. An element without content gets here right after its
        // start tag, as it is not put on m_open.
        if (m_open.empty()) {
            break;
        }
        // The content up to the next element tag: plain text stays as it stands; text with
        // references, CDATA sections, comments or instructions becomes one piece.
        size_t lt = find(at, "<", 1);
        bool plain = lt != npos && !std::memchr(m_buffer.data() + at, '&', lt - at);
        for (;;) {
            if (lt == npos) {
                return fail(m_buffer.size(), "the file ends inside an element", error);
            }
            size_t end = lt;
            if (!otherMarkup(lt, end, error)) {
                return false;
            }
            if (end == lt) {
                break;
            }
            // Once a comment, section or instruction is met, the content is rewritten whole, so
            // the text after it needs no search for '&'.
            plain = false;
            lt = find(end, "<", 1);
        }
        if (!plain) {
            // Decoded even when out is null, so a broken reference in a skipped element is still
            // reported.
            std::string text;
            if (!contentText(at, lt, text, error)) {
                return false;
            }
            if (out) {
                // First the untouched stretch up to this text, then the decoded text; moving
                // copied to lt keeps the raw form from being written as well.
                out->append(m_buffer, copied, at - copied);
                AppendText(*out, text.data(), text.size());
                copied = lt;
            }
        }
        at = lt;
    }
    if (out) {
        out->append(m_buffer, copied, at - copied);
    }
    m_pos = at;
    return true;
}

// Moves m_pos to the start tag of the root's next child. True with found false means that the root
// has ended, which also sets m_done; false means a fault. m_rootName must be set before, as the
// root's end tag is checked against it.
bool CityGmlSlicer::toChild(bool& found, std::string& error)
{
    found = false;
    for (;;) {
        const size_t lt = find(m_pos, "<", 1);
        if (lt == npos) {
            return fail(m_buffer.size(), "the file ends before its root element does", error);
        }
        size_t end = lt;
        if (!otherMarkup(lt, end, error)) {
            return false;
        }
        if (end != lt) {
            m_pos = end;
            continue;
        }
        if (m_buffer[lt + 1] != '/') {
            m_pos = lt;
            found = true;
            return true;
        }
        const size_t gt = find(lt + 2, ">", 1);
        size_t nameEnd = gt;
        while (gt != npos && nameEnd > lt + 2 && isSpace(m_buffer[nameEnd - 1])) {
            --nameEnd;
        }
        if (gt == npos || m_buffer.compare(lt + 2, nameEnd - (lt + 2), m_rootName) != 0) {
            return fail(lt, "an end tag does not match its start tag", error);
        }
        // After the root, only comments, processing instructions and white space.
        m_pos = gt + 1;
        for (;;) {
            const size_t next = find(m_pos, "<", 1);
            // If no '<' is left, find() has read the file to its end, so the buffer's size is the
            // end of the document.
            const size_t stop = next == npos ? m_buffer.size() : next;
            const size_t text = m_buffer.find_first_not_of(" \t\r\n", m_pos);
            if (text != npos && text < stop) {
                return fail(text, "text after the root element", error);
            }
            if (next == npos) {
                break;
            }
            if (!otherMarkup(next, end, error)) {
                return false;
            }
            if (end == next) {
                return fail(next, "an element after the root element", error);
            }
            m_pos = end;
        }
        m_done = true;
        return true;
    }
}

// Must be called first. False with m_otherEncoding set leaves error as it was: the file is not
// faulty, only not in an encoding read here. True with m_done set is a model without members.
bool CityGmlSlicer::open(std::string& error)
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        error = "The CityGML file cannot be read: " + m_file.errorString().toStdString();
        return false;
    }
    has(4);
    const auto byte = [this](size_t i) {
        // A byte past the end counts as 1, not 0, since a zero among the first two bytes is taken
        // as a sign of UTF-16 or UTF-32.
        return i < m_buffer.size() ? static_cast<unsigned char>(m_buffer[i]) : 1;
    };
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        m_pos = 3;
    } else if ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0xFF && byte(1) == 0xFE) || byte(0) == 0 ||
               byte(1) == 0) {
        m_otherEncoding = true; // UTF-16 or UTF-32
        return false;
    }
    if (m_buffer.compare(m_pos, 5, "<?xml") == 0) {
        const size_t close = find(m_pos, "?>", 2);
        std::string encoding;
        // Without an encoding the file is read as UTF-8, XML's default; ASCII passes too, being a
        // subset of it.
        if (close != npos && attributeIn(m_buffer.substr(m_pos, close - m_pos), "encoding", encoding)) {
            std::transform(encoding.begin(), encoding.end(), encoding.begin(), [](char c) {
                return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            });
            if (encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" && encoding != "ascii") {
                m_otherEncoding = true;
                return false;
            }
        }
    }
    m_wholeFile = HasModelAppearances(m_file.fileName().toStdWString());

    // The root element, with nothing before it but the declaration, comments and processing
    // instructions: a DTD is refused.
    size_t lt = npos;
    for (;;) {
        lt = find(m_pos, "<", 1);
        const size_t text = m_buffer.find_first_not_of(" \t\r\n", m_pos);
        if (lt == npos || text < lt) {
            return fail(text == npos ? m_buffer.size() : text, "no root element", error);
        }
        // Loads enough to recognise a DTD here, before otherMarkup() would report it as a
        // declaration inside the document.
        has(lt + 9);
        if (m_buffer.compare(lt, 9, "<!DOCTYPE") == 0) {
            error = "The CityGML file declares a document type (DTD) or entities; such files are refused "
                    "(nothing they refer to is read).";
            m_done = true;
            return false;
        }
        size_t end = lt;
        if (!otherMarkup(lt, end, error)) {
            return false;
        }
        if (end == lt) {
            break;
        }
        m_pos = end;
    }
    size_t end = 0, nameSize = 0;
    bool empty = false;
    if (m_buffer[lt + 1] == '/' || !startTag(lt, end, nameSize, empty, error)) {
        return error.empty() ? fail(lt, "no root element", error) : false;
    }
    m_rootName = m_buffer.substr(lt + 1, nameSize);
    const size_t colon = m_rootName.find(':');
    const std::string prefix = colon == npos ? std::string() : m_rootName.substr(0, colon);
    const std::string local = colon == npos ? m_rootName : m_rootName.substr(colon + 1);
    // Kept with all its attributes, since the members use the namespace prefixes declared there
    // and each batch repeats this tag.
    m_rootOpen = m_buffer.substr(lt, end - lt);
    std::string ns;
    // The root's own prefix picks the declaration: 'core:CityModel' needs 'xmlns:core', an
    // unprefixed root 'xmlns'. Without one, ns stays empty and the file is refused. Only the first
    // 30 characters are compared, so a version after them may differ.
    attributeIn(m_rootOpen, prefix.empty() ? "xmlns" : "xmlns:" + prefix, ns);
    if (local != "CityModel" || ns.compare(0, 30, "http://www.opengis.net/citygml") != 0) {
        error = "The file is no CityGML file (its root element is not a CityGML CityModel).";
        m_done = true;
        return false;
    }
    m_rootClose = "</" + m_rootName + ">";
    m_pos = end;
    if (empty) {
        m_done = true; // a model without members
        return true;
    }
    // Up to the first member: the envelope names the coordinate system.
    for (;;) {
        bool found = false;
        if (!toChild(found, error)) {
            return false;
        }
        if (!found) {
            break;
        }
        size_t childEnd = 0, childName = 0;
        bool childEmpty = false;
        if (!startTag(m_pos, childEnd, childName, childEmpty, error)) {
            return false;
        }
        const std::string name = m_buffer.substr(m_pos + 1, childName);
        // m_pos stays on this child, so next() starts with it. When the whole file goes into one
        // batch, even the first child is left for next() to copy.
        if (m_wholeFile || isMemberName(name)) {
            break;
        }
        const size_t colon = name.rfind(':');
        m_noteSrs = name.compare(colon == npos ? 0 : colon + 1, npos, "boundedBy") == 0;
        if (!element(nullptr, error)) {
            return false;
        }
    }
    return true;
}

// True when document holds at least one member. At the end of the file it returns false with error
// empty, on a fault false with error set. With 250 members and batches of 100, calls give 100, 100
// and 50, then false; with 200, the third call finds only the root's end. On false the document is
// not to be used, though it may hold text.
bool CityGmlSlicer::next(size_t maxMembers, std::string& document, size_t& members, std::string& error)
{
    error.clear();
    members = 0;
    document.clear();
    if (m_done) {
        return false;
    }
    // Batches are alike: room for the last one's size spares the copies of a growing text.
    document.reserve(m_lastBatch + m_lastBatch / 8);
    document += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    document += m_rootOpen + "\n";
    while (m_wholeFile || members < maxMembers) {
        bool found = false;
        if (!toChild(found, error)) {
            return false;
        }
        if (!found) {
            break;
        }
        // Done here because m_pos is the only offset in use between two children; those taken
        // below refer to the shortened buffer.
        compact();
        size_t end = 0, nameSize = 0;
        bool empty = false;
        if (!startTag(m_pos, end, nameSize, empty, error)) {
            return false;
        }
        // With m_wholeFile set, every child of the root is copied and maxMembers is ignored.
        // Otherwise other children are checked and dropped, and a featureMembers element counts as
        // one member however many objects it holds.
        const bool member = m_wholeFile || isMemberName(m_buffer.substr(m_pos + 1, nameSize));
        m_noteSrs = member;
        if (!element(member ? &document : nullptr, error)) {
            return false;
        }
        members += member ? 1 : 0;
    }
    document += m_rootClose + "\n";
    m_lastBatch = document.size();
    return members > 0;
}

} // namespace fme
