/*
 * Turns PVRTC blocks back into RGBA pixels. The blocks are first read from their Morton order into
 * a row-by-row array, so that neighbours are easy to find. Each pixel then blends the colours A
 * and B of the four blocks around it and mixes the two results by the modulation bits of the block
 * it lies in.
 */
#include "PVRTexLib/PvrtcDecoder.h"

#include "PVRTexLib/PvrtcEncoder.h"

#include <algorithm>
#include <vector>

namespace kvo::pvr {

namespace {
struct Word
{
    uint32_t modulation;
    uint32_t colours;
};

int rep4(int v)
{
    // Repeating the top bit at the bottom stretches 0 to 15 over 0 to 31: 15 gives 31 and 8 gives
    // 17.
    return (v << 1) | (v >> 3);
}

// Colour A (b false) or B of a word as 5-bit red, green, blue and 4-bit alpha.
void endpoint(uint32_t colours, bool b, int out[4])
{
    const uint32_t bits = b ? colours >> 16 : colours & 0xFFFF;
    if (bits & 0x8000) {
        out[0] = int(bits >> 10) & 31;
        out[1] = int(bits >> 5) & 31;
        // Bit 0 of colour A is the modulation mode, which leaves its blue one bit fewer than B's.
        out[2] = b ? int(bits & 31) : rep4(int(bits >> 1) & 15);
        out[3] = 15;
    } else {
        out[0] = rep4(int(bits >> 8) & 15);
        out[1] = rep4(int(bits >> 4) & 15);
        out[2] = b ? rep4(int(bits & 15)) : ((int(bits >> 1) & 7) << 2 | (int(bits >> 1) & 7) >> 1);
        // Three bits doubled reach 14 at most, which ends as 238 in 8 bits; full alpha needs the
        // opaque form above.
        out[3] = (int(bits >> 12) & 7) << 1;
    }
}
} // namespace

bool PvrtcDecoder::Decode(const uint8_t* blocks, unsigned width, unsigned height, uint8_t* rgba)
{
    auto pow2 = [](unsigned v) { return v != 0 && (v & (v - 1)) == 0; };
    if (!pow2(width) || !pow2(height)) {
        return false;
    }
    // Smaller sides are stored as 8, so a 4 x 4 image still reads 2 x 2 blocks, 32 bytes, though
    // only its own 16 pixels are written.
    const unsigned w = std::max(width, 8u), h = std::max(height, 8u), bw = w / 4, bh = h / 4;
    std::vector<Word> words(size_t(bw) * bh);
    for (unsigned by = 0; by < bh; ++by) {
        for (unsigned bx = 0; bx < bw; ++bx) {
            const uint8_t* p = blocks + 8 * size_t(PvrtcEncoder::MortonIndex(bx, by, bw, bh));
            Word& word = words[size_t(by) * bw + bx];
            word.modulation =
                uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            word.colours = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        }
    }
    for (unsigned y = 0; y < height; ++y) {
        const int yr = int((y + 2) & 3);
        // A block's colour sits at its pixel 2, hence the shift by 2. Row 5 lies 3 rows past the
        // centre of block row 0 and blends it with row 1; row 0 wraps to the last block row.
        const unsigned y0 = (((y + 2) >> 2) + bh - 1) % bh, y1 = (y0 + 1) % bh;
        for (unsigned x = 0; x < width; ++x) {
            const int xr = int((x + 2) & 3);
            const unsigned x0 = (((x + 2) >> 2) + bw - 1) % bw, x1 = (x0 + 1) % bw;
            const Word* q[4] = {&words[size_t(y0) * bw + x0], &words[size_t(y0) * bw + x1],
                                &words[size_t(y1) * bw + x0], &words[size_t(y1) * bw + x1]};
            // The four weights add up to 16: xr 3 and yr 0 give 4, 12, 0, 0.
            const int f[4] = {(4 - xr) * (4 - yr), xr * (4 - yr), (4 - xr) * yr, xr * yr};
            int sa[4] = {}, sb[4] = {};
            for (int i = 0; i < 4; ++i) {
                int ea[4], eb[4];
                endpoint(q[i]->colours, false, ea);
                endpoint(q[i]->colours, true, eb);
                for (int c = 0; c < 4; ++c) {
                    sa[c] += f[i] * ea[c];
                    sb[c] += f[i] * eb[c];
                }
            }
            const Word& own = words[size_t(y / 4) * bw + x / 4];
            const int bits = int(own.modulation >> (2 * ((y % 4) * 4 + x % 4))) & 3;
            const bool punch = own.colours & 1;
            // Weights are eighths of B. In punch-through mode the values 1 and 2 both mean half,
            // and 2 also clears the alpha below.
            const int weight = punch ? (bits == 0   ? 0
                                        : bits == 3 ? 8
                                                    : 4)
                                     : (bits == 0   ? 0
                                        : bits == 1 ? 3
                                        : bits == 2 ? 5
                                                    : 8);
            uint8_t* out = rgba + (size_t(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                // The sums carry the factor 16, so the top values 31 * 16 = 496 and 15 * 16 = 240
                // both become 255. The encoder picks its weights with the same arithmetic, so the
                // two must change together.
                const int a = c < 3 ? (sa[c] >> 1) + (sa[c] >> 6) : sa[c] + (sa[c] >> 4);
                const int b = c < 3 ? (sb[c] >> 1) + (sb[c] >> 6) : sb[c] + (sb[c] >> 4);
                out[c] = uint8_t((a * (8 - weight) + b * weight) >> 3);
            }
            if (punch && bits == 2) {
                out[3] = 0;
            }
        }
    }
    return true;
}

} // namespace kvo::pvr
