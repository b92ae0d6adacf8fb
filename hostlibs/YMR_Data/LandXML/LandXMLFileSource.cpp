#include "YMR_Data/LandXML/LandXMLFileSource.h"

#include <algorithm>
#include <cstring>

namespace kvo {

namespace {

constexpr size_t kReadBytes = size_t(1) << 20;
// A piece is never held back for longer than this while its end is being looked for (a long
// text, a huge tag): the reader gets it as it is.
constexpr ptrdiff_t kMaxLookahead = 64 * 1024;

bool endsName(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '>' || c == '/';
}

// The end of the next piece outside a list: right after the next list start tag; the bytes
// before an undecided '<' (nullptr when they are none: more bytes are needed); else all.
const char* afterListStart(const char* begin, const char* end)
{
    const auto undecided = [&](const char* at) -> const char* {
        return at > begin ? at : (end - begin > kMaxLookahead ? end : nullptr);
    };
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)))); ++p) {
        const char* n = p + 1;
        const char* local = n;
        for (; n < end && !endsName(*n); ++n) {
            local = *n == ':' ? n + 1 : local;
        }
        if (n == end) {
            return undecided(p);
        }
        const size_t length = size_t(n - local);
        if ((length == 4 && std::memcmp(local, "Pnts", 4) == 0) ||
            (length == 5 && std::memcmp(local, "Faces", 5) == 0)) {
            const auto* close = static_cast<const char*>(std::memchr(n, '>', size_t(end - n)));
            return close ? close + 1 : undecided(p);
        }
    }
    return end;
}

// The end of the next piece in a list: right after the next '>'.
const char* afterTag(const char* begin, const char* end)
{
    const auto* close = static_cast<const char*>(std::memchr(begin, '>', size_t(end - begin)));
    return close ? close + 1 : (end - begin > kMaxLookahead ? end : nullptr);
}

// Adds the line breaks of [begin, end) to taken: "\r\n" is one, as is a lone '\r'.
void countLines(const char* begin, const char* end, LandXMLFileSource::Taken& taken)
{
    if (!std::memchr(begin, '\r', size_t(end - begin))) {
        const char* last = nullptr; // the common case, line feeds alone: memchr finds them fast
        for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))));
             ++p) {
            ++taken.lineBreaks;
            last = p;
        }
        taken.lastLineBytes = last ? end - last - 1 : taken.lastLineBytes + (end - begin);
        return;
    }
    for (const char* p = begin; p < end; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) {
            ++taken.lineBreaks;
            taken.lastLineBytes = 0;
        } else {
            ++taken.lastLineBytes;
        }
    }
}

} // namespace

LandXMLFileSource::LandXMLFileSource(const QString& path) : m_file(path) {}

bool LandXMLFileSource::openFile(QString& error)
{
    if (!m_file.open(QIODevice::ReadOnly) || !open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error = m_file.errorString();
        return false;
    }
    return true;
}

void LandXMLFileSource::setInList(bool inList)
{
    m_inList = inList;
    m_pieceEnd = -1;
}

bool LandXMLFileSource::fill()
{
    if (m_atEnd) {
        return false;
    }
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_buffer.size() - m_end < kReadBytes) {
        m_buffer.resize(m_end + kReadBytes);
    }
    const qint64 n = m_file.read(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
    if (n <= 0) {
        m_atEnd = true;
        return false;
    }
    m_end += size_t(n);
    return true;
}

qint64 LandXMLFileSource::pieceEnd()
{
    for (;;) {
        if (m_begin == m_end && !fill()) {
            return m_position;
        }
        const char* begin = m_buffer.data() + m_begin;
        const char* end = m_buffer.data() + m_end;
        const char* stop = m_inList ? afterTag(begin, end) : afterListStart(begin, end);
        if (stop) {
            return m_position + (stop - begin);
        }
        if (!fill()) {
            return m_position + qint64(m_end - m_begin);
        }
    }
}

qint64 LandXMLFileSource::readData(char* data, qint64 maxSize)
{
    if (m_pieceEnd <= m_position) {
        m_pieceEnd = pieceEnd();
    }
    qint64 n = std::min(maxSize, m_pieceEnd - m_position);
    if (!m_started) {
        // The reader takes a first read of fewer than four bytes for the end of the file.
        while (m_end - m_begin < 4 && fill()) {
        }
        n = std::min(maxSize, std::max<qint64>(n, std::min<qint64>(4, qint64(m_end - m_begin))));
    }
    if (n <= 0) {
        return 0;
    }
    const char* begin = m_buffer.data() + m_begin;
    std::memcpy(data, begin, size_t(n));
    count(begin, begin + n);
    m_begin += size_t(n);
    m_position += n;
    return n;
}

qint64 LandXMLFileSource::writeData(const char*, qint64)
{
    return -1;
}

void LandXMLFileSource::count(const char* begin, const char* end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    if (!m_started) {
        m_started = true;
        if (e - p >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
            m_utf8 = false;
        } else if (e - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
            p += 3;
        }
    }
    if (end - begin >= 2) {
        m_lastTwo[0] = end[-2];
    } else if (end > begin) {
        m_lastTwo[0] = m_lastTwo[1];
    }
    if (end > begin) {
        m_lastTwo[1] = end[-1];
    }
    const bool wasUtf8 = m_utf8;
    for (; p < e && m_utf8; ++p) {
        const unsigned char c = *p;
        if (m_continuation > 0) {
            m_utf8 = c >= m_low && c <= m_high;
            m_low = 0x80, m_high = 0xBF;
            --m_continuation;
            continue;
        }
        if (c < 0x80) {
            m_utf8 = c != 0;
            ++m_chars;
        } else if (c >= 0xC2 && c <= 0xDF) {
            m_continuation = 1;
            ++m_chars;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // No overlong forms, no surrogates.
            m_continuation = 2;
            m_low = c == 0xE0 ? 0xA0 : 0x80;
            m_high = c == 0xED ? 0x9F : 0xBF;
            ++m_chars;
        } else if (c >= 0xF0 && c <= 0xF4) {
            m_continuation = 3;
            m_low = c == 0xF0 ? 0x90 : 0x80;
            m_high = c == 0xF4 ? 0x8F : 0xBF;
            m_chars += 2; // a surrogate pair
        } else {
            m_utf8 = false;
        }
    }
    m_malformed = m_malformed || (wasUtf8 && !m_utf8);
}

LandXMLFileSource::Taken LandXMLFileSource::take(const Scan& scan)
{
    Taken taken;
    for (;;) {
        if (m_begin == m_end) {
            fill();
        }
        const char* begin = m_buffer.data() + m_begin;
        const char* end = m_buffer.data() + m_end;
        bool more = false;
        const char* stop = scan(begin, end, m_atEnd, more);
        countLines(begin, stop, taken);
        taken.bytes += stop - begin;
        m_begin += size_t(stop - begin);
        m_position += stop - begin;
        if (!more || m_atEnd) {
            break;
        }
        fill();
    }
    m_pieceEnd = -1;
    return taken;
}

} // namespace kvo
