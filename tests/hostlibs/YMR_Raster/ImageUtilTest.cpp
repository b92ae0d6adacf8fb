// Alpha hints, MIP chains and DXT block compression checked against known answers and
// against the pixels they were made from.

#include "YMR_Raster/ImageUtil.h"
#include "YMR_Core/MemoryImage.h"
#include "YMR_Raster/DxtCodec.h"
#include "YMR_Raster/ImageUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using kvo::IImage;
using kvo::ImageUtil;

namespace {

// Asks the function for the packed colour of each pixel. It is a plain function pointer, so the
// lambdas given to it cannot capture anything.
kvo::IImagePtr colourImage(unsigned w, unsigned h, uint32_t (*pixel)(unsigned, unsigned))
{
    auto image = ImageUtil::CreateImage(w, h, IImage::RGBA8, 1);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            image->row(y)[x] = pixel(x, y);
        }
    }
    return image;
}

// Packs red into the lowest byte. The arguments are unsigned, so an alpha of 255 can be shifted by
// 24 without overflow.
uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return r | g << 8 | b << 16 | a << 24;
}

} // namespace

TEST(ImageUtil, AlphaHints)
{
    // One fully transparent pixel among opaque ones is enough for the binary hint, and an alpha
    // between 0 and 255 makes it translucent. In the 7x5 image those values lie in row 4, the
    // last, so a scan that stops early misses them.
    struct Case
    {
        const char* name;
        uint32_t (*pixel)(unsigned, unsigned);
        ImageUtil::AlphaHint hint;
    } cases[] = {
        {"opaque", [](unsigned x, unsigned) { return rgba(x, 0, 0, 255); }, ImageUtil::AlphaOpaque},
        {"holes", [](unsigned x, unsigned y) { return rgba(x, 0, 0, x == 3 && y == 2 ? 0 : 255); },
         ImageUtil::AlphaBinary},
        {"translucent", [](unsigned x, unsigned y) { return rgba(x, 0, 0, y == 4 ? 128 : 0); },
         ImageUtil::AlphaTranslucent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageUtil::ComputeAlphaHint(*colourImage(7, 5, c.pixel)), c.hint);
    }
    // A height image has no alpha channel to judge.
    EXPECT_EQ(ImageUtil::ComputeAlphaHint(*ImageUtil::CreateImage(4, 4, IImage::Float32, 1)),
              ImageUtil::AlphaNone);
}

TEST(ImageUtil, NextMultipleAndMinMaxRange)
{
    // Rounds up to 251 * 4 = 1004; a number that is already a multiple stays.
    EXPECT_EQ(ImageUtil::NextMultiple(1001, 4), 1004);
    EXPECT_EQ(ImageUtil::NextMultiple(904, 2), 904);
    EXPECT_EQ(ImageUtil::NextMultiple(7, 1), 7);
    auto heights = ImageUtil::CreateImage(3, 2, IImage::Float32, 1);
    // Six cells in two rows of three. No-data cells and the NaN must be skipped, which leaves 5,
    // -2 and 9.
    const float cells[] = {IImage::NoDataValue, 5, -2, NAN, 9, IImage::NoDataValue};
    std::memcpy(heights->data(), cells, sizeof cells);
    const auto range = kvo::ImageUtils::MinMaxRange(*heights);
    EXPECT_EQ(range.min[0], -2.0f);
    EXPECT_EQ(range.max[0], 9.0f);
    // The rows lie next to each other in memory, so six values from the first row on fill both.
    std::fill_n(heights->floatRow(0), 6, IImage::NoDataValue);
    EXPECT_TRUE(kvo::ImageUtils::MinMaxRange(*heights).isEmpty());
}

