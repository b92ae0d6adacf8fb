/*
 * Checks and decodes UTF-8 with a fast path for ASCII. WellFormed alternates between skipping
 * ASCII runs and measuring one multi-byte sequence; Decode does no checking of its own and relies
 * on input that would pass those sequence checks.
 */
#include "service_plugin/Utils/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace kvo {

namespace {

// Bytes up to `size` from `pos` that are ASCII, eight at a time.
int asciiRun(const unsigned char* data, int pos, int size)
{
    while (size - pos >= 8) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, because data + pos need not be aligned
        // for a 64-bit read.
        std::memcpy(&word, data + pos, 8);
        // The mask picks the top bit of all eight bytes; one set bit means a non-ASCII byte is
        // among them, and the loop below then finds its exact position. That loop also handles the
        // last bytes when fewer than eight are left.
        if (word & 0x8080808080808080ull) {
            break;
        }
        pos += 8;
    }
    while (pos < size && data[pos] < 0x80) {
        ++pos;
    }
    return pos;
}

bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed sequence at `pos` (lead byte 0x80 or above), or 0.
int sequenceLength(const unsigned char* data, int pos, int size)
{
    const unsigned char c = data[pos];
    const int left = size - pos;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters;
    // 0x80 to 0xBF are continuation bytes and cannot lead.
    if (c >= 0xC2 && c <= 0xDF) {
        return left >= 2 && continuation(data[pos + 1]) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !continuation(data[pos + 1]) || !continuation(data[pos + 2])) {
            return 0;
        }
        const unsigned char d = data[pos + 1];
        // E0 80 80 would spell U+0000 in three bytes, and ED A0 80 would be the surrogate U+D800.
        if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0)) {
            return 0; // overlong, or a surrogate
        }
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !continuation(data[pos + 1]) || !continuation(data[pos + 2]) ||
            !continuation(data[pos + 3])) {
            return 0;
        }
        const unsigned char d = data[pos + 1];
        if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90)) {
            return 0; // overlong, or above U+10FFFF
        }
        return 4;
    }
    return 0;
}

} // namespace

bool Utf8Text::WellFormed(const char* data, int size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return false;
    }
    int pos = 0;
    for (;;) {
        pos = asciiRun(bytes, pos, size);
        if (pos >= size) {
            return true;
        }
        const int length = sequenceLength(bytes, pos, size);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
}

QString Utf8Text::Decode(const char* data, int size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    int pos = asciiRun(bytes, 0, size);
    if (pos == size) {
        // For pure ASCII, Latin-1 gives the same characters; empty input also ends here.
        return QString::fromLatin1(data, size);
    }
    // Never more UTF-16 units than bytes.
    QString out(size, Qt::Uninitialized);
    ushort* units = reinterpret_cast<ushort*>(out.data());
    for (int i = 0; i < pos; ++i) {
        units[i] = bytes[i];
    }
    int n = pos;
    while (pos < size) {
        const unsigned char c = bytes[pos];
        // The lead byte alone selects the length, and the following bytes are read without a
        // bounds check, so a sequence cut off at the end would be read past size.
        if (c < 0x80) {
            units[n++] = c;
            ++pos;
        } else if (c < 0xE0) {
            units[n++] = static_cast<ushort>(((c & 0x1F) << 6) | (bytes[pos + 1] & 0x3F));
            pos += 2;
        } else if (c < 0xF0) {
            // E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
            units[n++] = static_cast<ushort>(((c & 0x0F) << 12) | ((bytes[pos + 1] & 0x3F) << 6) |
                                             (bytes[pos + 2] & 0x3F));
            pos += 3;
        } else {
            // F0 9F 98 80 gives U+1F600, stored as the pair D83D DE00: four bytes, two units.
            const uint code = ((c & 0x07u) << 18) | ((bytes[pos + 1] & 0x3Fu) << 12) |
                              ((bytes[pos + 2] & 0x3Fu) << 6) | (bytes[pos + 3] & 0x3Fu);
            units[n++] = QChar::highSurrogate(code);
            units[n++] = QChar::lowSurrogate(code);
            pos += 4;
        }
    }
    out.truncate(n);
    return out;
}

} // namespace kvo
