#include "PVRTexLib/PvrFile.h"
#include "PVRTexLib/PvrTexture.h"
#include "support/PvrtcReference.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

using kvo::pvr::PvrFile;
using kvo::pvr::Texture;
using kvo::pvr::TextureHeader;

namespace {

// A texture whose top-level pixels of face f all hold the bytes (f, f, f, 255).
Texture facesTexture(unsigned side, unsigned faces)
{
    TextureHeader header;
    header.width = header.height = side;
    header.faces = faces;
    std::vector<uint8_t> px;
    for (unsigned f = 0; f < faces; ++f) {
        for (unsigned i = 0; i < side * side; ++i) {
            px.insert(px.end(), {uint8_t(f * 40), uint8_t(f * 40), uint8_t(f * 40), 255});
        }
    }
    return Texture(header, px.data());
}

std::vector<uint32_t> words(const std::vector<uint8_t>& bytes, int count)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(pvrtcref::le32(bytes.data() + 4 * i));
    }
    return out;
}

} // namespace

TEST(PvrFile, LegacyHeadersNameFormatSizeLevelsAndFaces)
{
    struct Case
    {
        const char* name;
        unsigned side, faces;
        bool mipmaps;
        uint64_t format; // 0: stays RGBA 8888
        std::vector<uint32_t> header;
    } cases[] = {
        // size, height, width, MIPs below the top, type | flags, data size, bits, masks, "PVR!", surfaces
        {"PVRTC RGB with MIPs",
         16,
         1,
         true,
         2,
         {52, 16, 16, 4, 0x19 | 0x100, 128 + 4 * 32, 4, 0, 0, 0, 0, 0x21525650, 1}},
        {"PVRTC RGBA", 32, 1, false, 3, {52, 32, 32, 0, 0x19 | 0x8000, 512, 4, 0, 0, 0, 0, 0x21525650, 1}},
        {"PVRTC RGB cube map",
         8,
         6,
         false,
         2,
         {52, 8, 8, 0, 0x19 | 0x1000, 6 * 32, 4, 0, 0, 0, 0, 0x21525650, 6}},
        {"RGBA 8888 with MIPs",
         4,
         1,
         true,
         0,
         {52, 4, 4, 2, 0x12 | 0x100 | 0x8000, 64 + 16 + 4, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0x21525650,
          1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture texture = facesTexture(c.side, c.faces);
        if (c.mipmaps) {
            ASSERT_TRUE(texture.generateMipmaps());
        }
        if (c.format) {
            ASSERT_TRUE(
                texture.transcode(c.format, kvo::pvr::UnsignedInteger, kvo::pvr::Linear, kvo::pvr::Fastest));
        }
        const std::vector<uint8_t> bytes = PvrFile::ToBytes(texture, PvrFile::Legacy);
        ASSERT_GE(bytes.size(), 52u);
        EXPECT_EQ(words(bytes, 13), c.header);
        EXPECT_EQ(bytes.size(), 52 + c.header[5]);
    }
}

TEST(PvrFile, LegacyDataRunsFaceByFaceAndVersion3LevelByLevel)
{
    Texture texture = facesTexture(2, 6);
    ASSERT_TRUE(texture.generateMipmaps()); // levels 2x2 and 1x1 per face
    const std::vector<uint8_t> legacy = PvrFile::ToBytes(texture, PvrFile::Legacy);
    const std::vector<uint8_t> v3 = PvrFile::ToBytes(texture, PvrFile::Version3);
    ASSERT_EQ(legacy.size(), 52 + 6 * (16 + 4u));
    ASSERT_EQ(v3.size(), 52 + 6 * (16 + 4u));
    // Legacy: face f's two levels (five pixels) together. Version 3: six top levels, then six 1x1.
    for (unsigned f = 0; f < 6; ++f) {
        for (unsigned p = 0; p < 5; ++p) {
            EXPECT_EQ(legacy[52 + f * 20 + p * 4], f * 40) << "legacy face " << f << " pixel " << p;
        }
        EXPECT_EQ(v3[52 + f * 16], f * 40);
        EXPECT_EQ(v3[52 + 96 + f * 4], f * 40);
    }
    // Version 3 header: "PVR\3", flags, format (RGBA 8888 names its channels), colour space, channel
    // type, height, width, depth, surfaces, faces, MIP levels, metadata.
    EXPECT_EQ(words(v3, 13),
              std::vector<uint32_t>({0x03525650, 0, 0x61626772, 0x08080808, 0, 0, 2, 2, 1, 1, 6, 2, 0}));
}

// Levels made a band of rows at a time, in any order (as threads make them), equal the whole
// chain; the layout's parts, written at their offsets, are the file's bytes.
TEST(PvrFile, MipRowsInBandsMakeTheChainAndTheLayoutPlacesTheLevels)
{
    TextureHeader header;
    header.width = 16;
    header.height = 8;
    header.mipLevels = header.fullMipLevels();
    std::vector<uint8_t> px(16 * 8 * 4);
    for (size_t i = 0; i < px.size(); ++i) {
        px[i] = uint8_t(i * 37 % 251);
    }
    Texture whole(header, px.data());
    Texture banded(header, px.data());
    ASSERT_TRUE(whole.generateMipmaps());
    for (unsigned first : {2u, 0u, 3u}) { // level 1 has 4 rows: bands [2, 3), [0, 2), [3, 4)
        ASSERT_TRUE(banded.makeMipRows(1, first, first == 0 ? 2 : first + 1));
    }
    for (unsigned l = 2; l < header.mipLevels; ++l) {
        ASSERT_TRUE(banded.makeMipRows(l, 0, header.levelHeight(l)));
    }
    EXPECT_EQ(whole.data(), banded.data());
    EXPECT_FALSE(banded.makeMipRows(0, 0, 1));
    EXPECT_FALSE(banded.makeMipRows(header.mipLevels, 0, 1));

    std::vector<uint8_t> head;
    std::vector<std::pair<const uint8_t*, size_t>> body;
    ASSERT_TRUE(PvrFile::Layout(banded, PvrFile::Legacy, head, body));
    ASSERT_EQ(body.size(), header.mipLevels);
    std::vector<uint8_t> file = head;
    for (const auto& [bytes, size] : body) {
        file.insert(file.end(), bytes, bytes + size);
    }
    EXPECT_EQ(file, PvrFile::ToBytes(whole, PvrFile::Legacy));
}

TEST(PvrFile, SavesThroughATemporaryFileAndReportsFailures)
{
    QTemporaryDir dir;
    const Texture texture = facesTexture(8, 1);
    const std::string path = dir.filePath("t.pvr").toStdString();
    ASSERT_TRUE(QFile(dir.filePath("t.pvr")).open(QIODevice::WriteOnly)); // an old file, replaced
    std::string error;
    ASSERT_TRUE(PvrFile::Save(texture, path, PvrFile::Legacy, &error)) << error;
    QFile file(dir.filePath("t.pvr"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), qint64(52 + 8 * 8 * 4));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"t.pvr"}));

    // A new file has the mode the process umask gives, stricter or looser than the usual one.
    for (const mode_t mask : {mode_t(027), mode_t(002)}) {
        const mode_t previous = ::umask(mask);
        const bool saved = PvrFile::Save(texture, path, PvrFile::Legacy, &error);
        ::umask(previous);
        ASSERT_TRUE(saved) << error;
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
    }

    // A missing folder, and a folder in the place of the file: false, the reason, nothing left.
    EXPECT_FALSE(PvrFile::Save(texture, dir.filePath("none/t.pvr").toStdString(), PvrFile::Legacy, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.pvr"));
    error.clear();
    EXPECT_FALSE(PvrFile::Save(texture, dir.filePath("taken.pvr").toStdString(), PvrFile::Legacy, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"t.pvr"}));
}
