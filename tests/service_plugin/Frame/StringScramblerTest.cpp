/*
 * Pins down the byte format that kvo's scrambler writes and checks that the unscrambler either
 * restores the input or refuses the block. A block holds a 16-bit total length, a 16-bit marker
 * count, a table of 173 16-bit positions and then a data area in which marker and input bytes are
 * interleaved. Two helpers turn the pointer-returning calls into byte vectors. The tests go from
 * the exact layout through text and round trips to damaged blocks and the small permutation
 * functions.
 */
#include "service_plugin/Frame/StringScrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using kvo::ScrambleByte;
using Bytes = std::vector<ScrambleByte>;

constexpr int kMarker = 173;
// Four header bytes plus 173 two-byte table entries: 4 + 346 = 350. With the 173 marker bytes
// added, a block is 523 bytes longer than its input.
constexpr int kData = 350;

// Little-endian: the bytes 0E 02 give 0x020E, which is 526. The caller has to keep at + 1 inside
// the block.
unsigned u16(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

// An empty result stands for a refused input. The unique_ptr takes over the returned array, so it
// is freed on either path.
Bytes scramble(const Bytes& in)
{
    ScrambleByte* out = nullptr;
    const int n = kvo::ScrambleBytes(in.data(), static_cast<int>(in.size()), &out);
    std::unique_ptr<ScrambleByte[]> owner(out);
    return n < 0 ? Bytes() : Bytes(out, out + n);
}

// -1 when rejected.
int unscramble(const Bytes& block, Bytes& result)
{
    // Starts out non-null so that the null check below shows the call itself cleared the pointer
    // on failure.
    ScrambleByte* out = reinterpret_cast<ScrambleByte*>(1);
    const int n = kvo::UnscrambleBytes(block.data(), static_cast<int>(block.size()), &out);
    std::unique_ptr<ScrambleByte[]> owner(out);
    if (n < 0) {
        EXPECT_EQ(out, nullptr);
        return n;
    }
    result.assign(out, out + n);
    return n;
}

// Values step by 7 modulo 256, so 256 bytes pass before one repeats and a byte that moved to a
// nearby place shows up in a comparison.
Bytes counting(int length)
{
    Bytes b(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        b[static_cast<size_t>(i)] = static_cast<ScrambleByte>(i * 7 + 1);
    }
    return b;
}

TEST(StringScrambler, BlockLayoutOfAShortInput)
{
    const Bytes block = scramble({0x01, 0x02, 0x03});
    ASSERT_EQ(block.size(), 3u + 523u);
    EXPECT_EQ(u16(block, 0), 526u);
    EXPECT_EQ(u16(block, 2), 173u);
    // Input pairs swapped (02 01 03) then reversed (03 01 02), at the even positions first.
    EXPECT_EQ(block[kData + 0], 0x03);
    EXPECT_EQ(block[kData + 2], 0x01);
    EXPECT_EQ(block[kData + 4], 0x02);
    // The marker takes the odd positions up to 5, then every position after the input ran out.
    Bytes marker;
    for (int i = 0; i < kMarker; ++i) {
        const unsigned pos = u16(block, 4 + 2 * static_cast<size_t>(i));
        // Entry 2 is at 5, entry 3 at 6, and the last one, entry 172, at 175, which is the end of
        // the 176 data bytes.
        EXPECT_EQ(pos, i < 3 ? 2u * i + 1 : i + 3u) << "entry " << i;
        marker.push_back(block[kData + pos]);
    }
    // Undoing the permutation on the marker bytes gives the marker itself.
    kvo::ReverseBytes(marker.data(), kMarker);
    // The reversal has to be undone before the swap. 173 is odd, so swapping first would pair
    // different neighbours and leave the wrong byte unpaired.
    kvo::SwapBytePairs(marker.data(), kMarker);
    EXPECT_TRUE(kvo::MatchesScrambleMarker(marker.data(), kMarker));
}

TEST(StringScrambler, LongInputAlternatesForTheMarkerThenRunsOn)
{
    const Bytes in = counting(200);
    const Bytes block = scramble(in);
    ASSERT_EQ(block.size(), 723u);
    for (int i = 0; i < kMarker; ++i) {
        ASSERT_EQ(u16(block, 4 + 2 * static_cast<size_t>(i)), 2u * i + 1) << "entry " << i;
    }
    Bytes permuted = in;
    kvo::SwapBytePairs(permuted.data(), 200);
    kvo::ReverseBytes(permuted.data(), 200);
    for (int i = 0; i < kMarker; ++i) {
        ASSERT_EQ(block[kData + 2 * static_cast<size_t>(i)], permuted[static_cast<size_t>(i)]) << i;
    }
    // The first 173 input bytes and the marker fill data positions 0 to 345. Input byte 173
    // therefore lands at 173 + 173 = 346, and byte 199 at 372, the last position.
    for (int i = kMarker; i < 200; ++i) {
        ASSERT_EQ(block[kData + kMarker + static_cast<size_t>(i)], permuted[static_cast<size_t>(i)]) << i;
    }
}

TEST(StringScrambler, TextIsUtf16WithItsNul)
{
    EXPECT_EQ(kvo::ScrambleText(nullptr, nullptr, 0), -1);

    // A null output only asks for the size: two UTF-16 units of two bytes each, plus 523, make
    // 527.
    const int size = kvo::ScrambleText(L"A", nullptr, 0);
    ASSERT_EQ(size, 527);
    std::vector<char> out(600, 'x');
    ASSERT_EQ(kvo::ScrambleText(L"A", out.data(), static_cast<int>(out.size())), size);
    const Bytes block(out.begin(), out.begin() + size);
    EXPECT_EQ(u16(block, 0), 527u);
    EXPECT_EQ(u16(block, 2), 173u);
    // 41 00 00 00 swapped and reversed: 00 00 41 00.
    EXPECT_EQ(block[kData + 4], 0x41);
    EXPECT_EQ(out[static_cast<size_t>(size)], 'x');

    // One byte too small is refused before anything is written, which the untouched fill shows.
    std::vector<char> small(static_cast<size_t>(size - 1), 'y');
    EXPECT_EQ(kvo::ScrambleText(L"A", small.data(), size - 1), -1);
    EXPECT_EQ(std::count(small.begin(), small.end(), 'y'), size - 1);

    // A character outside the basic plane travels as a surrogate pair.
    Bytes restored;
    std::vector<char> wide(static_cast<size_t>(kvo::ScrambleText(L"\U0001F600", nullptr, 0)));
    ASSERT_EQ(kvo::ScrambleText(L"\U0001F600", wide.data(), static_cast<int>(wide.size())), 529);
    ASSERT_EQ(unscramble(Bytes(wide.begin(), wide.end()), restored), 6);
    EXPECT_EQ(restored, (Bytes{0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}));
}

TEST(StringScrambler, RoundTripsEveryLength)
{
    // 172, 173 and 174 lie around the marker length, where the side that runs out first changes.
    // 65012 is the longest input that fits, as 65012 + 523 = 65535.
    for (int length : {1, 2, 3, 172, 173, 174, 1001, 65012}) {
        SCOPED_TRACE(length);
        const Bytes in = counting(length);
        Bytes out;
        EXPECT_EQ(unscramble(scramble(in), out), length);
        EXPECT_EQ(out, in);
    }
    ScrambleByte* out = nullptr;
    const ScrambleByte one = 1;
    EXPECT_EQ(kvo::ScrambleBytes(&one, 0, &out), -1);
    EXPECT_EQ(kvo::ScrambleBytes(nullptr, 3, &out), -1);
    EXPECT_EQ(out, nullptr);
}

TEST(StringScrambler, RejectsDamagedBlocks)
{
    const Bytes good = scramble(counting(40));
    auto damaged = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // With 40 input bytes, table entry 100 holds 100 + 40 = 140. Raising it to 141 makes it point
    // at the same byte as entry 101.
    const struct
    {
        const char* name;
        Bytes block;
    } cases[] = {
        {"length in the header differs", damaged([](Bytes& b) { b[0] ^= 1; })},
        {"marker count is not 173", damaged([](Bytes& b) { b[2] = 172; })},
        {"one marker byte changed", damaged([](Bytes& b) { b[kData + u16(b, 4)] ^= 0x20; })},
        {"a table entry moved", damaged([](Bytes& b) { b[4 + 2 * 100] += 1; })},
        {"block cut short", Bytes(good.begin(), good.end() - 1)},
        {"only a header", Bytes(good.begin(), good.begin() + 523)},
        // N = 65013 + 523 no longer fits 16 bits.
        {"input above 65012 bytes", scramble(counting(65013))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_EQ(unscramble(c.block, out), -1);
    }
    ScrambleByte* out = nullptr;
    EXPECT_EQ(kvo::UnscrambleBytes(nullptr, 600, &out), -1);
}

TEST(StringScrambler, PairSwapReversalAndMarkerTest)
{
    // With an odd length the last byte has no partner and keeps its place in the swap.
    Bytes odd{1, 2, 3, 4, 5};
    kvo::SwapBytePairs(odd.data(), 5);
    EXPECT_EQ(odd, (Bytes{2, 1, 4, 3, 5}));
    kvo::ReverseBytes(odd.data(), 5);
    EXPECT_EQ(odd, (Bytes{5, 3, 4, 1, 2}));

    const Bytes block = scramble({9});
    Bytes marker;
    for (int i = 0; i < kMarker; ++i) {
        marker.push_back(block[kData + u16(block, 4 + 2 * static_cast<size_t>(i))]);
    }
    kvo::ReverseBytes(marker.data(), kMarker);
    kvo::SwapBytePairs(marker.data(), kMarker);
    EXPECT_TRUE(kvo::MatchesScrambleMarker(marker.data(), 0));
    EXPECT_TRUE(kvo::MatchesScrambleMarker(marker.data(), 10));
    // The vector holds 173 bytes, so a count of 174 has to fail on the count alone.
    EXPECT_FALSE(kvo::MatchesScrambleMarker(marker.data(), 174));
    // Index 9 is the tenth byte: inside a prefix of 10, outside a prefix of 9.
    marker[9] ^= 1;
    EXPECT_FALSE(kvo::MatchesScrambleMarker(marker.data(), 10));
    EXPECT_TRUE(kvo::MatchesScrambleMarker(marker.data(), 9));
}

} // namespace
