// Encodes textures made here (aerial-like fractal noise, facades with windows, bricks, gradients with
// text-like strokes, each with a noisy alpha channel) to DXT1 and DXT5 with our codec and to PVRTC
// 4 bpp with our encoder, and in the same run with libsquish's range fit and cluster fit. Prints
// megapixels per second per thread (time spent inside the encoders, summed over the threads) and
// PSNR against the source: RGB for DXT1 and PVRTC RGB, RGBA for DXT5 and PVRTC RGBA.
//
// Usage: bench_texture_compression [textures=64] [side=1024] [threads=4] [pvrtc quality=1]
// Targets: PVRTC RGB within 2 dB of DXT1 PSNR on the same images; our DXT at least as fast as
// libsquish's range fit.

#include "PVRTexLib/PvrTexture.h"
#include "PVRTexLib/PvrtcDecoder.h"
#include "PVRTexLib/PvrtcEncoder.h"
#include "YMR_Core/Image.h"
#include "YMR_Raster/DxtCodec.h"

#include <squish.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times several texture encoders on the same generated images and measures how much each one
// loses. main first fills a set of RGBA textures in parallel, then copies it with alpha forced to
// 255 for the codecs judged on RGB alone. A table pairs each encoder with a decoder, and its rows
// run one after another. Within a row, threads draw texture indices from an atomic counter, encode
// under the clock, decode off it, and add time and squared error to a shared total under a mutex.
// The closing line picks PSNR values by their position in that table.
double now()
{
    // The steady clock cannot jump when the system time is adjusted. Its epoch is arbitrary, so
    // only differences between two calls mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Smooth value noise in [0, 1] of a lattice of period cells, bilinear with a smoothstep.
class Noise
{
public:
    Noise(unsigned seed, int period) : m_period(period), m_values(size_t(period) * period)
    {
        // The lattice depends only on the seed, so a texture comes out the same in every run with
        // the same standard library.
        std::mt19937 rng(seed);
        for (float& v : m_values) {
            v = std::uniform_real_distribution<float>(0, 1)(rng);
        }
    }
    float at(float x, float y) const
    {
        // floor rather than a plain cast, which rounds towards zero: -0.5 must land in cell -1
        // with fraction 0.5, not in cell 0 with a negative fraction.
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        float fx = x - x0, fy = y - y0;
        // The smoothstep has zero slope at both ends, so neighbouring cells join without a visible
        // crease. A fraction of 0.25 becomes 0.0625 * 2.5 = 0.156.
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        // Wraps lattice indices so that the noise repeats every m_period cells. The remainder of a
        // negative number is negative in C++, hence the added period: with 256, index -1 gives 255
        // and index 256 gives 0.
        auto v = [this](int i, int j) {
            return m_values[size_t(((j % m_period) + m_period) % m_period) * m_period +
                            ((i % m_period) + m_period) % m_period];
        };
        const float top = v(x0, y0) * (1 - fx) + v(x0 + 1, y0) * fx;
        const float bottom = v(x0, y0 + 1) * (1 - fx) + v(x0 + 1, y0 + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    }

private:
    int m_period;
    std::vector<float> m_values;
};

float fractal(const std::vector<Noise>& octaves, float x, float y)
{
    float sum = 0, amplitude = 0.5f, scale = 1;
    for (const Noise& n : octaves) {
        sum += amplitude * n.at(x * scale, y * scale);
        amplitude *= 0.5f;
        scale *= 2;
    }
    return sum;
}

uint8_t byte(float v)
{
    // Clamping comes first because converting an out-of-range float to an integer is undefined.
    // Adding 0.5 rounds to nearest, and the top value 255.5 still truncates to 255.
    return uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// The result depends only on index and side, with no shared state, so threads can build textures
// in any order. The index modulo 4 selects the kind of picture.
std::vector<uint8_t> makeTexture(int index, unsigned side)
{
    std::vector<Noise> octaves;
    for (int o = 0; o < 7; ++o) {
        // Seven octaves per texture and a seed step of 31 keep the seeds of different textures
        // from overlapping.
        octaves.emplace_back(unsigned(index * 31 + o), 256);
    }
    std::mt19937 rng(static_cast<unsigned>(index));
    auto uni = [&rng](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    // These draws are made for every kind, even where a value goes unused. Adding or reordering
    // draws changes the textures and so makes results incomparable with earlier runs.
    const float base[3] = {uni(60, 200), uni(60, 200), uni(60, 200)};
    const float cellW = uni(24, 64), cellH = uni(32, 80), brick = uni(10, 24);
    std::vector<uint8_t> px(size_t(side) * side * 4);
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            // The noise spans 8 lattice units whatever the side, so its features grow with the
            // texture. Window cells, bricks and strokes are measured in pixels and keep their size
            // instead.
            const float u = float(x) / side * 8, v = float(y) / side * 8;
            const float n = fractal(octaves, u, v), fine = octaves[6].at(u * 16, v * 16);
            float c[3];
            switch (index % 4) {
            case 0: // aerial: fields and roads in fractal noise
                for (int k = 0; k < 3; ++k) {
                    c[k] = base[k] * (0.4f + 1.2f * n) + 40 * (fine - 0.5f);
                }
                // Roads lie where the sine crosses zero; adding n to the phase bends them along
                // the terrain.
                if (std::fabs(std::sin(u * 3.1f + n * 4)) < 0.04f) {
                    c[0] = c[1] = c[2] = 90;
                }
                break;
            case 1: { // facade: a wall with a grid of dark windows and light frames
                const float fx = std::fmod(float(x), cellW) / cellW, fy = std::fmod(float(y), cellH) / cellH;
                const bool window = fx > 0.25f && fx < 0.75f && fy > 0.2f && fy < 0.7f;
                // The frame is a slightly larger rectangle around the window, with the window
                // itself excluded.
                const bool frame = !window && fx > 0.2f && fx < 0.8f && fy > 0.15f && fy < 0.75f;
                for (int k = 0; k < 3; ++k) {
                    c[k] = window ? 30 + 60 * n + 20 * k : frame ? 220 : base[k] * (0.8f + 0.4f * n);
                }
                break;
            }
            case 2: { // bricks with mortar lines
                const unsigned row = unsigned(y / brick);
                // Odd rows shift by half a brick, since a brick is 2 * brick long. With brick =
                // 10, upright joints start at x = 0, 20, 40 in row 0 and at x = 10, 30, 50 in row
                // 1.
                const float off = row % 2 ? brick : 0;
                const bool mortar = std::fmod(float(y), brick) < 2 || std::fmod(x + off, brick * 2) < 2;
                for (int k = 0; k < 3; ++k) {
                    c[k] = mortar ? 200
                                  : base[k] * (0.6f + 0.8f * octaves[0].at(float(row),
                                                                           float((x + off) / (brick * 2)))) +
                                        30 * (fine - 0.5f);
                }
                break;
            }
            default: // gradients with thin dark strokes
                for (int k = 0; k < 3; ++k) {
                    c[k] = base[k] * (0.3f + float(x) / side) + 60 * (n - 0.5f);
                }
                // Slanted strokes, about 41 / 0.37 = 111 pixels apart along x and 1.5 / 0.37 = 4
                // pixels wide. The noise condition breaks them into pieces.
                if (std::fmod(x * 0.37f + y * 0.11f, 41.0f) < 1.5f && n > 0.5f) {
                    c[0] = c[1] = c[2] = 20;
                }
            }
            uint8_t* p = &px[(size_t(y) * side + x) * 4];
            p[0] = byte(c[0]);
            p[1] = byte(c[1]);
            p[2] = byte(c[2]);
            // Stretches the noise so that alpha has flat areas as well as ramps: values up to
            // 0.125 become fully transparent and values from 0.75 fully opaque.
            p[3] = byte(255 * std::clamp(1.6f * octaves[1].at(u * 0.5f, v * 0.5f) - 0.2f, 0.0f, 1.0f));
        }
    }
    return px;
}

// Totals of one table row over all its textures and threads. samples counts compared channel
// values, not pixels, so RGB and RGBA errors are averaged alike.
struct Result
{
    double seconds = 0;
    double squaredError = 0;
    double samples = 0;
};

// Encoder: (pixels, side, encoded bytes out) ; decoder: (encoded, side, pixels out).
using Codec = std::function<void(const uint8_t*, unsigned, std::vector<uint8_t>&)>;

void report(const char* name, const Result& r, double megapixels)
{
    const double mse = r.squaredError / r.samples;
    // Because seconds is summed over threads, the quotient is a rate per thread. For 64 textures
    // of 1024 x 1024 (67.1 megapixels), four threads encoding for 2 s each give 67.1 / 8 = 8.4. A
    // lossless result has zero error and prints an infinite PSNR.
    std::printf("%-30s %8.2f Mpx/s per thread   PSNR %6.2f dB\n", name, megapixels / r.seconds,
                10 * std::log10(255.0 * 255.0 / mse));
}

} // namespace

int main(int argc, char** argv)
{
    // libsquish's whole-image calls would start their own OpenMP team; the rate is per thread.
    setenv("OMP_NUM_THREADS", "1", 1);
    const int count = argc > 1 ? std::atoi(argv[1]) : 64;
    const unsigned side = argc > 2 ? unsigned(std::atoi(argv[2])) : 1024;
    const int threads = argc > 3 ? std::atoi(argv[3]) : 4;
    const int quality = argc > 4 ? std::atoi(argv[4]) : 1;
    const size_t pixels = size_t(side) * side;
    std::printf("%d textures of %u x %u, %d threads, PVRTC quality %d\n", count, side, side, threads,
                quality);

    std::vector<std::vector<uint8_t>> textures(static_cast<size_t>(count));
    {
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                // Each index is handed out once, so every thread writes to its own slots and needs
                // no lock. The outer vector must keep its size while the threads run.
                for (int i; (i = next++) < count;) {
                    textures[static_cast<size_t>(i)] = makeTexture(i, side);
                }
            });
        }
        for (auto& t : pool) {
            t.join();
        }
    }

    // DXT1 and PVRTC RGB get the same textures made opaque: DXT1 would turn low alpha black.
    std::vector<std::vector<uint8_t>> opaque = textures;
    for (auto& t : opaque) {
        for (size_t p = 3; p < t.size(); p += 4) {
            t[p] = 255;
        }
    }

    // One row of the comparison. Both callables size their output themselves, which lets a thread
    // pass the same buffers for every texture.
    struct Entry
    {
        const char* name;
        bool alpha; // error over RGBA, else RGB
        std::function<void(const std::vector<uint8_t>&, std::vector<uint8_t>&)> encode;
        std::function<void(const std::vector<uint8_t>&, std::vector<uint8_t>&)> decode;
    };
    auto dxt = [side](int format) {
        // The inner lambda captures by value because it is stored in the table and outlives this
        // call.
        return [side, format](const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
            out.resize(kvo::IImage::LevelSize(format, side, side));
            kvo::DxtCodec::Compress(in.data(), side, side, size_t(side) * 4, out.data(), format);
        };
    };
    auto squishEncode = [side](int flags) {
        return [side, flags](const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
            out.resize(size_t(squish::GetStorageRequirements(int(side), int(side), flags)));
            squish::CompressImage(in.data(), int(side), int(side), out.data(), flags);
        };
    };
    // Also decodes the output of our own DXT encoder, so PSNR differences between DXT rows come
    // from the encoders and not from the decoders.
    auto squishDecode = [side](int flags) {
        return [side, flags](const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
            out.resize(size_t(side) * side * 4);
            squish::DecompressImage(out.data(), int(side), int(side), in.data(), flags);
        };
    };
    auto pvrtc = [side, quality](bool alpha) {
        return [side, quality, alpha](const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
            kvo::pvr::TextureHeader header;
            header.width = header.height = side;
            kvo::pvr::Texture texture(header, in.data());
            texture.transcode(alpha ? kvo::pvr::PVRTC_4bpp_RGBA : kvo::pvr::PVRTC_4bpp_RGB,
                              kvo::pvr::UnsignedInteger, kvo::pvr::Linear, kvo::pvr::Quality(quality));
            // This copy and the construction of the texture above fall within the timed span, as
            // the caller times the whole callable.
            out = texture.data();
        };
    };
    auto pvrtcDecode = [side](const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
        out.resize(size_t(side) * side * 4);
        kvo::pvr::PvrtcDecoder::Decode(in.data(), side, side, out.data());
    };
    // The order matters: the summary at the end reads rows 0, 3, 4 and 7 by index. A row inserted
    // or moved here needs those indices changed too.
    const std::vector<Entry> entries = {
        {"DXT1 ours", false, dxt(kvo::IImage::DXT1), squishDecode(squish::kDxt1)},
        {"DXT1 libsquish range fit", false, squishEncode(squish::kDxt1 | squish::kColourRangeFit),
         squishDecode(squish::kDxt1)},
        {"DXT1 libsquish cluster fit", false, squishEncode(squish::kDxt1 | squish::kColourClusterFit),
         squishDecode(squish::kDxt1)},
        {"PVRTC 4bpp RGB ours", false, pvrtc(false), pvrtcDecode},
        {"DXT5 ours", true, dxt(kvo::IImage::DXT5), squishDecode(squish::kDxt5)},
        {"DXT5 libsquish range fit", true, squishEncode(squish::kDxt5 | squish::kColourRangeFit),
         squishDecode(squish::kDxt5)},
        {"DXT5 libsquish cluster fit", true, squishEncode(squish::kDxt5 | squish::kColourClusterFit),
         squishDecode(squish::kDxt5)},
        {"PVRTC 4bpp RGBA ours", true, pvrtc(true), pvrtcDecode},
    };
    const double megapixels = double(pixels) * count / 1e6;
    std::vector<double> psnr;
    for (const Entry& e : entries) {
        Result total;
        std::mutex lock;
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                // Declared outside the loop so that, after a thread's first texture, the resizing
                // normally finds enough capacity and adds no allocation to the timing.
                std::vector<uint8_t> encoded, decoded;
                for (int i; (i = next++) < count;) {
                    const std::vector<uint8_t>& src = e.alpha ? textures[size_t(i)] : opaque[size_t(i)];
                    const double start = now();
                    e.encode(src, encoded);
                    const double spent = now() - start;
                    e.decode(encoded, decoded);
                    double sq = 0;
                    const int channels = e.alpha ? 4 : 3;
                    for (size_t p = 0; p < pixels; ++p) {
                        for (int c = 0; c < channels; ++c) {
                            // Decoded pixels have four bytes even for RGB rows, so the stride
                            // stays 4 and only the channel count leaves alpha out.
                            const double d = double(src[p * 4 + c]) - decoded[p * 4 + c];
                            sq += d * d;
                        }
                    }
                    // Taken once per texture, after the heavy work and outside the timed span, so
                    // waiting for it does not count as encoding time.
                    std::lock_guard<std::mutex> guard(lock);
                    total.seconds += spent;
                    total.squaredError += sq;
                    total.samples += double(pixels) * channels;
                }
            });
        }
        for (auto& t : pool) {
            t.join();
        }
        report(e.name, total, megapixels);
        psnr.push_back(10 * std::log10(255.0 * 255.0 * total.samples / total.squaredError));
    }
    // Both differences are PVRTC minus DXT, so a negative number means that PVRTC loses more.
    std::printf("PVRTC RGB - DXT1 (ours): %+.2f dB; PVRTC RGBA - DXT5 (ours): %+.2f dB\n", psnr[3] - psnr[0],
                psnr[7] - psnr[4]);
    return 0;
}