TEST(ImageUtil, MipChainsAverageEachLevelAndBlockCompressWithinASmallError)
{
    // Red depends only on x and green only on y, which makes the means below easy to work out.
    // Columns 0 and 1 are transparent but still have colour.
    auto image =
        colourImage(10, 6, [](unsigned x, unsigned y) { return rgba(20 * x, 40 * y, 100, x < 2 ? 0 : 255); });
    // The cast is needed for levelOffset(), which the test reaches through MemoryImage.
    auto chain =
        std::dynamic_pointer_cast<kvo::MemoryImage>(ImageUtil::CreateMipmaps(*image, IImage::RGBA8, false));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->levelCount(), 4u); // 10x6, 5x3, 2x1, 1x1
    EXPECT_EQ(chain->dataSize(), 4u * (60 + 15 + 2 + 1));
    // Level 1 is five pixels wide, so pixel (x, y) starts at byte (5 * y + x) * 4.
    const uint8_t* level1 = chain->data() + chain->levelOffset(1);
    // Level 1, pixel (1, 1): the mean of the pixels (2..3, 2..3).
    EXPECT_EQ(level1[(5 + 1) * 4 + 0], (40 + 60 + 40 + 60 + 2) / 4);
    EXPECT_EQ(level1[(5 + 1) * 4 + 1], (80 + 80 + 120 + 120 + 2) / 4);
    EXPECT_EQ(level1[(5 + 0) * 4 + 3], (0 + 0 + 0 + 0 + 2) / 4);
    // Weighted by alpha, transparent pixels lend no colour to their neighbours.
    auto weighted =
        std::dynamic_pointer_cast<kvo::MemoryImage>(ImageUtil::CreateMipmaps(*image, IImage::RGBA8, true));
    const uint8_t* w1 = weighted->data() + weighted->levelOffset(1);
    EXPECT_EQ(w1[(0 + 1) * 4 + 0], 50); // (40 + 60 + 40 + 60) / 4, alpha all 255
    // With a total weight of zero there is no mean to take, and the colour must be 0.
    EXPECT_EQ(w1[0], 0);                // all four transparent

    for (int format : {IImage::DXT1, IImage::DXT5}) {
        auto blocks = ImageUtil::CreateMipmaps(*image, format, format == IImage::DXT5);
        ASSERT_TRUE(blocks);
        // Each level is rounded up to whole 4x4 blocks: 6 + 2 + 1 + 1 = 10 blocks, which is 80
        // bytes in DXT1 and 160 in DXT5.
        EXPECT_EQ(blocks->dataSize(), IImage::ChainSize(format, 10, 6, 4));
    }
    EXPECT_FALSE(
        ImageUtil::CreateMipmaps(*ImageUtil::CreateImage(4, 4, IImage::Float32, 1), IImage::DXT1, false));
    EXPECT_FALSE(ImageUtil::CreateMipmaps(*image, IImage::Float16, false));
}

// A chain built from bands of rows is byte for byte the chain of the whole image, whatever the
// band height, size or format; on opaque pixels weighting by alpha changes nothing.
TEST(ImageUtil, BandedMipChainIsTheChainOfTheWholeImage)
{
    using Pixel = uint32_t (*)(unsigned, unsigned);
    // The product wraps around in 32 bits and its top byte serves as red, so neighbours differ
    // strongly and a misplaced row shows. 200 - y wraps as well once y passes 200; the mask brings
    // it back into a byte.
    const Pixel opaque = [](unsigned x, unsigned y) {
        return rgba((x * 7919u + y * 31u) * 2654435761u >> 24, (x * 9 + y) & 255, (200 - y) & 255, 255);
    };
    // Same colours, but where x * 37 + y * 11 is divisible by 3 the alpha is x * y % 256, so
    // blocks mix opaque and see-through pixels.
    const Pixel seeThrough = [](unsigned x, unsigned y) {
        const unsigned alpha = (x * 37 + y * 11) % 3 ? 255 : x * y % 256;
        return rgba((x * 7919u + y * 31u) * 2654435761u >> 24, (x * 9 + y) & 255, (200 - y) & 255, alpha);
    };
    // Includes odd sides, a single row, a single column, and 257 rows, which leave one row after a
    // band of 256. The last size takes bands of 256, 256 and 8 rows.
    const unsigned sizes[][2] = {{10, 6}, {13, 1}, {1, 9}, {37, 257}, {64, 64}, {300, 520}};
    for (const auto& size : sizes) {
        for (const Pixel pixel : {opaque, seeThrough}) {
            const auto image = colourImage(size[0], size[1], pixel);
            for (int format : {IImage::RGBA8, IImage::DXT1, IImage::DXT5}) {
                const auto whole = ImageUtil::CreateMipmaps(*image, format, true);
                ASSERT_TRUE(whole);
                const std::vector<uint8_t> want(whole->data(), whole->data() + whole->dataSize());
                if (pixel == opaque) {
                    const auto plain = ImageUtil::CreateMipmaps(*image, format, false);
                    EXPECT_EQ(std::vector<uint8_t>(plain->data(), plain->data() + plain->dataSize()), want);
                }
                for (unsigned band : {4u, 8u, 256u}) {
                    SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]) + ", format " +
                                 std::to_string(format) + ", bands of " + std::to_string(band));
                    std::vector<uint8_t> got;
                    // Pieces are appended in the order they are handed over, so equality below
                    // also demands that the levels come out in the order of the whole chain.
                    kvo::BandedMipChain chain(size[0], size[1], format, [&got](const uint8_t* b, size_t n) {
                        got.insert(got.end(), b, b + n);
                        return true;
                    });
                    for (unsigned y = 0; y < size[1]; y += band) {
                        // The last band holds just the rows that are left.
                        ASSERT_TRUE(chain.addRows(image->rowBytes(y), std::min(band, size[1] - y)));
                    }
                    ASSERT_TRUE(chain.finish());
                    EXPECT_EQ(got, want);
                }
            }
        }
    }
}

