/*
 * Mixes bytes with a fixed marker into a self-describing block and takes such blocks apart again.
 * ScrambleText converts its text to UTF-16 bytes and leaves the work to ScrambleBytes, which
 * permutes input and marker, interleaves them and notes each marker position in a table.
 * UnscrambleBytes uses that table to separate the two, and returns the input only if the restored
 * marker matches. The functions share only constants, and both directions must agree on them.
 */
#include "service_plugin/Frame/StringScrambler.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace kvo {

namespace {

constexpr int kMarkerLength = 173;
constexpr int kHeaderLength = 4 + 2 * kMarkerLength;
// 4 + 2 * 173 = 350 bytes of header, plus 173 marker bytes, make 523.
constexpr int kOverhead = kHeaderLength + kMarkerLength; // 523

// Printable ASCII, fixed for good: blocks made by one build must read in every other.
constexpr char kMarker[] = "YMR-collaboration:request-signing/marker;v1;"
                           "0123456789abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOPQRSTUVWXYZ;"
                           "the-quick-brown-fox-jumps-over-the-lazy-dog;"
                           "the-end-of-the-marker";
static_assert(sizeof(kMarker) - 1 == kMarkerLength, "the marker has 173 bytes");

// Keeps only the low 16 bits, low byte first: 524 (0x020C) is stored as 0C 02.
void putU16(ScrambleByte* at, unsigned value)
{
    at[0] = static_cast<ScrambleByte>(value & 0xFF);
    at[1] = static_cast<ScrambleByte>((value >> 8) & 0xFF);
}

unsigned getU16(const ScrambleByte* at)
{
    return static_cast<unsigned>(at[0]) | (static_cast<unsigned>(at[1]) << 8);
}

// Pair swap then reversal, the permutation applied to both sequences.
void permute(std::vector<ScrambleByte>& bytes)
{
    // Bytes 1 2 3 4 5 become 2 1 4 3 5 after the swap and 5 3 4 1 2 after the reversal.
    const int n = static_cast<int>(bytes.size());
    SwapBytePairs(bytes.data(), n);
    ReverseBytes(bytes.data(), n);
}

// The inverse: reversal then pair swap.
void unpermute(std::vector<ScrambleByte>& bytes)
{
    // The steps must run in the opposite order, which matters for odd lengths: 5 3 4 1 2 reverses
    // to 2 1 4 3 5 and swaps to 1 2 3 4 5, while swapping first would give 2 4 1 5 3.
    const int n = static_cast<int>(bytes.size());
    ReverseBytes(bytes.data(), n);
    SwapBytePairs(bytes.data(), n);
}

std::vector<ScrambleByte> utf16WithNul(const wchar_t* text)
{
    std::vector<ScrambleByte> bytes;
    auto unit = [&bytes](unsigned u) {
        bytes.push_back(static_cast<ScrambleByte>(u & 0xFF));
        bytes.push_back(static_cast<ScrambleByte>((u >> 8) & 0xFF));
    };
    for (const wchar_t* p = text; *p; ++p) {
        const auto c = static_cast<unsigned long>(*p);
        // Reached only where wchar_t is wider than 16 bits; the character is split into a
        // surrogate pair. For 0x1F600, v is 0xF600, which gives 0xD83D and 0xDE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            const unsigned long v = c - 0x10000;
            unit(0xD800 + static_cast<unsigned>(v >> 10));
            unit(0xDC00 + static_cast<unsigned>(v & 0x3FF));
        } else if (c > 0x10FFFF) {
            unit(0xFFFD);
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    unit(0);
    return bytes;
}

} // namespace

void SwapBytePairs(ScrambleByte* buffer, int length)
{
    for (int i = 0; i + 1 < length; i += 2) {
        std::swap(buffer[i], buffer[i + 1]);
    }
}

void ReverseBytes(ScrambleByte* buffer, int length)
{
    if (length >= 2) {
        std::reverse(buffer, buffer + length);
    }
}

bool MatchesScrambleMarker(const ScrambleByte* buffer, int length)
{
    if (length < 1) {
        return true;
    }
    // Checked after the length, so a null buffer still matches when the length is below 1.
    if (length > kMarkerLength || !buffer) {
        return false;
    }
    return std::memcmp(buffer, kMarker, static_cast<size_t>(length)) == 0;
}

int ScrambleBytes(const ScrambleByte* in, int length, ScrambleByte** out)
{
    if (!out) {
        return -1;
    }
    *out = nullptr;
    // The upper bound keeps length + kOverhead from overflowing an int.
    if (!in || length <= 0 || length > INT_MAX - kOverhead) {
        return -1;
    }
    std::vector<ScrambleByte> input(in, in + length);
    std::vector<ScrambleByte> marker(kMarker, kMarker + kMarkerLength);
    permute(input);
    permute(marker);

    const int total = length + kOverhead;
    auto* block = new ScrambleByte[static_cast<size_t>(total)];
    putU16(block, static_cast<unsigned>(total));
    putU16(block + 2, kMarkerLength);
    ScrambleByte* table = block + 4;
    ScrambleByte* data = block + kHeaderLength;

    size_t nextInput = 0;
    size_t nextMarker = 0;
    bool inputTurn = true;
    for (int pos = 0; pos < length + kMarkerLength; ++pos) {
        // Turns alternate while both sequences last, then the remaining one is taken whatever the
        // turn. For a two-byte input, positions 0 and 2 hold input, 1 and 3 hold marker bytes, and
        // 4 to 174 the rest of the marker. No marker position exceeds 345, so each fits its 16-bit
        // entry.
        const bool takeInput = nextMarker == marker.size() || (nextInput < input.size() && inputTurn);
        if (takeInput) {
            data[pos] = input[nextInput++];
        } else {
            putU16(table + 2 * nextMarker, static_cast<unsigned>(pos));
            data[pos] = marker[nextMarker++];
        }
        inputTurn = !inputTurn;
    }
    *out = block;
    return total;
}

int UnscrambleBytes(const ScrambleByte* in, int length, ScrambleByte** out)
{
    if (!out) {
        return -1;
    }
    *out = nullptr;
    if (!in || length < kOverhead + 1) {
        return -1;
    }
    // An input of 65013 bytes makes a block of 65536, whose header reads 0, so it is rejected
    // here.
    if (getU16(in) != static_cast<unsigned>(length) || getU16(in + 2) != kMarkerLength) {
        return -1;
    }
    const ScrambleByte* table = in + 4;
    const ScrambleByte* data = in + kHeaderLength;
    const int dataLength = length - kHeaderLength;

    std::vector<ScrambleByte> input;
    std::vector<ScrambleByte> marker;
    input.reserve(static_cast<size_t>(length - kOverhead));
    marker.reserve(kMarkerLength);
    int entry = 0;
    for (int pos = 0; pos < dataLength; ++pos) {
        // Entries are consumed in ascending position order. A duplicate, descending or
        // out-of-range entry never matches, which leaves the marker short and fails the size check
        // below.
        if (entry < kMarkerLength && getU16(table + 2 * entry) == static_cast<unsigned>(pos)) {
            marker.push_back(data[pos]);
            ++entry;
        } else {
            input.push_back(data[pos]);
        }
    }
    if (marker.size() != static_cast<size_t>(kMarkerLength)) {
        return -1;
    }
    unpermute(marker);
    if (!MatchesScrambleMarker(marker.data(), kMarkerLength)) {
        return -1;
    }
    unpermute(input);
    auto* block = new ScrambleByte[input.size()];
    std::memcpy(block, input.data(), input.size());
    *out = block;
    return static_cast<int>(input.size());
}

int ScrambleText(const wchar_t* text, char* out, int outSize)
{
    if (!text) {
        return -1;
    }
    // The terminating NUL is part of the input, so even an empty text has two bytes and gives a
    // block of 525.
    const std::vector<ScrambleByte> bytes = utf16WithNul(text);
    ScrambleByte* block = nullptr;
    const int total = ScrambleBytes(bytes.data(), static_cast<int>(bytes.size()), &block);
    if (total < 0) {
        return -1;
    }
    int result = total;
    // A caller can ask for the size with a null out and then call again with a buffer. The block
    // contains zero bytes, so its extent is the returned length and not that of a C string.
    if (out && outSize >= 1) {
        if (outSize >= total) {
            std::memcpy(out, block, static_cast<size_t>(total));
        } else {
            result = -1;
        }
    }
    delete[] block;
    return result;
}

} // namespace kvo
