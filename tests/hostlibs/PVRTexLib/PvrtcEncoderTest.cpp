/*
 * Judges the PVRTC encoder by round trips: computed images are encoded, read back by a reference
 * decoder and held to a minimum PSNR or a tolerance per channel, with DXT1 as a second measure for
 * opaque images. Separate tests fix the order of the words, the storage of very small levels and
 * the refusal of unusable sizes. The last test goes through the Texture class, where MIP levels
 * have to be made before transcoding, because a compressed texture accepts neither step.
 */
#include "PVRTexLib/PvrtcEncoder.h"
#include "PVRTexLib/PvrTexture.h"
#include "PVRTexLib/PvrtcDecoder.h"
#include "YMR_Core/Image.h"
#include "YMR_Raster/DxtCodec.h"
#include "support/PvrtcReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using kvo::pvr::PvrtcDecoder;
using kvo::pvr::PvrtcEncoder;

namespace {

enum class Kind
{
    Gradient,  // smooth ramps in three directions
    Scene,     // waves, hard-edged rectangles and fine stripes
    AlphaDisc, // the scene fading out to transparent at the edges
};

// Returns RGBA rows of 4 bytes a pixel. The pixels come from formulas alone, so the PSNR limits in
// the tests meet the same image on each run.
std::vector<uint8_t> makeImage(unsigned w, unsigned h, Kind kind)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            const double u = double(x) / w, v = double(y) / h;
            if (kind == Kind::Gradient) {
                p[0] = uint8_t(40 + 200 * u);
                p[1] = uint8_t(220 - 180 * v);
                p[2] = uint8_t(60 + 100 * (u + v) / 2);
                p[3] = 255;
                continue;
            }
            // The waves fit a byte without clamping: red spans 38 to 218, green 40 to 180 and blue
            // 30 to 150.
            double r = 128 + 90 * std::sin(u * 9) * std::cos(v * 7), g = 110 + 70 * std::sin((u + v) * 13),
                   b = 90 + 60 * std::cos(u * 21 - v * 5);
            // Cells of 24 x 16 pixels are filled where column plus row divides by 5: pixel (50,
            // 50) lies in cell (2, 3), so it is part of a frame.
            if ((x / 24 + y / 16) % 5 == 0) {
                r = 230, g = 225, b = 210; // a window frame
            }
            // Comes after the frame, so a joint darkens that too: 230 becomes 115.
            if (x % 32 < 2) {
                r *= 0.5, g *= 0.5, b *= 0.5; // a dark joint
            }
            p[0] = uint8_t(std::lround(r));
            p[1] = uint8_t(std::lround(g));
            p[2] = uint8_t(std::lround(b));
            // d is 0 in the centre, 1 at the middle of a side and about 1.41 in a corner. Alpha is
            // full up to d = 0.4, 102 at the middle of a side and 0 from d = 1.4 on.
            const double d = std::hypot(u - 0.5, v - 0.5) * 2;
            p[3] = kind == Kind::AlphaDisc ? uint8_t(std::lround(255 * std::clamp(1.4 - d, 0.0, 1.0))) : 255;
        }
    }
    return px;
}

// A refusal is reported with EXPECT because gtest's ASSERT macros need a function that returns
// void.
std::vector<uint8_t> encode(const std::vector<uint8_t>& px, unsigned w, unsigned h, bool alpha,
                            int passes = 2)
{
    // The filler makes words that the encoder failed to write decode as wrong colours instead of a
    // plausible black.
    std::vector<uint8_t> blocks(PvrtcEncoder::DataSize(w, h), 0xCD);
    EXPECT_TRUE(PvrtcEncoder::Encode(px.data(), w, h, alpha, passes, blocks.data()));
    return blocks;
}

// PSNR of the same pixels after a trip through DXT1, over the three colour channels only, so that
// it compares directly with the PVRTC figure of an opaque image.
double dxt1Psnr(const std::vector<uint8_t>& px, unsigned w, unsigned h)
{
    std::vector<uint8_t> blocks(kvo::IImage::LevelSize(kvo::IImage::DXT1, w, h)), back(px.size());
    kvo::DxtCodec::Compress(px.data(), w, h, size_t(w) * 4, blocks.data(), kvo::IImage::DXT1);
    kvo::DxtCodec::Decompress(blocks.data(), w, h, kvo::IImage::DXT1, back.data());
    return pvrtcref::psnr(px, back, 3);
}

} // namespace