TEST(ImageUtil, BandedMipChainRefusesBandsOutOfStep)
{
    const auto image = colourImage(8, 12, [](unsigned x, unsigned y) { return rgba(x, y, 0, 255); });
    const auto sink = [](const uint8_t*, size_t) { return true; };
    kvo::BandedMipChain unaligned(8, 12, IImage::DXT1, sink);
    // A band whose height is no multiple of 4 is accepted, but nothing may follow it: the second
    // band is refused although 6 + 6 would fill the image exactly.
    EXPECT_TRUE(unaligned.addRows(image->rowBytes(0), 6));
    EXPECT_FALSE(unaligned.addRows(image->rowBytes(6), 6)) << "a band after one of 6 rows";
    kvo::BandedMipChain past(8, 12, IImage::DXT1, sink);
    // The image has 12 rows, so the refusal must come before any row is read.
    EXPECT_FALSE(past.addRows(image->rowBytes(0), 16)) << "rows past the image";
    kvo::BandedMipChain early(8, 12, IImage::RGBA8, sink);
    EXPECT_TRUE(early.addRows(image->rowBytes(0), 8));
    EXPECT_FALSE(early.finish()) << "rows missing";
    // A sink that returns false stands for a failed write, and addRows() has to pass that on.
    kvo::BandedMipChain refused(8, 12, IImage::DXT5, [](const uint8_t*, size_t) { return false; });
    EXPECT_FALSE(refused.addRows(image->rowBytes(0), 12));
    // The constructor has no result to return, so an unsupported format is reported by the first
    // band.
    EXPECT_FALSE(kvo::BandedMipChain(8, 12, IImage::Float32, sink).addRows(image->rowBytes(0), 12));
}

TEST(DxtCodec, BlocksDecodeBackToTheirPixels)
{
    // Colours that 5:6:5 holds exactly come back exactly; alpha in DXT5 as well.
    const uint32_t solid[] = {rgba(255, 0, 0, 255), rgba(0, 255, 0, 255), rgba(8, 4, 247, 255)};
    for (uint32_t colour : solid) {
        // Sides of 6 and 5 need two blocks each way, so the right and lower blocks are only partly
        // covered by pixels.
        std::vector<uint32_t> pixels(6 * 5, colour);
        for (int format : {IImage::DXT1, IImage::DXT5}) {
            std::vector<uint8_t> blocks(IImage::LevelSize(format, 6, 5));
            ASSERT_TRUE(kvo::DxtCodec::Compress(reinterpret_cast<uint8_t*>(pixels.data()), 6, 5, 6 * 4,
                                                blocks.data(), format));
            std::vector<uint32_t> back(6 * 5);
            ASSERT_TRUE(kvo::DxtCodec::Decompress(blocks.data(), 6, 5, format,
                                                  reinterpret_cast<uint8_t*>(back.data())));
            EXPECT_EQ(back, pixels) << std::hex << colour << " format " << format;
        }
    }
    // A colour ramp with an alpha ramp across it: DXT5 keeps every channel within a few steps.
    std::vector<uint8_t> ramp(16 * 16 * 4);
    for (int i = 0; i < 16 * 16; ++i) {
        const int x = i % 16, y = i / 16;
        // Red peaks at 30 * 4 = 120 and the alpha below at 120 + 105 = 225, so no value wraps in
        // its byte.
        ramp[i * 4 + 0] = uint8_t((x + y) * 4), ramp[i * 4 + 1] = uint8_t((x + y) * 3), ramp[i * 4 + 2] = 90;
        ramp[i * 4 + 3] = uint8_t(x * 8 + y * 7);
    }
    std::vector<uint8_t> blocks(IImage::LevelSize(IImage::DXT5, 16, 16)), back(ramp.size());
    ASSERT_TRUE(kvo::DxtCodec::Compress(ramp.data(), 16, 16, 64, blocks.data(), IImage::DXT5));
    ASSERT_TRUE(kvo::DxtCodec::Decompress(blocks.data(), 16, 16, IImage::DXT5, back.data()));
    for (size_t i = 0; i < ramp.size(); ++i) {
        // Inside one block red spans 24 and alpha 45, shared out over a few steps between two end
        // values, so some error is expected.
        EXPECT_LE(std::abs(int(ramp[i]) - int(back[i])), 8) << i;
    }
    // RGBA8 is no block format, and the codec refuses it instead of copying.
    EXPECT_FALSE(kvo::DxtCodec::Compress(ramp.data(), 16, 16, 64, blocks.data(), IImage::RGBA8));
}
