#include "PVRTexLib/PvrtcEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace kvo::pvr {

namespace {

bool isPowerOfTwo(unsigned v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

using Colour = std::array<float, 4>;

// An endpoint as the decoder interpolates it: red, green, blue with 5 bits, alpha with 4.
struct Endpoint
{
    int c[4] = {0, 0, 0, 15};
};

int expand8(int five)
{
    return (five << 3) | (five >> 2);
}
int from4(int v)
{
    return (v << 1) | (v >> 3);
}
int from3(int v)
{
    return (v << 2) | (v >> 1);
}
int from5(int v)
{
    return v;
}

// The stored value of `bits` bits whose 8-bit expansion lies nearest to value.
int nearest(float value, int bits, int (*toFive)(int))
{
    const int top = (1 << bits) - 1;
    const int guess = std::clamp(int(std::lround(value * top / 255.0f)), 0, top);
    int best = guess;
    float bestErr = 1e30f;
    for (int k = std::max(0, guess - 1); k <= std::min(top, guess + 1); ++k) {
        const float err = std::fabs(expand8(toFive(k)) - value);
        if (err < bestErr) {
            bestErr = err;
            best = k;
        }
    }
    return best;
}

// Quantises colour A (isB false: 16 bits whose bit 0, the modulation mode, stays 0) or colour B
// (16 bits) and gives the endpoint the decoder will see. A colour with an alpha that rounds to
// 255 is stored opaque, with the finer colour bits.
uint32_t quantise(const Colour& c, bool isB, bool alpha, Endpoint& e)
{
    if (!alpha || c[3] >= 246.5f) {
        const int r = nearest(c[0], 5, from5), g = nearest(c[1], 5, from5);
        const int b = isB ? nearest(c[2], 5, from5) : nearest(c[2], 4, from4);
        e.c[0] = r;
        e.c[1] = g;
        e.c[2] = isB ? b : from4(b);
        e.c[3] = 15;
        return 0x8000u | uint32_t(r) << 10 | uint32_t(g) << 5 | (isB ? uint32_t(b) : uint32_t(b) << 1);
    }
    // 3-bit alpha a is 4-bit 2a, that is 34a in 8 bits.
    const int a = std::clamp(int(std::lround(c[3] / 34.0f)), 0, 7);
    const int r = nearest(c[0], 4, from4), g = nearest(c[1], 4, from4);
    const int b = isB ? nearest(c[2], 4, from4) : nearest(c[2], 3, from3);
    e.c[0] = from4(r);
    e.c[1] = from4(g);
    e.c[2] = isB ? from4(b) : from3(b);
    e.c[3] = a * 2;
    return uint32_t(a) << 12 | uint32_t(r) << 8 | uint32_t(g) << 4 | (isB ? uint32_t(b) : uint32_t(b) << 1);
}

const int kWeights[4] = {0, 3, 5, 8};
const float kModulation[4] = {0.0f, 0.375f, 0.625f, 1.0f};
// Weights of a block's colour along one axis over the seven pixels it reaches, from 4k - 1 to 4k + 5.
const float kReach[7] = {1, 2, 3, 4, 3, 2, 1};

class Encoder
{
public:
    Encoder(const uint8_t* rgba, unsigned w, unsigned h, bool alpha)
        : m_w(w), m_h(h), m_bw(w / 4), m_bh(h / 4), m_channels(alpha ? 4 : 3), m_alpha(alpha), m_src(rgba),
          m_a(size_t(m_bw) * m_bh), m_b(m_a.size()), m_qa(m_a.size()), m_qb(m_a.size()), m_bitsA(m_a.size()),
          m_bitsB(m_a.size()), m_mod(size_t(w) * h)
    {
        // Neighbouring blocks and weight of the second of them, per pixel column and row.
        for (unsigned x = 0; x < w; ++x) {
            m_x0.push_back((((x + 2) >> 2) + m_bw - 1) % m_bw);
            m_ux.push_back(int((x + 2) & 3));
        }
        for (unsigned y = 0; y < h; ++y) {
            m_y0.push_back((((y + 2) >> 2) + m_bh - 1) % m_bh);
            m_uy.push_back(int((y + 2) & 3));
        }
    }

    void initialEndpoints();
    void quantiseAll();
    void chooseModulation();
    void fit(int sweeps);
    void pack(uint8_t* out) const;

private:
    float src(size_t pixel, int c) const { return c < 3 || m_alpha ? m_src[pixel * 4 + c] : 255.0f; }
    size_t block(unsigned bx, unsigned by) const { return size_t(by) * m_bw + bx; }

    unsigned m_w, m_h, m_bw, m_bh;
    int m_channels;
    bool m_alpha;
    const uint8_t* m_src;
    std::vector<Colour> m_a, m_b;
    std::vector<Endpoint> m_qa, m_qb;
    std::vector<uint32_t> m_bitsA, m_bitsB;
    std::vector<uint8_t> m_mod;
    std::vector<unsigned> m_x0, m_y0;
    std::vector<int> m_ux, m_uy;
};

void Encoder::initialEndpoints()
{
    // Per block, the colours of its pixels and of a one-pixel ring around them (wrapping like the
    // decoder), spread along their principal axis: A and B start at the two ends, so that the
    // pixels the block helps to draw, the far edge of a non-tiling texture among them, lie between
    // them. A wider ring starts from wider ranges and loses detail (measured on the tests' images).
    const int reach = 1;
    for (unsigned by = 0; by < m_bh; ++by) {
        for (unsigned bx = 0; bx < m_bw; ++bx) {
            std::vector<Colour> px;
            Colour mean{0, 0, 0, 0};
            for (int j = -reach; j < 4 + reach; ++j) {
                for (int i = -reach; i < 4 + reach; ++i) {
                    const unsigned x = (bx * 4 + m_w + unsigned(i + int(m_w))) % m_w;
                    const unsigned y = (by * 4 + m_h + unsigned(j + int(m_h))) % m_h;
                    const size_t p = size_t(y) * m_w + x;
                    Colour c{src(p, 0), src(p, 1), src(p, 2), src(p, 3)};
                    px.push_back(c);
                    for (int k = 0; k < 4; ++k) {
                        mean[k] += c[k];
                    }
                }
            }
            for (int k = 0; k < 4; ++k) {
                mean[k] /= float(px.size());
            }
            float cov[4][4] = {};
            for (const Colour& c : px) {
                for (int a = 0; a < m_channels; ++a) {
                    for (int b = 0; b < m_channels; ++b) {
                        cov[a][b] += (c[a] - mean[a]) * (c[b] - mean[b]);
                    }
                }
            }
            float axis[4] = {1, 1, 1, 1};
            float norm = 0;
            for (int iter = 0; iter < 8; ++iter) {
                float next[4] = {};
                for (int a = 0; a < m_channels; ++a) {
                    for (int b = 0; b < m_channels; ++b) {
                        next[a] += cov[a][b] * axis[b];
                    }
                }
                norm = 0;
                for (int a = 0; a < m_channels; ++a) {
                    norm += next[a] * next[a];
                }
                norm = std::sqrt(norm);
                if (norm < 1e-6f) {
                    break;
                }
                for (int a = 0; a < m_channels; ++a) {
                    axis[a] = next[a] / norm;
                }
            }
            float lo = 0, hi = 0;
            if (norm >= 1e-6f) {
                lo = 1e30f;
                hi = -1e30f;
                for (const Colour& c : px) {
                    float t = 0;
                    for (int k = 0; k < m_channels; ++k) {
                        t += (c[k] - mean[k]) * axis[k];
                    }
                    lo = std::min(lo, t);
                    hi = std::max(hi, t);
                }
            }
            const size_t k = block(bx, by);
            for (int c = 0; c < 4; ++c) {
                const float along = c < m_channels ? axis[c] : 0.0f;
                m_a[k][c] = std::clamp(mean[c] + lo * along, 0.0f, 255.0f);
                m_b[k][c] = std::clamp(mean[c] + hi * along, 0.0f, 255.0f);
            }
        }
    }
}

void Encoder::quantiseAll()
{
    for (size_t k = 0; k < m_a.size(); ++k) {
        m_bitsA[k] = quantise(m_a[k], false, m_alpha, m_qa[k]);
        m_bitsB[k] = quantise(m_b[k], true, m_alpha, m_qb[k]);
    }
}

// Each pixel takes the weight whose blend of the decoded A and B images lies nearest to it, with
// the decoder's own integer arithmetic.
void Encoder::chooseModulation()
{
    for (unsigned y = 0; y < m_h; ++y) {
        const int v = m_uy[y];
        const unsigned y0 = m_y0[y], y1 = (y0 + 1) % m_bh;
        for (unsigned x = 0; x < m_w; ++x) {
            const int u = m_ux[x];
            const unsigned x0 = m_x0[x], x1 = (x0 + 1) % m_bw;
            const size_t k[4] = {block(x0, y0), block(x1, y0), block(x0, y1), block(x1, y1)};
            const int w[4] = {(4 - u) * (4 - v), u * (4 - v), (4 - u) * v, u * v};
            int a8[4], b8[4];
            for (int c = 0; c < 4; ++c) {
                int ia = 0, ib = 0;
                for (int i = 0; i < 4; ++i) {
                    ia += w[i] * m_qa[k[i]].c[c];
                    ib += w[i] * m_qb[k[i]].c[c];
                }
                a8[c] = c < 3 ? (ia >> 1) + (ia >> 6) : ia + (ia >> 4);
                b8[c] = c < 3 ? (ib >> 1) + (ib >> 6) : ib + (ib >> 4);
            }
            const size_t p = size_t(y) * m_w + x;
            int best = 0, bestErr = 1 << 30;
            for (int m = 0; m < 4; ++m) {
                int err = 0;
                for (int c = 0; c < m_channels; ++c) {
                    const int val = (a8[c] * (8 - kWeights[m]) + b8[c] * kWeights[m]) >> 3;
                    const int diff = val - int(src(p, c));
                    err += diff * diff;
                }
                if (err < bestErr) {
                    bestErr = err;
                    best = m;
                }
            }
            m_mod[p] = uint8_t(best);
        }
    }
}

// With the weights fixed, every pixel is linear in the A and B colours of its four blocks: block by
// block (Gauss-Seidel), the A and B that minimise the squared error of the 7 x 7 pixels they reach.
void Encoder::fit(int sweeps)
{
    const int nc = m_channels;
    std::vector<float> residual(size_t(m_w) * m_h * 4, 0.0f);
    for (unsigned y = 0; y < m_h; ++y) {
        const int v = m_uy[y];
        const unsigned y0 = m_y0[y], y1 = (y0 + 1) % m_bh;
        for (unsigned x = 0; x < m_w; ++x) {
            const int u = m_ux[x];
            const unsigned x0 = m_x0[x], x1 = (x0 + 1) % m_bw;
            const size_t k[4] = {block(x0, y0), block(x1, y0), block(x0, y1), block(x1, y1)};
            const float w[4] = {float((4 - u) * (4 - v)) / 16, float(u * (4 - v)) / 16,
                                float((4 - u) * v) / 16, float(u * v) / 16};
            const size_t p = size_t(y) * m_w + x;
            const float m = kModulation[m_mod[p]];
            for (int c = 0; c < nc; ++c) {
                float pred = 0;
                for (int i = 0; i < 4; ++i) {
                    pred += w[i] * ((1 - m) * m_a[k[i]][c] + m * m_b[k[i]][c]);
                }
                residual[p * 4 + c] = src(p, c) - pred;
            }
        }
    }
    unsigned xs[7], ys[7];
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        for (unsigned by = 0; by < m_bh; ++by) {
            for (int i = 0; i < 7; ++i) {
                ys[i] = (by * 4 + m_h - 1 + unsigned(i)) % m_h;
            }
            for (unsigned bx = 0; bx < m_bw; ++bx) {
                for (int i = 0; i < 7; ++i) {
                    xs[i] = (bx * 4 + m_w - 1 + unsigned(i)) % m_w;
                }
                double saa = 0, sab = 0, sbb = 0, sar[4] = {}, sbr[4] = {};
                for (int j = 0; j < 7; ++j) {
                    for (int i = 0; i < 7; ++i) {
                        const size_t p = size_t(ys[j]) * m_w + xs[i];
                        const float wgt = kReach[i] * kReach[j] / 16.0f, m = kModulation[m_mod[p]];
                        const float a = wgt * (1 - m), b = wgt * m;
                        saa += a * a;
                        sab += a * b;
                        sbb += b * b;
                        for (int c = 0; c < nc; ++c) {
                            sar[c] += a * residual[p * 4 + c];
                            sbr[c] += b * residual[p * 4 + c];
                        }
                    }
                }
                // A small ridge keeps a colour that no pixel uses (all weights 0 or all 1) where it is.
                const double ridge = 1e-3 * (saa + sbb) + 1e-6;
                const double det = (saa + ridge) * (sbb + ridge) - sab * sab;
                const size_t k = block(bx, by);
                float da[4] = {}, db[4] = {};
                for (int c = 0; c < nc; ++c) {
                    const float na = std::clamp(
                        m_a[k][c] + float(((sbb + ridge) * sar[c] - sab * sbr[c]) / det), 0.0f, 255.0f);
                    const float nb = std::clamp(
                        m_b[k][c] + float(((saa + ridge) * sbr[c] - sab * sar[c]) / det), 0.0f, 255.0f);
                    da[c] = na - m_a[k][c];
                    db[c] = nb - m_b[k][c];
                    m_a[k][c] = na;
                    m_b[k][c] = nb;
                }
                for (int j = 0; j < 7; ++j) {
                    for (int i = 0; i < 7; ++i) {
                        const size_t p = size_t(ys[j]) * m_w + xs[i];
                        const float wgt = kReach[i] * kReach[j] / 16.0f, m = kModulation[m_mod[p]];
                        for (int c = 0; c < nc; ++c) {
                            residual[p * 4 + c] -= wgt * ((1 - m) * da[c] + m * db[c]);
                        }
                    }
                }
            }
        }
    }
}

void Encoder::pack(uint8_t* out) const
{
    for (unsigned by = 0; by < m_bh; ++by) {
        for (unsigned bx = 0; bx < m_bw; ++bx) {
            uint32_t modulation = 0;
            for (unsigned y = 0; y < 4; ++y) {
                for (unsigned x = 0; x < 4; ++x) {
                    modulation |= uint32_t(m_mod[size_t(by * 4 + y) * m_w + bx * 4 + x]) << (2 * (y * 4 + x));
                }
            }
            const size_t k = block(bx, by);
            const uint32_t colours = m_bitsA[k] | m_bitsB[k] << 16;
            uint8_t* word = out + 8 * size_t(PvrtcEncoder::MortonIndex(bx, by, m_bw, m_bh));
            for (int i = 0; i < 4; ++i) {
                word[i] = uint8_t(modulation >> (8 * i));
                word[4 + i] = uint8_t(colours >> (8 * i));
            }
        }
    }
}

} // namespace