TEST(PvrtcEncoder, WordsLieInTheMortonOrderOfTheFormat)
{
    // The worked example of the published description: word (13, 2) of a 16 x 4-word image is 54.
    EXPECT_EQ(PvrtcEncoder::MortonIndex(13, 2, 16, 4), 54u);
    // In the 54 above, the two low bits of x = 13 and y = 2 interleave to 2 + 4; the upper bits of
    // x, which have no partner in y, follow as 16 + 32.
    EXPECT_EQ(PvrtcEncoder::MortonIndex(0, 1, 4, 4), 1u); // y takes the lower bit
    EXPECT_EQ(PvrtcEncoder::MortonIndex(1, 0, 4, 4), 2u);
    // Square, wide and tall images: the bits left over after interleaving come from x in one case
    // and from y in the other.
    for (auto [wx, wy] : {std::pair{2u, 2u}, {8u, 8u}, {16u, 4u}, {2u, 16u}}) {
        std::vector<bool> seen(size_t(wx) * wy, false);
        for (unsigned y = 0; y < wy; ++y) {
            for (unsigned x = 0; x < wx; ++x) {
                const uint32_t index = PvrtcEncoder::MortonIndex(x, y, wx, wy);
                ASSERT_EQ(index, pvrtcref::wordOffset(x, y, wx, wy))
                    << wx << "x" << wy << " at " << x << "," << y;
                // As many positions as words and no index twice: each word has a place of its own.
                ASSERT_FALSE(seen[index]);
                seen[index] = true;
            }
        }
    }
}

TEST(PvrtcEncoder, DecodedImagesStayCloseToTheSourceAndToDxt1)
{
    struct Case
    {
        const char* name;
        Kind kind;
        unsigned w, h;
        bool alpha;
        double minPsnr;   // against the source, read back by the reference reader
        // The alpha case leaves this out, which makes it 0; it is read only for opaque cases.
        double belowDxt1; // how far below DXT1's PSNR it may be (published encoders: 1 to 6 dB)
    } cases[] = {
        // A ramp that does not tile is PVRTC's hard case: its decoder blends across the wrapped edge.
        {"gradient", Kind::Gradient, 64, 64, false, 36, 3.0},
        {"scene", Kind::Scene, 128, 128, false, 31, 2.0},
        {"wide scene", Kind::Scene, 128, 32, false, 29, 2.0},
        {"scene with alpha", Kind::AlphaDisc, 64, 64, true, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> px = makeImage(c.w, c.h, c.kind);
        const std::vector<uint8_t> blocks = encode(px, c.w, c.h, c.alpha);
        const std::vector<uint8_t> back = pvrtcref::decode(blocks.data(), c.w, c.h);
        const double psnr = pvrtcref::psnr(px, back, c.alpha ? 4 : 3);
        EXPECT_GE(psnr, c.minPsnr);
        if (!c.alpha) {
            EXPECT_GE(psnr, dxt1Psnr(px, c.w, c.h) - c.belowDxt1);
        } else {
            // PSNR averages over the image and could hide a few pixels of badly wrong alpha, so
            // each alpha byte has its own limit.
            for (size_t i = 3; i < px.size(); i += 4) {
                ASSERT_NEAR(back[i], px[i], 40) << "alpha of pixel " << i / 4;
            }
        }
        // The kit's own decoder, with the exact integer steps, reads the same image (the reference
        // reader rounds 4-bit translucent colours differently, by up to 6 levels).
        std::vector<uint8_t> exact(px.size());
        ASSERT_TRUE(PvrtcDecoder::Decode(blocks.data(), c.w, c.h, exact.data()));
        for (size_t i = 0; i < exact.size(); ++i) {
            ASSERT_NEAR(exact[i], back[i], 6) << "byte " << i;
        }
    }
}

TEST(PvrtcEncoder, MorePassesNeverLoseQuality)
{
    const std::vector<uint8_t> px = makeImage(64, 64, Kind::Scene);
    double previous = 0;
    for (int passes : {1, 2, 4}) {
        const double psnr =
            pvrtcref::psnr(px, pvrtcref::decode(encode(px, 64, 64, false, passes).data(), 64, 64), 3);
        // The slack is against the run just before, not the best so far, so two steps may lose up
        // to 0.1 dB together. The first run only has to beat 0.
        EXPECT_GE(psnr, previous - 0.05) << passes << " passes";
        previous = psnr;
    }
}

TEST(PvrtcEncoder, FlatColoursComeBackWithinTheirQuantisation)
{
    struct Case
    {
        uint8_t r, g, b, a;
        bool alpha;
        int colourTolerance, alphaTolerance;
    } cases[] = {
        {200, 100, 50, 255, false, 5, 0}, // 5 bits a channel: steps of about 8
        {0, 0, 0, 255, false, 0, 0},      {255, 255, 255, 255, true, 0, 0},
        {30, 160, 90, 128, true, 9, 17}, // translucent: 4 bits a colour, 3 bits of alpha
        {0, 0, 0, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a));
        std::vector<uint8_t> px(16 * 16 * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
        }
        const std::vector<uint8_t> back = pvrtcref::decode(encode(px, 16, 16, c.alpha).data(), 16, 16);
        for (size_t i = 0; i < px.size(); i += 4) {
            for (int k = 0; k < 3; ++k) {
                // One level beyond the table allows for rounding, so flat black may come back as
                // 1.
                ASSERT_NEAR(back[i + k], px[i + k], c.colourTolerance + 1) << "pixel " << i / 4;
            }
            // Without alpha the result must read as opaque, whatever the source held.
            ASSERT_NEAR(back[i + 3], c.alpha ? c.a : 255, c.alphaTolerance + 1);
        }
    }
}

