// DDS files written and read back, headers checked word by word, hostile headers refused; the
// resampling and format conversion that the texture export uses.

#include "YMR_Raster/DDSFileUtil.h"
#include "YMR_Core/MemoryImage.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/ImageUtil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstring>

using kvo::DDSFileUtil;
using kvo::IImage;
using kvo::IImagePtr;
using kvo::ImageUtil;

namespace {

// Makes a one-level RGBA8 image in which every pixel has the same colour. The bytes are stored one
// by one, so the order in memory is r, g, b, a whatever the byte order of the machine.
IImagePtr filled(unsigned w, unsigned h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    IImagePtr image = ImageUtil::CreateImage(w, h, IImage::RGBA8, 1);
    for (size_t i = 0; i < image->dataSize(); i += 4) {
        uint8_t* p = image->data() + i;
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    return image;
}

// Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison in the caller.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Index counts the 32-bit words after the four magic bytes: word 0 starts at byte 4, word 27 at
// byte 112. Nothing checks the length, so the caller must know the file reaches that far. The
// value is read in the machine's own byte order.
uint32_t word(const QByteArray& file, int index)
{
    uint32_t v;
    std::memcpy(&v, file.constData() + 4 + 4 * index, 4);
    return v;
}

// Opening for writing truncates, so one path can be reused for several contents. The file is
// closed when this returns, before a test loads it. A failed ASSERT leaves this helper only, not
// the test that called it.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(DDSFileUtil, TexturesWithLevelsComeBackAsWritten)
{
    QTemporaryDir dir;
    // The headers as the DDS format lays them out, written here word by word: size, flags (caps, height,
    // width, pixel format, and pitch 0x8 or linear size 0x80000, mipmap count 0x20000), height, width, pitch
    // or top level's size, mipmap count, pixel format (size 32, flags, fourCC, bits, masks r g b a), caps
    // (texture 0x1000, with levels complex 0x8 and mipmap 0x400000).
    using Words = std::array<uint32_t, 31>;
    struct Case
    {
        const char* name;
        IImagePtr image;
        uint32_t fourCC, pixelFlags;
        // DXT1 at 8x4 has two blocks of 8 bytes, so 16 in the size word, and four levels: 8x4,
        // 4x2, 2x1, 1x1. DXT5 at 4x4 is one block of 16 bytes with three levels. The 3x2 colour
        // image has a pitch of 3 * 4 = 12 instead and no mipmap flags.
        Words header;
    } cases[] = {
        {"DXT1 chain", ImageUtil::CreateMipmaps(*filled(8, 4, 200, 30, 30, 255), IImage::DXT1, false),
         0x31545844, 4, Words{124, 0xa1007, 4,  8, 16,         0, 4, 0, 0, 0, 0,        0, 0, 0, 0, 0,
                              0,   0,       32, 4, 0x31545844, 0, 0, 0, 0, 0, 0x401008, 0, 0, 0, 0}},
        {"DXT5 chain", ImageUtil::CreateMipmaps(*filled(4, 4, 10, 30, 230, 128), IImage::DXT5, true),
         0x35545844, 4, Words{124, 0xa1007, 4,  4, 16,         0, 3, 0, 0, 0, 0,        0, 0, 0, 0, 0,
                              0,   0,       32, 4, 0x35545844, 0, 0, 0, 0, 0, 0x401008, 0, 0, 0, 0}},
        {"colour", filled(3, 2, 1, 2, 3, 4), 0, 0x41,
         Words{124, 0x100f, 2,  3,    12, 0,  1,    0,      0,        0,          0,      0, 0, 0, 0, 0,
               0,   0,      32, 0x41, 0,  32, 0xff, 0xff00, 0xff0000, 0xff000000, 0x1000, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString(c.name) + ".dds");
        ASSERT_TRUE(DDSFileUtil::SaveTexture(*c.image, kvo::fromQ(path)));
        const QByteArray file = readAll(path);
        // Stops here if the file is absent or empty, because word() below reads without checking
        // the length.
        ASSERT_EQ(file.left(4), QByteArray("DDS "));
        EXPECT_EQ(word(file, 0), 124u);
        EXPECT_EQ(word(file, 2), c.image->height());
        EXPECT_EQ(word(file, 3), c.image->width());
        EXPECT_EQ(word(file, 6), c.image->levelCount());
        EXPECT_EQ(word(file, 19), c.pixelFlags);
        EXPECT_EQ(word(file, 20), c.fourCC);
        // 128 is the magic plus the 124 header bytes; the levels follow without padding.
        EXPECT_EQ(size_t(file.size()), 128 + c.image->dataSize());
        QByteArray expected("DDS ");
        // The expected bytes are laid out low byte first by shifting, so they are little-endian on
        // any machine, unlike what word() reads.
        for (const uint32_t v : c.header) {
            for (int b = 0; b < 4; ++b) {
                expected.append(char((v >> (8 * b)) & 0xFF));
            }
        }
        // Compared as hex text so that a failure prints the differing bytes.
        EXPECT_EQ(file.left(128).toHex(' ').toStdString(), expected.toHex(' ').toStdString());
        std::vector<uint8_t> head;
        // The header made in memory must carry the magic too and equal the first 128 bytes of the
        // saved file.
        ASSERT_TRUE(DDSFileUtil::TextureHeader(*c.image, head));
        EXPECT_EQ(
            QByteArray(reinterpret_cast<const char*>(head.data()), int(head.size())).toHex(' ').toStdString(),
            expected.toHex(' ').toStdString());
        const IImagePtr back = DDSFileUtil::Load(kvo::fromQ(path));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->format(), c.image->format());
        EXPECT_EQ(back->levelCount(), c.image->levelCount());
        EXPECT_EQ(std::memcmp(back->data(), c.image->data(), c.image->dataSize()), 0);
        EXPECT_FALSE(DDSFileUtil::IsCubeMap(kvo::fromQ(path)));
    }
}

TEST(DDSFileUtil, CubeMapsKeepTheirSixFacesInOrder)
{
    QTemporaryDir dir;
    std::vector<IImagePtr> faces;
    // Red steps by 40 from face to face, from 0 to 200. That is wide enough to stay distinct in
    // the five bits DXT1 has for red, so two swapped faces would change the bytes.
    for (uint8_t f = 0; f < 6; ++f) {
        faces.push_back(
            ImageUtil::CreateConvertedImage(*filled(8, 8, uint8_t(40 * f), 0, 0, 255), IImage::DXT1));
    }
    const std::wstring path = kvo::fromQ(dir.filePath("sky.dds"));
    ASSERT_TRUE(DDSFileUtil::SaveCubeMap(faces, path));
    const QByteArray file = readAll(dir.filePath("sky.dds"));
    EXPECT_EQ(word(file, 27), 0xFE00u); // cube map with all six faces
    EXPECT_TRUE(DDSFileUtil::IsCubeMap(path));
    std::vector<IImagePtr> back;
    ASSERT_TRUE(DDSFileUtil::LoadCubeMap(path, back));
    // Must hold before the loop below indexes back by face.
    ASSERT_EQ(back.size(), 6u);
    for (size_t f = 0; f < 6; ++f) {
        EXPECT_EQ(std::memcmp(back[f]->data(), faces[f]->data(), faces[f]->dataSize()), 0) << "face " << f;
    }
    EXPECT_FALSE(DDSFileUtil::Load(path)); // not a 2D texture
    // Five faces make no cube map, so saving must fail rather than write an incomplete file.
    faces.pop_back();
    EXPECT_FALSE(DDSFileUtil::SaveCubeMap(faces, path));
}

TEST(DDSFileUtil, RefusesFilesThatDoNotHoldWhatTheirHeaderSays)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.dds");
    // The good file is a 16x16 RGBA8 chain of five levels: 4 * (256 + 64 + 16 + 4 + 1) = 1364
    // bytes after the 128 of the header. Each case below spoils one thing in it.
    ASSERT_TRUE(DDSFileUtil::SaveTexture(
        *ImageUtil::CreateMipmaps(*filled(16, 16, 9, 9, 9, 255), IImage::RGBA8, false), kvo::fromQ(good)));
    const QByteArray bytes = readAll(good);
    // Replaces one header word, counted as in word(). Calling data() on the copy detaches it from
    // the shared bytes, so the cases do not affect each other.
    auto patched = [&](int index, uint32_t value) {
        QByteArray copy = bytes;
        std::memcpy(copy.data() + 4 + 4 * index, &value, 4);
        return copy;
    };
    // Sides of 16 allow five levels, so nine is too many. The cube map case sets 0x200 without a
    // face bit, and the four-character case turns on that flag while the code itself stays 0.
    struct Case
    {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"truncated", bytes.left(bytes.size() - 1)},
        {"no magic", QByteArray("XDS ") + bytes.mid(4)},
        {"huge sides", patched(2, 1u << 20)},
        {"more levels than the sides allow", patched(6, 9)},
        {"cube map without its faces", patched(27, 0x200)},
        {"unknown four-character code", patched(19, 4)},
        {"header only", bytes.left(128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("bad.dds");
        writeBytes(path, c.file);
        EXPECT_FALSE(DDSFileUtil::Load(kvo::fromQ(path)));
        std::vector<IImagePtr> faces;
        EXPECT_FALSE(DDSFileUtil::LoadCubeMap(kvo::fromQ(path), faces));
    }
}

TEST(ImageUtil, ResizingKeepsColoursAndLetsNoTransparentPixelBleedIn)
{
    // Left half opaque red, right half transparent black: shrunk with alpha weighting, the red
    // stays red where any of it shows; without, it darkens.
    IImagePtr image = filled(8, 2, 255, 0, 0, 255);
    // Clears colour and alpha of columns 4 to 7, four bytes per pixel.
    for (unsigned y = 0; y < 2; ++y) {
        for (unsigned x = 4; x < 8; ++x) {
            std::memset(image->rowBytes(y) + x * 4, 0, 4);
        }
    }
    // Each of the three target pixels covers 8/3 source columns. The middle one spans 2.67 to
    // 5.33, half of it opaque, so its alpha should be near 127; the limits of 64 and 192 leave
    // room for the filter.
    const IImagePtr weighted = ImageUtil::CreateResizedImage(*image, 3, 1, true);
    ASSERT_TRUE(weighted);
    EXPECT_EQ(weighted->rowBytes(0)[4], 255); // the middle pixel: half covered, still red
    EXPECT_GT(weighted->rowBytes(0)[7], 64);
    EXPECT_LT(weighted->rowBytes(0)[7], 192);
    // Unweighted, the black of the transparent half counts in full and pulls the middle red to
    // about half.
    const IImagePtr plain = ImageUtil::CreateResizedImage(*image, 3, 1, false);
    EXPECT_LT(plain->rowBytes(0)[4], 200);

    // Growing from a single pixel leaves no neighbour to blend with, so all 15 pixels must be
    // exact, including those at the border.
    const IImagePtr grown = ImageUtil::CreateResizedImage(*filled(1, 1, 10, 20, 30, 255), 5, 3, false);
    ASSERT_TRUE(grown);
    for (size_t i = 0; i < grown->dataSize(); i += 4) {
        EXPECT_EQ(std::vector<int>(grown->data() + i, grown->data() + i + 4),
                  std::vector<int>({10, 20, 30, 255}));
    }
    // A side of zero gives a null image.
    EXPECT_FALSE(ImageUtil::CreateResizedImage(*filled(2, 2, 0, 0, 0, 0), 0, 2, false));
}

TEST(ImageUtil, ConvertsBetweenColourOrdersAndBlockFormats)
{
    const IImagePtr rgba = filled(4, 4, 255, 128, 0, 255);
    const IImagePtr bgra = ImageUtil::CreateConvertedImage(*rgba, IImage::BGRA8);
    ASSERT_TRUE(bgra);
    EXPECT_EQ(std::vector<int>(bgra->data(), bgra->data() + 4), std::vector<int>({0, 128, 255, 255}));
    // The source here is BGRA, so a compressor that ignored the order would bring red back as 0
    // and blue as 255. The tolerance of 4 covers the rounding to 5:6:5, where green 128 becomes
    // about 130.
    const IImagePtr dxt = ImageUtil::CreateConvertedImage(*bgra, IImage::DXT1);
    const IImagePtr back = ImageUtil::CreateConvertedImage(*dxt, IImage::RGBA8);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->data()[0], 255, 4);
    EXPECT_NEAR(back->data()[1], 128, 4);
    EXPECT_NEAR(back->data()[2], 0, 4);
    kvo::MemoryImage floats(2, 2, IImage::Float32);
    EXPECT_FALSE(ImageUtil::CreateConvertedImage(floats, IImage::RGBA8));

    // The last byte of the buffer is the alpha of the last pixel, so the checks cover both ends of
    // the image.
    ImageUtil::ClearAlpha(*back, 7);
    EXPECT_EQ(back->data()[3], 7);
    EXPECT_EQ(back->data()[back->dataSize() - 1], 7);
}
