#pragma once
// A PVRTC 4 bpp reader written from the published format description, independently of the
// encoder and decoder under test: it works in floating point (the hardware's integer steps are
// left out, so it differs from them by a few levels at most) and computes each word's place from
// the bits of its coordinates. Also reads the headers of ".pvr" files.

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pvrtcref {

inline unsigned log2Of(unsigned v)
{
    unsigned n = 0;
    while ((1u << n) < v) {
        ++n;
    }
    return n;
}

// Word offset: the bits of X and Y interleaved with Y lowest, as far as the smaller side goes,
// then the rest of the larger side's bits.
inline size_t wordOffset(unsigned x, unsigned y, unsigned wordsX, unsigned wordsY)
{
    const unsigned bx = log2Of(wordsX), by = log2Of(wordsY), common = bx < by ? bx : by;
    size_t offset = 0;
    unsigned pos = 0;
    for (unsigned b = 0; b < common; ++b) {
        offset |= size_t((y >> b) & 1) << pos++;
        offset |= size_t((x >> b) & 1) << pos++;
    }
    for (unsigned b = common; b < bx; ++b) {
        offset |= size_t((x >> b) & 1) << pos++;
    }
    for (unsigned b = common; b < by; ++b) {
        offset |= size_t((y >> b) & 1) << pos++;
    }
    return offset;
}

// Colours A and B of a word's upper half, each red, green, blue, alpha in [0, 1].
inline void colours(uint32_t word, float a[4], float b[4])
{
    const uint32_t hi = word >> 16, lo = word & 0xFFFF;
    if (hi & 0x8000) {
        b[0] = ((hi >> 10) & 31) / 31.0f;
        b[1] = ((hi >> 5) & 31) / 31.0f;
        b[2] = (hi & 31) / 31.0f;
        b[3] = 1.0f;
    } else {
        b[3] = ((hi >> 12) & 7) * 2 / 15.0f;
        b[0] = ((hi >> 8) & 15) / 15.0f;
        b[1] = ((hi >> 4) & 15) / 15.0f;
        b[2] = (hi & 15) / 15.0f;
    }
    if (lo & 0x8000) {
        a[0] = ((lo >> 10) & 31) / 31.0f;
        a[1] = ((lo >> 5) & 31) / 31.0f;
        a[2] = ((lo >> 1) & 15) / 15.0f;
        a[3] = 1.0f;
    } else {
        a[3] = ((lo >> 12) & 7) * 2 / 15.0f;
        a[0] = ((lo >> 8) & 15) / 15.0f;
        a[1] = ((lo >> 4) & 15) / 15.0f;
        a[2] = ((lo >> 1) & 7) / 7.0f;
    }
}

inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Decodes width x height pixels (powers of two; the words cover at least 8 x 8) into RGBA bytes.
inline std::vector<uint8_t> decode(const uint8_t* data, unsigned width, unsigned height)
{
    const unsigned w = width < 8 ? 8 : width, h = height < 8 ? 8 : height, wx = w / 4, wy = h / 4;
    std::vector<uint8_t> out(size_t(width) * height * 4);
    auto word = [&](int x, int y) {
        x = ((x % int(wx)) + int(wx)) % int(wx);
        y = ((y % int(wy)) + int(wy)) % int(wy);
        return data + 8 * wordOffset(unsigned(x), unsigned(y), wx, wy);
    };
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // Each word's colours sit at the pixel (4X + 2, 4Y + 2); between them, bilinear.
            const float fx = (float(x) - 2) / 4, fy = (float(y) - 2) / 4;
            const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
            const float tx = fx - x0, ty = fy - y0;
            float ia[4] = {}, ib[4] = {};
            const int dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
            const float f[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
            for (int i = 0; i < 4; ++i) {
                float ca[4], cb[4];
                colours(le32(word(x0 + dx[i], y0 + dy[i]) + 4), ca, cb);
                for (int c = 0; c < 4; ++c) {
                    ia[c] += f[i] * ca[c];
                    ib[c] += f[i] * cb[c];
                }
            }
            const uint8_t* own = word(int(x / 4), int(y / 4));
            const unsigned bits = (le32(own) >> (2 * ((y % 4) * 4 + x % 4))) & 3;
            const bool punch = le32(own + 4) & 1;
            const float weights[2][4] = {{0, 3 / 8.0f, 5 / 8.0f, 1}, {0, 0.5f, 0.5f, 1}};
            const float m = weights[punch ? 1 : 0][bits];
            uint8_t* p = &out[(size_t(y) * width + x) * 4];
            for (int c = 0; c < 4; ++c) {
                p[c] = uint8_t(std::lround(255 * (ia[c] * (1 - m) + ib[c] * m)));
            }
            if (punch && bits == 2) {
                p[3] = 0;
            }
        }
    }
    return out;
}

// PSNR in dB of two RGBA buffers over the first `channels` channels.
inline double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int channels)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        for (int c = 0; c < channels; ++c) {
            const double d = double(a[i + c]) - b[i + c];
            sum += d * d;
            ++n;
        }
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / sum);
}

// The thirteen words of a legacy ".pvr" header.
struct LegacyHeader
{
    uint32_t headerSize, height, width, mipMaps, flags, dataSize, bitCount, red, green, blue, alpha, magic,
        surfaces;
};

inline bool readLegacy(const QByteArray& file, LegacyHeader& h)
{
    if (file.size() < 52) {
        return false;
    }
    uint32_t words[13];
    for (int i = 0; i < 13; ++i) {
        words[i] = le32(reinterpret_cast<const uint8_t*>(file.constData()) + 4 * i);
    }
    std::memcpy(&h, words, sizeof words);
    return true;
}

// PVRTC 4 bpp bytes of a level: at least 8 x 8 pixels.
inline size_t pvrtcLevelSize(unsigned w, unsigned h)
{
    return size_t(w < 8 ? 8 : w) * (h < 8 ? 8 : h) / 2;
}

} // namespace pvrtcref
