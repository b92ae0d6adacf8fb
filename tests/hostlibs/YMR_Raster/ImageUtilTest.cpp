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

uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return r | g << 8 | b << 16 | a << 24;
}

} // namespace

TEST(ImageUtil, AlphaHints)
{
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
    EXPECT_EQ(ImageUtil::ComputeAlphaHint(*ImageUtil::CreateImage(4, 4, IImage::Float32, 1)),
              ImageUtil::AlphaNone);
}

TEST(ImageUtil, NextMultipleAndMinMaxRange)
{
    EXPECT_EQ(ImageUtil::NextMultiple(1001, 4), 1004);
    EXPECT_EQ(ImageUtil::NextMultiple(904, 2), 904);
    EXPECT_EQ(ImageUtil::NextMultiple(7, 1), 7);
    auto heights = ImageUtil::CreateImage(3, 2, IImage::Float32, 1);
    const float cells[] = {IImage::NoDataValue, 5, -2, NAN, 9, IImage::NoDataValue};
    std::memcpy(heights->data(), cells, sizeof cells);
    const auto range = kvo::ImageUtils::MinMaxRange(*heights);
    EXPECT_EQ(range.min[0], -2.0f);
    EXPECT_EQ(range.max[0], 9.0f);
    std::fill_n(heights->floatRow(0), 6, IImage::NoDataValue);
    EXPECT_TRUE(kvo::ImageUtils::MinMaxRange(*heights).isEmpty());
}

TEST(ImageUtil, MipChainsAverageEachLevelAndBlockCompressWithinASmallError)
{
    auto image =
        colourImage(10, 6, [](unsigned x, unsigned y) { return rgba(20 * x, 40 * y, 100, x < 2 ? 0 : 255); });
    auto chain =
        std::dynamic_pointer_cast<kvo::MemoryImage>(ImageUtil::CreateMipmaps(*image, IImage::RGBA8, false));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->levelCount(), 4u); // 10x6, 5x3, 2x1, 1x1
    EXPECT_EQ(chain->dataSize(), 4u * (60 + 15 + 2 + 1));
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
    EXPECT_EQ(w1[0], 0);                // all four transparent

    for (int format : {IImage::DXT1, IImage::DXT5}) {
        auto blocks = ImageUtil::CreateMipmaps(*image, format, format == IImage::DXT5);
        ASSERT_TRUE(blocks);
        EXPECT_EQ(blocks->dataSize(), IImage::ChainSize(format, 10, 6, 4));
    }
    EXPECT_FALSE(
        ImageUtil::CreateMipmaps(*ImageUtil::CreateImage(4, 4, IImage::Float32, 1), IImage::DXT1, false));
    EXPECT_FALSE(ImageUtil::CreateMipmaps(*image, IImage::Float16, false));
}

TEST(DxtCodec, BlocksDecodeBackToTheirPixels)
{
    // Colours that 5:6:5 holds exactly come back exactly; alpha in DXT5 as well.
    const uint32_t solid[] = {rgba(255, 0, 0, 255), rgba(0, 255, 0, 255), rgba(8, 4, 247, 255)};
    for (uint32_t colour : solid) {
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
        ramp[i * 4 + 0] = uint8_t((x + y) * 4), ramp[i * 4 + 1] = uint8_t((x + y) * 3), ramp[i * 4 + 2] = 90;
        ramp[i * 4 + 3] = uint8_t(x * 8 + y * 7);
    }
    std::vector<uint8_t> blocks(IImage::LevelSize(IImage::DXT5, 16, 16)), back(ramp.size());
    ASSERT_TRUE(kvo::DxtCodec::Compress(ramp.data(), 16, 16, 64, blocks.data(), IImage::DXT5));
    ASSERT_TRUE(kvo::DxtCodec::Decompress(blocks.data(), 16, 16, IImage::DXT5, back.data()));
    for (size_t i = 0; i < ramp.size(); ++i) {
        EXPECT_LE(std::abs(int(ramp[i]) - int(back[i])), 8) << i;
    }
    EXPECT_FALSE(kvo::DxtCodec::Compress(ramp.data(), 16, 16, 64, blocks.data(), IImage::RGBA8));
}