size_t PvrtcEncoder::DataSize(unsigned width, unsigned height)
{
    return size_t(std::max(width, 8u)) * std::max(height, 8u) / 2;
}

uint32_t PvrtcEncoder::MortonIndex(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY)
{
    const uint32_t minDim = std::min(blocksX, blocksY);
    uint32_t index = 0, shift = 0;
    for (uint32_t mask = 1; mask < minDim; mask <<= 1, ++shift) {
        index |= ((y & mask) | ((x & mask) << 1)) << shift;
    }
    // The larger side's remaining bits go on top.
    return index | ((x | y) >> shift) << (2 * shift);
}

bool PvrtcEncoder::Encode(const uint8_t* rgba, unsigned width, unsigned height, bool alpha, int passes,
                          uint8_t* out)
{
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
        return false;
    }
    const unsigned w = std::max(width, 8u), h = std::max(height, 8u);
    std::vector<uint8_t> tiled;
    if (w != width || h != height) {
        // PVRTC wraps at its edges, so repeating a small level keeps its look at the corners.
        tiled.resize(size_t(w) * h * 4);
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                std::memcpy(&tiled[(size_t(y) * w + x) * 4],
                            rgba + (size_t(y % height) * width + x % width) * 4, 4);
            }
        }
        rgba = tiled.data();
    }
    Encoder encoder(rgba, w, h, alpha);
    encoder.initialEndpoints();
    for (int pass = 0; pass < std::max(passes, 1); ++pass) {
        encoder.quantiseAll();
        encoder.chooseModulation();
        encoder.fit(2);
    }
    encoder.quantiseAll();
    encoder.chooseModulation();
    encoder.pack(out);
    return true;
}

} // namespace kvo::pvr