TEST(PvrtcEncoder, SmallLevelsAreStoredAsEightByEightAndReadFromTheCorner)
{
    for (unsigned side : {4u, 2u, 1u}) {
        SCOPED_TRACE(side);
        // 8 x 8 pixels at 4 bits each make 32 bytes, the smallest level there is.
        EXPECT_EQ(PvrtcEncoder::DataSize(side, side), 32u);
        std::vector<uint8_t> px(size_t(side) * side * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            // Green climbs by 10 a pixel in row order, at most to 210 for side 4, so pixels read
            // from the wrong place cost PSNR.
            px[i] = 180, px[i + 1] = uint8_t(60 + 10 * (i / 4)), px[i + 2] = 40, px[i + 3] = 255;
        }
        const std::vector<uint8_t> back = pvrtcref::decode(encode(px, side, side, false).data(), side, side);
        EXPECT_GE(pvrtcref::psnr(px, back, 3), 30);
    }
}

TEST(PvrtcEncoder, RefusesSidesThatAreNoPowerOfTwo)
{
    // The output has room for the next valid width, 16, and its pattern shows whether a refused
    // call wrote anything.
    std::vector<uint8_t> px(12 * 8 * 4, 0), blocks(PvrtcEncoder::DataSize(16, 8), 0xAB);
    EXPECT_FALSE(PvrtcEncoder::Encode(px.data(), 12, 8, false, 1, blocks.data()));
    // Zero needs its own case: the usual bit test n & (n - 1) would take it for a power of two.
    EXPECT_FALSE(PvrtcEncoder::Encode(px.data(), 0, 8, false, 1, blocks.data()));
    EXPECT_EQ(blocks, std::vector<uint8_t>(blocks.size(), 0xAB));
}

TEST(PvrTexture, MipChainAveragesTwoByTwoAndTranscodesEveryLevel)
{
    kvo::pvr::TextureHeader header;
    header.width = 4;
    header.height = 2;
    // Columns of 0, 40, 80, 120 in red; green 10 on the first row and 30 on the second.
    std::vector<uint8_t> px;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            px.insert(px.end(), {uint8_t(40 * x), uint8_t(y ? 30 : 10), 0, 255});
        }
    }
    kvo::pvr::Texture texture(header, px.data());
    ASSERT_TRUE(texture.generateMipmaps());
    ASSERT_EQ(texture.header().mipLevels, 3u); // 4x2, 2x1, 1x1
    // The left pixel averages red 0, 40, 0, 40 to 20 and the right one 80, 120, 80, 120 to 100;
    // green is (10 + 10 + 30 + 30) / 4 = 20 in both. Bytes 4 and 5 belong to the right pixel.
    const uint8_t* l1 = texture.surface(1);
    EXPECT_EQ(std::vector<int>({l1[0], l1[1], l1[4], l1[5]}), std::vector<int>({20, 20, 100, 20}));
    // Level 1 is one row high, so only its two pixels are averaged: (20 + 100) / 2 = 60.
    const uint8_t* l2 = texture.surface(2);
    EXPECT_EQ(std::vector<int>({l2[0], l2[1], l2[3]}), std::vector<int>({60, 20, 255}));

    ASSERT_TRUE(texture.transcode(kvo::pvr::PVRTC_4bpp_RGB, kvo::pvr::UnsignedInteger, kvo::pvr::Linear,
                                  kvo::pvr::Fast));
    // Plain numbers instead of the enum names, so that renumbering an enum fails here.
    EXPECT_EQ(texture.header().pixelFormat, 2u);
    EXPECT_EQ(texture.header().channelType, 10u);
    EXPECT_EQ(texture.data().size(), 3 * 32u); // every level at least 8 x 8 pixels of words
    // A compressed texture is neither transcoded again nor given MIP levels.
    EXPECT_FALSE(texture.generateMipmaps());
    EXPECT_FALSE(texture.transcode(kvo::pvr::PVRTC_4bpp_RGBA, 0, 0, kvo::pvr::Fast));

    // A width of 6 is refused, and the header must still name the old format: a failed transcode
    // may not leave the texture half changed.
    kvo::pvr::TextureHeader odd;
    odd.width = 6;
    odd.height = 4;
    kvo::pvr::Texture notPowerOfTwo(odd);
    EXPECT_FALSE(notPowerOfTwo.transcode(kvo::pvr::PVRTC_4bpp_RGB, 0, 0, kvo::pvr::Fast));
    EXPECT_EQ(notPowerOfTwo.header().pixelFormat, kvo::pvr::RGBA8888);
}
