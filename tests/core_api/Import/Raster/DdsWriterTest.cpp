// DDS headers against the fields readers check, and the files written.

#include "support/LogCapture.h"

#include "YMR_Core/Log.h"

#include "core_api/Import/Raster/DdsWriter.h"

#include "YMR_Core/MemoryImage.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using kvo::IImage;
using kvo::api::makeDdsHeader;

// Compares the header words of makeDdsHeader with a table of sizes, formats and mip chains, then
// lets writeDds put images on disk. The header is read as an array of 32-bit words, each checked
// by its index. The second test looks at the file's length, at an image without pixels and at a
// path that cannot be written, the last two also through the log.
TEST(DdsWriter, HeadersNameSizeFormatAndMipChain)
{
    // The size counts the top level alone: for DXT1 at 2048 x 2048 that is 512 * 512 blocks of 8
    // bytes, 2097152, whatever the chain. DXT5 at 6 x 6 takes 2 * 2 blocks of 16 bytes, 64. The
    // uncompressed rows expect the bytes of one pixel row, such as 256 * 4 = 1024. More than one
    // level adds 0x20000 to the flags and turns caps from 0x1000 into 0x401008.
    struct Case
    {
        const char* name;
        unsigned w, h, levels;
        int format;
        uint32_t flags, size, pfFlags, fourCC, bits, masks[4], caps;
    } cases[] = {
        {"DXT1 chain", 2048, 2048, 12, IImage::DXT1, 0xA1007, 2097152, 0x4, 0x31545844, 4, {}, 0x401008},
        // Edge blocks count whole: one block per 4 x 4 started.
        {"DXT5 6x6", 6, 6, 1, IImage::DXT5, 0x81007, 64, 0x4, 0x35545844, 8, {}, 0x1000},
        {"DXT1 1004x600",
         1004,
         600,
         10,
         IImage::DXT1,
         0xA1007,
         251 * 150 * 8,
         0x4,
         0x31545844,
         4,
         {},
         0x401008},
        {"RGBA",
         256,
         128,
         1,
         IImage::RGBA8,
         0x100F,
         1024,
         0x41,
         0,
         32,
         {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
         0x1000},
        {"BGRA chain",
         256,
         128,
         9,
         IImage::BGRA8,
         0x2100F,
         1024,
         0x41,
         0,
         32,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         0x401008},
        {"float", 100, 10, 1, IImage::Float32, 0x81007, 400, 0x4, 114, 32, {}, 0x1000},
        {"half float", 100, 10, 1, IImage::Float16, 0x81007, 200, 0x4, 111, 16, {}, 0x1000},
        {"unknown", 8, 8, 1, 9, 0x100F, 32, 0x41, 0, 32, {}, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = makeDdsHeader(c.w, c.h, c.levels, c.format);
        EXPECT_EQ(h[0], 124u);
        EXPECT_EQ(h[1], c.flags);
        EXPECT_EQ(h[2], c.h);
        EXPECT_EQ(h[3], c.w);
        EXPECT_EQ(h[4], c.size);
        EXPECT_EQ(h[6], c.levels);
        EXPECT_EQ(h[18], 32u);
        EXPECT_EQ(h[19], c.pfFlags);
        EXPECT_EQ(h[20], c.fourCC);
        EXPECT_EQ(h[21], c.bits);
        // Rows with empty braces expect four zero masks, the unknown format among them.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(h[22 + i], c.masks[i]) << i;
        }
        EXPECT_EQ(h[26], c.caps);
    }
}

TEST(DdsWriter, WritesMagicHeaderAndEveryLevel)
{
    QTemporaryDir tmp;
    ymrtest::LogCapture log;
    // Neither folder exists yet, so writeDds has to create both. The last case depends on this, as
    // it uses "deep" as a path already taken by a folder.
    const std::string file = tmp.path().toStdString() + "/deep/folder/tile.dds";
    const kvo::MemoryImage image(2048, 2048, IImage::DXT1, 12);
    ASSERT_TRUE(kvo::api::writeDds(image, kvo::U2W(file)));
    // The 128 bytes are the 4 of the magic and the 124 of the header; the rest is the data of all
    // 12 levels, from 2048 down to 1.
    EXPECT_EQ(std::filesystem::file_size(file), image.dataSize() + 128);

    // A width of zero is enough to make the image empty, whatever its height.
    const kvo::MemoryImage empty(0, 16, IImage::RGBA8);
    const std::string none = tmp.path().toStdString() + "/none.dds";
    EXPECT_FALSE(kvo::api::writeDds(empty, kvo::U2W(none)));
    EXPECT_FALSE(std::filesystem::exists(none));
    EXPECT_TRUE(log.contains(kvo::log::Warn, "image is empty. no file saved."));

    // A folder where the file should be.
    EXPECT_FALSE(kvo::api::writeDds(image, kvo::U2W(tmp.path().toStdString() + "/deep")));
    EXPECT_TRUE(log.contains(kvo::log::Error, "Failed to save DDS file: "));
}
