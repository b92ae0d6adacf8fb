// The resource converter against real files: PNGs and a DDS cube map made here, the outputs read
// back with libsquish (DDS) and a PVRTC reader written from the format description (PVR), and
// compared with the sources scaled by Qt.

#include "scenario_plugin/Core/ScenarioResourceConverter.h"

#include "YMR_Core/PathResolver.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Fbx/SffFile.h"
#include "support/LogCapture.h"
#include "support/PvrtcReference.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <squish.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <thread>
#include <vector>

using kvo::ScenarioResourceConverter;

namespace {

// Smooth colours (so that any good resampler agrees), alpha as given.
QImage makeImage(int w, int h, bool alpha)
{
    // The colours run over a gentle gradient: red rises from 60 to 210 across, green falls from
    // 200 to 80 downwards. With alpha, the centre is opaque (1.3 is clamped to 1, so 255) and the
    // corners are clear (1.3 - 1.41 is negative, so 0), which puts the whole alpha range into one
    // picture.
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const int a =
                alpha ? int(std::lround(255 * std::clamp(1.3 - 2 * std::hypot(u - 0.5, v - 0.5), 0.0, 1.0)))
                      : 255;
            image.setPixelColor(
                x, y, QColor(int(60 + 150 * u), int(200 - 120 * v), int(90 + 60 * std::sin(u * 6)), a));
        }
    }
    return image;
}

// The pixels as tightly packed RGBA rows, the layout both decoders return, so the result can go
// straight into a PSNR comparison. Rows are copied one at a time with width * 4 bytes, so the
// image's own line stride does not matter.
std::vector<uint8_t> bytesOf(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> out;
    for (int y = 0; y < rgba.height(); ++y) {
        out.insert(out.end(), rgba.constScanLine(y), rgba.constScanLine(y) + rgba.width() * 4);
    }
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The index counts 32-bit words after the four bytes of the "DDS " magic. The words used here are
// 2 height, 3 width, 6 number of levels, 20 FourCC and 27 the cube map flags. The length is not
// checked, so the file must reach at least byte 4 * index + 8.
uint32_t ddsWord(const QByteArray& file, int index)
{
    return pvrtcref::le32(reinterpret_cast<const uint8_t*>(file.constData()) + 4 + 4 * index);
}

// Level 0 of a DDS file decoded with libsquish; width and height from its header.
std::vector<uint8_t> decodeDds(const QByteArray& file, int& width, int& height, size_t offset = 128)
{
    height = int(ddsWord(file, 2));
    width = int(ddsWord(file, 3));
    // 0x31545844 is "DXT1" read as a little-endian word; any other code is decoded as DXT5, so a
    // test that cares about the format has to check word 20 itself. The default offset of 128 is
    // the magic plus the 124-byte header; a later cube map face is reached by passing a larger
    // one.
    const int flags = ddsWord(file, 20) == 0x31545844 ? squish::kDxt1 : squish::kDxt5;
    std::vector<uint8_t> out(size_t(width) * height * 4);
    squish::DecompressImage(out.data(), width, height, file.constData() + offset, flags);
    return out;
}

// Takes a square texture, with the side given by the caller instead of read from the file. The
// offset of 52 skips the legacy PVR header; the faces of a cube map follow it one after another.
std::vector<uint8_t> decodePvr(const QByteArray& file, unsigned side, size_t offset = 52)
{
    return pvrtcref::decode(reinterpret_cast<const uint8_t*>(file.constData()) + offset, side, side);
}

// The digest covers the UTF-16 code units as they lie in memory, two bytes each and without a
// terminator, and comes out as 32 hexadecimal digits. The path must be spelled exactly as the
// converter spells it, which is why callers pass a cleaned or canonical path; a stray ".." would
// give another name.
QString md5Name(const QString& absolute)
{
    const QByteArray utf16(reinterpret_cast<const char*>(absolute.utf16()), absolute.size() * 2);
    return QString::fromLatin1(QCryptographicHash::hash(utf16, QCryptographicHash::Md5).toHex());
}

// Gives each test a temporary folder of its own with two halves: res/ is the one folder the
// resolver knows, and out/ is the default target. Anything a test puts elsewhere under the
// temporary folder therefore counts as outside the model's folders.
class ScenarioResourceConverterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(res()));
        ASSERT_TRUE(QDir().mkpath(out()));
    }
    QString res(const QString& rel = QString()) const { return m_dir.filePath("res/" + rel); }
    QString out(const QString& rel = QString()) const { return m_dir.filePath("out/" + rel); }
    kvo::PathResolver resolver() const { return kvo::PathResolver({kvo::fromQ(res())}); }
    // Each call gives a converter with no names claimed and no failures noted, so tests that need
    // a fresh start call it again. An empty target stands for out().
    ScenarioResourceConverter converter(uint64_t maxSize = 512, const QString& target = QString())
    {
        return ScenarioResourceConverter(kvo::fromQ(target.isEmpty() ? out() : target).c_str(), resolver(),
                                         maxSize, true, true);
    }
    QString png(const QString& rel, int w, int h, bool alpha) const
    {
        QDir().mkpath(QFileInfo(res(rel)).path());
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The path is returned even if saving failed, and the test is marked as
        // failed then.
        EXPECT_TRUE(makeImage(w, h, alpha).save(res(rel), "PNG"));
        return res(rel);
    }
    // The converter's visit() replaces the path it is given with the converted name. This wrapper
    // hands it a copy and returns that copy, so the caller's source path stays usable.
    std::wstring visit(ScenarioResourceConverter& c, const QString& path)
    {
        std::wstring p = kvo::fromQ(path);
        c.visit(p);
        return p;
    }

    // Removes the folder with everything in it when the fixture is destroyed, so nothing carries
    // over to the next test.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ScenarioResourceConverterTest, OpaqueAlphaAndFacadeTexturesGetTheirNamesFormatsAndLevels)
{
    struct Case
    {
        const char* name;
        QString source;
        bool alpha;
        // The expected name relative to the target, with the source's extension replaced by .rgb
        // or .rgba. The two files on disk append .dds and .pvr to it, as in walls/wall.rgb.dds.
        std::wstring converted;
        // 0x31545844 is DXT1 and 0x35545844 is DXT5. In the PVR flags 0x19 is the PVRTC format,
        // 0x100 says that there are MIP levels and 0x8000 that there is alpha.
        uint32_t fourCC, pvrFlags;
    } cases[] = {
        {"opaque", "walls/wall.png", false, L"walls/wall.rgb", 0x31545844, 0x19 | 0x100},
        {"alpha", "glass.png", true, L"glass.rgba", 0x35545844, 0x19 | 0x100 | 0x8000},
        {"facades: alpha dropped", "facades/brick.png", true, L"facades/brick.rgb", 0x31545844, 0x19 | 0x100},
    };
    auto c = converter();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString source = png(k.source, 64, 32, k.alpha);
        ASSERT_EQ(visit(c, source), k.converted);
        const QString base = out(kvo::toQ(k.converted));
        // Expected pixels: the source, with its alpha made opaque for a facade.
        QImage expected = QImage(source).convertToFormat(QImage::Format_RGBA8888);
        // The search is for the longer ".rgba", since ".rgb" would be found in both names. With 3
        // channels the PSNR leaves alpha out, which is why the opaque case is checked separately
        // at the end.
        const int channels = k.converted.find(L".rgba") != std::wstring::npos ? 4 : 3;
        if (channels == 3) {
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    expected.scanLine(y)[x * 4 + 3] = 255;
                }
            }
        }

        const QByteArray dds = readAll(base + ".dds");
        ASSERT_FALSE(dds.isEmpty());
        EXPECT_EQ(ddsWord(dds, 20), k.fourCC);
        EXPECT_EQ(ddsWord(dds, 6), 7u); // 64 x 32 down to 1 x 1
        int w = 0, h = 0;
        EXPECT_GE(pvrtcref::psnr(bytesOf(expected), decodeDds(dds, w, h), channels), 30);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 32);

        const QByteArray pvr = readAll(base + ".pvr");
        pvrtcref::LegacyHeader header;
        ASSERT_TRUE(pvrtcref::readLegacy(pvr, header));
        EXPECT_EQ(header.flags, k.pvrFlags);
        EXPECT_EQ(header.width, 64u); // square power of two
        EXPECT_EQ(header.height, 64u);
        // The PVR header counts the levels below the top one: 64, 32, 16, 8, 4, 2, 1 are seven
        // levels, hence 6 here against 7 in the DDS header.
        EXPECT_EQ(header.mipMaps, 6u);
        EXPECT_EQ(size_t(pvr.size()), 52 + header.dataSize);
        const std::vector<uint8_t> decoded = decodePvr(pvr, 64);
        // The 64 x 32 source is stretched to 64 x 64 without keeping its proportions, so the
        // reference has to be distorted in the same way. The limit is a little lower than for the
        // DDS because two different resamplers are compared as well.
        const QImage square = expected.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_GE(pvrtcref::psnr(bytesOf(square), decoded, channels), 28);
        if (channels == 3) {
            // Walks the alpha bytes at 3, 7, 11 and so on: a texture named .rgb must decode as
            // fully opaque, even when its source had alpha, as in the facade case.
            for (size_t i = 3; i < decoded.size(); i += 4) {
                ASSERT_EQ(decoded[i], 255);
            }
        }
    }
    EXPECT_FALSE(c.failed());
}

TEST_F(ScenarioResourceConverterTest, SidesFitTheMaximumAndPvrSidesArePowersOfTwoWithinIt)
{
    struct Case
    {
        const char* name;
        int w, h;
        uint64_t max;
        // The DDS sides are limited separately, so 1000 x 300 at 512 becomes 512 x 300 and at 300
        // becomes 300 x 300. The PVR is a square with a power of two as its side: 256 is the
        // largest that fits 300, while 2 x 2 is raised to 4.
        uint32_t ddsW, ddsH, pvrSide;
    } cases[] = {
        {"1000 x 300 at 512", 1000, 300, 512, 512, 300, 512},
        {"1000 x 300 at 300: the PVR side stays below the maximum", 1000, 300, 300, 300, 300, 256},
        {"2 x 2", 2, 2, 512, 2, 2, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Two cases share the name t1000x300.png, so each gets a target of its own; otherwise the
        // second could meet the files of the first.
        QTemporaryDir target;
        auto c = converter(k.max, target.path());
        const QString name = QString("t%1x%2.png").arg(k.w).arg(k.h);
        png(name, k.w, k.h, false);
        const std::wstring converted = visit(c, res(name));
        const QByteArray dds = readAll(target.filePath(kvo::toQ(converted) + ".dds"));
        // The header words are read without a length check, so a missing or truncated file has to
        // stop the test here.
        ASSERT_GE(dds.size(), 128);
        EXPECT_EQ(ddsWord(dds, 3), k.ddsW);
        EXPECT_EQ(ddsWord(dds, 2), k.ddsH);
        pvrtcref::LegacyHeader header;
        ASSERT_TRUE(pvrtcref::readLegacy(readAll(target.filePath(kvo::toQ(converted) + ".pvr")), header));
        EXPECT_EQ(header.width, k.pvrSide);
        EXPECT_EQ(header.height, k.pvrSide);
        size_t levels = 0, bytes = 0;
        // Adds up the levels down to 1 x 1; halving 1 gives 0 and ends the loop. A side of 512
        // makes ten levels and a header count of 9, a side of 4 makes three levels and a count of
        // 2.
        for (uint32_t s = k.pvrSide; s >= 1; s /= 2, ++levels) {
            bytes += pvrtcref::pvrtcLevelSize(s, s);
        }
        EXPECT_EQ(header.mipMaps + 1, levels);
        EXPECT_EQ(header.dataSize, bytes);
        // The sizes reported through w and h are those of the source, not of the reduced texture:
        // 1000 and 300 even where the DDS is 300 x 300.
        uint64_t w = 0, h = 0;
        std::wstring again = kvo::fromQ(res(name));
        EXPECT_TRUE(ScenarioResourceConverter::processTex(resolver(), kvo::fromQ(target.path()), k.max, again,
                                                          w, h, true, false));
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(uint64_t(k.w), uint64_t(k.h)));
    }
}

TEST_F(ScenarioResourceConverterTest, ResourcesOutsideTheFoldersAreNotReadButTheRunsOwnAreNamedByDigest)
{
    // The capture has to exist before the converter runs, or the message looked for further down
    // would be missed.
    ymrtest::LogCapture log;
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("elsewhere")));
    ASSERT_TRUE(makeImage(8, 8, false).save(m_dir.filePath("elsewhere/ext.png")));
    kvo::SffFile model;
    model.meshes.push_back(
        {0, {kvo::SffFile::Vertex{}, kvo::SffFile::Vertex{}, kvo::SffFile::Vertex{}}, {0, 1, 2}});
    ASSERT_TRUE(model.write(kvo::fromQ(m_dir.filePath("elsewhere/ext.sff"))));
    const QString absolute = QDir::cleanPath(m_dir.filePath("elsewhere/ext.png"));

    // The tiles' paths come from the model's data: a texture elsewhere, absolute or climbing out
    // of a folder, is not read and gets the placeholder, a model elsewhere an empty path; both are
    // listed as left out, for the export to say so, and neither fails the conversion.
    auto c = converter();
    // Three spellings of one file: absolute, climbing out of res/, and relative, where the
    // resolver would have to climb out by itself.
    for (const QString& path : {absolute, res("../elsewhere/ext.png"), QString("../elsewhere/ext.png")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(visit(c, path), ScenarioResourceConverter::PlaceholderName);
    }
    EXPECT_EQ(visit(c, m_dir.filePath("elsewhere/ext.sff")), L"");
    EXPECT_FALSE(c.failed());
    // Four visits leave two entries, because the three spellings of ext.png come down to the same
    // cleaned path.
    EXPECT_EQ(c.leftOut(),
              std::vector<std::wstring>(
                  {kvo::fromQ(absolute), kvo::fromQ(QDir::cleanPath(m_dir.filePath("elsewhere/ext.sff")))}));
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "outside the model's folders"));
    // The search includes subfolders, so a copy of the outside texture would be found wherever it
    // had been written; files of the placeholder are accepted.
    QDirIterator written(out(), QDir::Files, QDirIterator::Subdirectories);
    while (written.hasNext()) {
        EXPECT_TRUE(QFileInfo(written.next()).fileName().startsWith("_missing_texture_"))
            << written.filePath().toStdString();
    }

    // The run's own files (a watermark, the sky) converted from elsewhere are named by their path's
    // digest, the same in every run.
    const std::wstring expected = kvo::fromQ(md5Name(absolute) + ".rgb");
    for (const QString& target : {out(), m_dir.filePath("second")}) {
        // Set anew for each target, because processTex() overwrites the path with the converted
        // name.
        std::wstring path = kvo::fromQ(absolute);
        uint64_t width = 0, height = 0;
        EXPECT_TRUE(ScenarioResourceConverter::processTex(resolver(), kvo::fromQ(target), 512, path, width,
                                                          height, true, true));
        EXPECT_EQ(path, expected);
        EXPECT_TRUE(QFile::exists(QDir(target).filePath(kvo::toQ(expected) + ".pvr")));
    }
    // The source folder still holds just its two files, so no converted or temporary file was left
    // beside them.
    EXPECT_EQ(QDir(m_dir.filePath("elsewhere")).entryList(QDir::Files), QStringList({"ext.png", "ext.sff"}));
}

// Converted names lose the source's extension and are compared without regard to case, so
// different sources can ask for the same name. The first to ask gets it, and a later one falls
// back to the digest of its own path, which depends neither on the order of visits nor on the
// other files.
TEST_F(ScenarioResourceConverterTest, NamesTakenOrReservedIgnoringCaseGoToTheDigest)
{
    const auto digest = [this](const QString& rel) { return kvo::fromQ(md5Name(QDir::cleanPath(res(rel)))); };
    // The first file is a gradient and the others are plain red, so the pixel checks further down
    // notice if one source's output landed under another's name.
    const QString gradient = png("kiosk/wood.png", 16, 16, false);
    QImage red(16, 16, QImage::Format_RGBA8888);
    red.fill(Qt::red);
    for (const char* rel : {"kiosk/wood.jpg", "Kiosk/Wood.png", "_missing_texture_.png", "lod.png",
                            "lodge.png", "sky/sky.png"}) {
        QDir().mkpath(QFileInfo(res(rel)).path());
        ASSERT_TRUE(red.save(res(rel)));
    }
    auto c = converter();
    // Reserved before the first visit, so that no texture can have claimed these names already.
    // "lod" stands for that whole name, which leaves lodge free, while "Sky/" covers what lies in
    // the folder, here sky/sky.png despite the different case.
    c.reserve({L"lod", L"Sky/"});
    struct Case
    {
        const char* source;
        std::wstring converted;
    } cases[] = {
        {"kiosk/wood.png", L"kiosk/wood.rgb"},
        {"kiosk/wood.jpg", digest("kiosk/wood.jpg") + L".rgb"}, // the same name without extension
        {"Kiosk/Wood.png", digest("Kiosk/Wood.png") + L".rgb"}, // the same name but for case
        {"kiosk/wood.png", L"kiosk/wood.rgb"},                  // the first one keeps its name
        {"_missing_texture_.png", digest("_missing_texture_.png") + L".rgb"},
        {"lod.png", digest("lod.png") + L".rgb"},
        {"lodge.png", L"lodge.rgb"},
        {"sky/sky.png", digest("sky/sky.png") + L".rgb"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.source);
        EXPECT_EQ(visit(c, res(k.source)), k.converted);
    }
    EXPECT_FALSE(c.failed());
    // Each file holds its own source's pixels.
    const auto psnr = [this](const std::wstring& converted, const QImage& source) {
        int w = 0, h = 0;
        const std::vector<uint8_t> decoded = decodeDds(readAll(out(kvo::toQ(converted) + ".dds")), w, h);
        return pvrtcref::psnr(bytesOf(source), decoded, 3);
    };
    // A mix-up would show here, since red compared with the gradient falls far below 30 dB.
    EXPECT_GE(psnr(L"kiosk/wood.rgb", QImage(gradient)), 30);
    EXPECT_GE(psnr(digest("kiosk/wood.jpg") + L".rgb", red), 30);
    EXPECT_GE(psnr(digest("Kiosk/Wood.png") + L".rgb", red), 30);

    // Models keep their extension: "Models/House.sff" after "models/house.sff" is a digest too.
    for (const char* rel : {"models/house.sff", "Models/House.sff"}) {
        kvo::SffFile house;
        house.meshes.push_back(
            {0, {kvo::SffFile::Vertex{}, kvo::SffFile::Vertex{}, kvo::SffFile::Vertex{}}, {0, 1, 2}});
        // The two models differ in one coordinate, 8 for "Models" and 1 for "models", so reading
        // the outputs back tells which source each came from.
        house.meshes.back().vertices[1].position[0] = rel[0] == 'M' ? 8.0f : 1.0f;
        QDir().mkpath(QFileInfo(res(rel)).path());
        ASSERT_TRUE(house.write(kvo::fromQ(res(rel))));
    }
    EXPECT_EQ(visit(c, res("models/house.sff")), L"models/house.sff");
    const std::wstring second = visit(c, res("Models/House.sff"));
    EXPECT_EQ(second, digest("Models/House.sff") + L".sff");
    kvo::SffFile first, other;
    ASSERT_TRUE(kvo::SffFile::Read(kvo::fromQ(out("models/house.sff")), first));
    ASSERT_TRUE(kvo::SffFile::Read(kvo::fromQ(out(kvo::toQ(second))), other));
    EXPECT_EQ(1.0f, first.meshes.at(0).vertices.at(1).position[0]);
    EXPECT_EQ(8.0f, other.meshes.at(0).vertices.at(1).position[0]);
}

// The sources are ordinary file names on the system running the test, so they can be created under
// res/ and visited; what is checked is that such a name does not reach the output and the digest
// stands in for it.
TEST_F(ScenarioResourceConverterTest, NamesThatAreNotPortableGoToTheDigest)
{
    // Package entries are unpacked on other systems: a drive letter, a backslash, a colon or a
    // control character would name another place there or no file at all, and a name near the
    // file systems' limit of 255 bytes has no room for the converted form's extensions.
    const QString longName = QString(250, QLatin1Char('w')) + ".png";
    auto c = converter();
    for (const QString& rel : {QString("C:/evil.png"), QString("a\\b.png"), QString("x:y.png"),
                               QString("tab\there.png"), QString("pipe|q.png"), longName}) {
        SCOPED_TRACE(rel.toStdString());
        png(rel, 8, 8, false);
        EXPECT_EQ(visit(c, res(rel)), kvo::fromQ(md5Name(QDir::cleanPath(res(rel))) + ".rgb"));
    }
    // Falling back to the digest is a normal outcome and must not count as a failure.
    EXPECT_FALSE(c.failed());
    // Names that every system reads alike keep their path.
    png(QString::fromUtf8("Z\xC3\xBCrich/caf\xC3\xA9 1.png"), 8, 8, false);
    // Spaces and letters outside ASCII are allowed: the accented letters come back as the same
    // single code points.
    EXPECT_EQ(visit(c, res(QString::fromUtf8("Z\xC3\xBCrich/caf\xC3\xA9 1.png"))),
              L"Z\u00fcrich/caf\u00e9 1.rgb");
}

// A folder the user lists as a resource library: its textures and models go into the package,
// named by the digest of their path (the same in every run); a link inside it to a file elsewhere
// does not bring that file in. Before, every resource outside the model's folders became the grey
// placeholder, and a model elsewhere failed the export.
TEST_F(ScenarioResourceConverterTest, ResourceLibrariesArePackagedByDigestAndOnlyThey)
{
    // Both folders lie beside res/, so the library is reachable only because it is registered, and
    // the private folder stays out of reach.
    const QString library = m_dir.filePath("library");
    ASSERT_TRUE(QDir().mkpath(library + "/trees") && QDir().mkpath(m_dir.filePath("private")));
    ASSERT_TRUE(makeImage(16, 8, false).save(library + "/trees/bark.png"));
    ASSERT_TRUE(makeImage(8, 8, false).save(m_dir.filePath("private/secret.png")));
    ASSERT_TRUE(QFile::link(m_dir.filePath("private/secret.png"), library + "/trees/link.png"));
    kvo::SffFile tree;
    // The texture is named relative to the model, so it has to be looked up beside oak.sff inside
    // the library.
    tree.materials.push_back({{{1, 1, 1, 1}}, L"bark.png"});
    tree.meshes.push_back(
        {0, {kvo::SffFile::Vertex{}, kvo::SffFile::Vertex{}, kvo::SffFile::Vertex{}}, {0, 1, 2}});
    ASSERT_TRUE(tree.write(kvo::fromQ(library + "/trees/oak.sff")));

    for (const QString& target : {out(), m_dir.filePath("second")}) {
        SCOPED_TRACE(target.toStdString());
        auto c = converter(512, target);
        // Has to come before the visits, as it decides whether a path outside res/ is converted or
        // left out.
        c.setResourceLibraries({kvo::fromQ(library)});
        // Named by the digest of where the file really is.
        const QString bark = QFileInfo(library + "/trees/bark.png").canonicalFilePath();
        const QString oak = QFileInfo(library + "/trees/oak.sff").canonicalFilePath();
        const std::wstring barkName = kvo::fromQ(md5Name(bark) + ".rgb");
        EXPECT_EQ(visit(c, library + "/trees/bark.png"), barkName);
        EXPECT_TRUE(QFile::exists(QDir(target).filePath(kvo::toQ(barkName) + ".pvr")));
        EXPECT_EQ(visit(c, library + "/trees/oak.sff"), kvo::fromQ(md5Name(oak) + ".sff"));
        kvo::SffFile written;
        ASSERT_TRUE(kvo::SffFile::Read(kvo::fromQ(QDir(target).filePath(md5Name(oak) + ".sff")), written));
        ASSERT_EQ(1u, written.materials.size());
        // The model's reference is rewritten to the same digest name the texture got when visited
        // directly, so both ways lead to one file.
        EXPECT_EQ(written.materials[0].texture, barkName);
        // The link leads out of the library: left out, as is a file beside the library.
        EXPECT_EQ(visit(c, library + "/trees/link.png"), ScenarioResourceConverter::PlaceholderName);
        EXPECT_EQ(visit(c, m_dir.filePath("private/secret.png")), ScenarioResourceConverter::PlaceholderName);
        EXPECT_FALSE(c.failed());
        // The link is listed by its own path in the library, not by the file it points to, so the
        // entry matches what the data refers to.
        EXPECT_EQ(c.leftOut(),
                  std::vector<std::wstring>({kvo::fromQ(QDir::cleanPath(library + "/trees/link.png")),
                                             kvo::fromQ(m_dir.filePath("private/secret.png"))}));
    }
}

TEST_F(ScenarioResourceConverterTest, TexturesThatCannotBeLoadedGetThePlaceholderOnce)
{
    ymrtest::LogCapture log;
    auto c = converter();
    ASSERT_TRUE(QFile(res("broken.png")).open(QIODevice::WriteOnly)); // an empty file is no image
    // Bytes of no image format under the name of one.
    QFile tga(res("bad.tga"));
    ASSERT_TRUE(tga.open(QIODevice::WriteOnly));
    tga.write("this is no image");
    tga.close();
    // Four different reasons: no file, an empty file, a relative path that resolves nowhere, and
    // content that is no image. The order matters, because the messages are matched by position
    // below.
    for (const QString& path :
         {res("missing.png"), res("broken.png"), QString("nowhere/none.png"), res("bad.tga")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(visit(c, path), ScenarioResourceConverter::PlaceholderName);
        EXPECT_EQ(visit(c, path), ScenarioResourceConverter::PlaceholderName);
    }
    // One line per path (a second visit does not try again), each with its reason.
    std::vector<std::string> loadErrors;
    for (const auto& line : log.lines()) {
        if (line.message.find("Failed to load texture from ") != std::string::npos) {
            loadErrors.push_back(line.message);
        }
    }
    // Eight visits, but four lines: the second visit to a path reuses the first result without
    // logging again.
    ASSERT_EQ(loadErrors.size(), 4u);
    EXPECT_NE(loadErrors[0].find("missing.png: there is no such file."), std::string::npos) << loadErrors[0];
    EXPECT_NE(loadErrors[1].find("broken.png: it cannot be read as an image ("), std::string::npos)
        << loadErrors[1];
    EXPECT_NE(loadErrors[2].find("none.png: it is not found"), std::string::npos) << loadErrors[2];
    EXPECT_NE(loadErrors[3].find("bad.tga: it cannot be read as an image ("), std::string::npos)
        << loadErrors[3];
    EXPECT_NE(loadErrors[3].find("the image formats read here: "), std::string::npos) << loadErrors[3];
    const QByteArray pvr = readAll(out(kvo::toQ(ScenarioResourceConverter::PlaceholderName) + ".pvr"));
    pvrtcref::LegacyHeader header;
    ASSERT_TRUE(pvrtcref::readLegacy(pvr, header));
    EXPECT_EQ(header.width, 8u);
    EXPECT_TRUE(QFile::exists(out(kvo::toQ(ScenarioResourceConverter::PlaceholderName) + ".dds")));
    EXPECT_FALSE(c.failed());
    // Each is named once for the export to tell the user, as the data names it.
    std::vector<std::wstring> replaced = {kvo::fromQ(res("missing.png")), kvo::fromQ(res("broken.png")),
                                          L"nowhere/none.png", kvo::fromQ(res("bad.tga"))};
    // replaced() is compared in sorted order, while the list above follows the order of the
    // visits.
    std::sort(replaced.begin(), replaced.end());
    EXPECT_EQ(c.replaced(), replaced);

    // Starting from 7 shows that a failed call sets both sizes to zero instead of leaving them
    // alone; the path, in contrast, must stay as it was given.
    uint64_t w = 7, h = 7;
    std::wstring path = L"missing.png";
    EXPECT_FALSE(
        ScenarioResourceConverter::processTex(resolver(), kvo::fromQ(out()), 512, path, w, h, true, true));
    EXPECT_EQ(path, L"missing.png");
    EXPECT_EQ(w + h, 0u);
}

TEST_F(ScenarioResourceConverterTest, ATargaTextureIsConverted)
{
    // Models often name TARGA textures, which Qt has no reader for here: 8 x 8 pixels, the left
    // half red, the right half blue (blue, green, red per pixel).
    QByteArray targa("\0\0\x02\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x18\0", 18);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            targa.append(x < 4 ? QByteArray("\0\0\xff", 3) : QByteArray("\xff\0\0", 3));
        }
    }
    QFile tga(res("paint.tga"));
    ASSERT_TRUE(tga.open(QIODevice::WriteOnly));
    ASSERT_EQ(tga.write(targa), targa.size());
    tga.close();
    auto c = converter();
    EXPECT_EQ(visit(c, res("paint.tga")), L"paint.rgb");
    int w = 0, h = 0;
    const std::vector<uint8_t> pixels = decodeDds(readAll(out("paint.rgb.dds")), w, h);
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 8);
    // The first and last rows are sampled at columns 1 and 6, away from the edge between the
    // colours at column 4. That edge also falls on a border of the 4 x 4 DXT blocks, so no block
    // mixes red and blue. The decoded pixels are RGBA: index 0 is red, index 2 blue.
    for (const int y : {0, 7}) {
        const uint8_t* left = &pixels[size_t(y * 8 + 1) * 4];
        const uint8_t* right = &pixels[size_t(y * 8 + 6) * 4];
        EXPECT_GT(left[0], 200);
        EXPECT_LT(left[2], 60);
        EXPECT_LT(right[0], 60);
        EXPECT_GT(right[2], 200);
    }
    EXPECT_FALSE(c.failed());
}

TEST_F(ScenarioResourceConverterTest, AFileThatCannotBeWrittenFailsTheConversion)
{
    png("blocked/a.png", 8, 8, false);
    png("fine.png", 8, 8, false);
    ASSERT_TRUE(QFile(out("blocked")).open(QIODevice::WriteOnly)); // a file where a folder must go
    auto c = converter();
    // The writable texture goes first to show that the failure comes from the blocked one and not
    // from the setup.
    visit(c, res("fine.png"));
    EXPECT_FALSE(c.failed());
    visit(c, res("blocked/a.png"));
    EXPECT_TRUE(c.failed());
    // A failure is listed under the source path, not under the converted name that could not be
    // written.
    EXPECT_EQ(c.failures(), std::vector<std::wstring>({kvo::fromQ(res("blocked/a.png"))}));
}

TEST_F(ScenarioResourceConverterTest, AModelThatCannotBeLoadedFailsTheConversion)
{
    ASSERT_TRUE(QFile(res("broken.sff")).open(QIODevice::WriteOnly)); // an empty file is no model
    for (const QString& path : {res("missing.sff"), res("broken.sff")}) {
        SCOPED_TRACE(path.toStdString());
        // A new converter for each path, so the list of failures holds just the one model visited
        // in this round.
        auto c = converter();
        visit(c, path);
        EXPECT_TRUE(c.failed());
        EXPECT_EQ(c.failures(), std::vector<std::wstring>({kvo::fromQ(path)}));
    }
}

TEST_F(ScenarioResourceConverterTest, ADdsCubeMapStaysACubeMapWithoutLevels)
{
    // A 16 x 16 cube map of 32-bit colour, one plain colour per face, header written word by word.
    const uint8_t colours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                   {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    // 31 words make the 124 bytes that follow the magic. Word 4 is the row length (16 * 4 = 64),
    // the masks from word 22 put red in the lowest byte, and 0xFE00 in word 27 marks a cube map
    // with its six faces present.
    const uint32_t header[31] = {124,  0x100F, 16,       16,         64,     0,      0, 0,  0,    0, 0,
                                 0,    0,      0,        0,          0,      0,      0, 32, 0x41, 0, 32,
                                 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0x1008, 0xFE00, 0, 0,  0};
    QByteArray file("DDS ");
    file.append(reinterpret_cast<const char*>(header), sizeof header);
    for (const auto& c : colours) {
        // 16 * 16 = 256 pixels per face, written red, green, blue, alpha to match the masks in the
        // header.
        for (int i = 0; i < 256; ++i) {
            file.append(char(c[0])).append(char(c[1])).append(char(c[2])).append(char(255));
        }
    }
    ASSERT_TRUE(QDir().mkpath(res("sky")));
    QFile sky(res("sky/sky.dds"));
    ASSERT_TRUE(sky.open(QIODevice::WriteOnly));
    sky.write(file);
    sky.close();

    auto c = converter();
    ASSERT_EQ(visit(c, res("sky/sky.dds")), L"sky/sky.rgb");
    const QByteArray dds = readAll(out("sky/sky.rgb.dds"));
    ASSERT_GE(dds.size(), 128);
    EXPECT_EQ(ddsWord(dds, 27), 0xFE00u);
    EXPECT_EQ(ddsWord(dds, 20), 0x31545844u); // DXT1
    // A 16 x 16 face has 4 * 4 blocks of 8 bytes in DXT1, which is 128 bytes; the other 128 is the
    // header. The exact size also rules out MIP levels after a face.
    EXPECT_EQ(dds.size(), 128 + 6 * 128);
    const QByteArray pvr = readAll(out("sky/sky.rgb.pvr"));
    pvrtcref::LegacyHeader h;
    ASSERT_TRUE(pvrtcref::readLegacy(pvr, h));
    EXPECT_EQ(h.flags, 0x19u | 0x1000u); // PVRTC RGB, cube map, no MIP levels
    EXPECT_EQ(h.surfaces, 6u);
    EXPECT_EQ(h.mipMaps, 0u);
    EXPECT_EQ(h.width, 16u);
    // PVRTC stores 4 bits per pixel here, so a face takes 16 * 16 / 2 = 128 bytes, after the
    // 52-byte header.
    EXPECT_EQ(pvr.size(), 52 + 6 * 128);
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        int w = 0, hh = 0;
        // The faces lie 128 bytes apart in both files. Comparing each with its own colour also
        // proves that their order is kept.
        const std::vector<uint8_t> fromDds = decodeDds(dds, w, hh, 128 + f * 128);
        const std::vector<uint8_t> fromPvr = decodePvr(pvr, 16, 52 + f * 128);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(fromDds[k], colours[f][k], 8);
            // Pixel 100 is row 6, column 4. Since a face has a single colour, one pixel is enough;
            // the tolerance allows for the loss in compression.
            EXPECT_NEAR(fromPvr[100 * 4 + k], colours[f][k], 8);
        }
    }
}

TEST_F(ScenarioResourceConverterTest, SixteenThreadsOnTheSamePathsConvertEachOnce)
{
    png("a.png", 64, 64, false);
    png("b.png", 32, 32, true);
    // Non-blocking, so that the reading loop at the end stops once the queue is empty instead of
    // waiting for more events.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Watched before the converter exists, so no file can appear unnoticed. The watch does not
    // reach into subfolders, which is enough because the three converted names lie directly in
    // out().
    ASSERT_GE(inotify_add_watch(watch, out().toLocal8Bit().constData(), IN_MOVED_TO | IN_CREATE), 0);
    ymrtest::LogCapture log;

    auto c = converter();
    const QStringList paths = {res("a.png"), res("b.png"), res("missing.png")};
    // One list per thread, created up front: each thread appends to its own list, so the results
    // need no lock.
    std::vector<std::vector<std::wstring>> results(16);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            ++ready;
            // Holds each thread until the sixteenth has arrived, so that they meet at the
            // converter together instead of one after another.
            while (ready < 16) {
                std::this_thread::yield();
            }
            for (int i = 0; i < paths.size(); ++i) {
                // Each thread starts at another place in the list: thread 0 takes a, b, missing
                // and thread 1 takes b, missing, a. The expected names below are rotated in the
                // same way.
                std::wstring p = kvo::fromQ(paths[(i + t) % paths.size()]);
                c.visit(p);
                results[size_t(t)].push_back(p);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int t = 0; t < 16; ++t) {
        for (int i = 0; i < paths.size(); ++i) {
            const std::wstring expected[] = {L"a.rgb", L"b.rgba", ScenarioResourceConverter::PlaceholderName};
            EXPECT_EQ(results[size_t(t)][size_t(i)], expected[(i + t) % paths.size()]) << "thread " << t;
        }
    }
    // Every file was put in place once: each writer moves or links a finished temporary file there.
    std::map<std::string, int> placed;
    // Events are read in place through a cast pointer, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // Names starting with a dot are skipped, as they do not belong to the finished outputs
            // counted here. The check of len comes before the name is read, because an event
            // without a name has none to look at.
            if ((event->mask & (IN_MOVED_TO | IN_CREATE)) && event->len && event->name[0] != '.') {
                ++placed[event->name];
            }
            // Events vary in length: the fixed part is followed by len bytes of padded name, and
            // the next event starts right after them.
            p += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    const std::string placeholder = kvo::W2U(ScenarioResourceConverter::PlaceholderName);
    EXPECT_EQ(placed, (std::map<std::string, int>{{"a.rgb.dds", 1},
                                                  {"a.rgb.pvr", 1},
                                                  {"b.rgba.dds", 1},
                                                  {"b.rgba.pvr", 1},
                                                  {placeholder + ".dds", 1},
                                                  {placeholder + ".pvr", 1}}));
    size_t loadErrors = 0;
    for (const auto& line : log.lines()) {
        loadErrors += line.message.find("Failed to load texture from ") != std::string::npos;
    }
    // Sixteen threads asked for the missing texture, yet the attempt to load it was made and
    // logged once.
    EXPECT_EQ(loadErrors, 1u);
}

TEST_F(ScenarioResourceConverterTest, ModelsAreWrittenWithTheirTexturesConverted)
{
    png("models/wall.png", 16, 16, false);
    kvo::SffFile house;
    // Three cases in one model: a texture that exists, none at all, and one that is missing.
    house.materials.resize(3);
    house.materials[0].texture = L"wall.png"; // beside the model
    house.materials[2].texture = L"gone.png";
    house.meshes.push_back(
        {0, {kvo::SffFile::Vertex{}, kvo::SffFile::Vertex{}, kvo::SffFile::Vertex{}}, {0, 1, 2}});
    ASSERT_TRUE(house.write(kvo::fromQ(res("models/house.sff"))));

    auto c = converter();
    EXPECT_EQ(visit(c, res("models/house.sff")), L"models/house.sff");
    kvo::SffFile written;
    ASSERT_TRUE(kvo::SffFile::Read(kvo::fromQ(out("models/house.sff")), written));
    ASSERT_EQ(written.materials.size(), 3u);
    // The written reference is relative to the target's root, not to the model, unlike the
    // "wall.png" of the source.
    EXPECT_EQ(written.materials[0].texture, L"models/wall.rgb");
    EXPECT_EQ(written.materials[1].texture, L"");
    // A missing texture does not cost the model: the placeholder is entered, the model is written
    // and the conversion does not fail.
    EXPECT_EQ(written.materials[2].texture, ScenarioResourceConverter::PlaceholderName);
    EXPECT_EQ(written.meshes.size(), 1u);
    EXPECT_TRUE(QFile::exists(out("models/wall.rgb.pvr")));
    EXPECT_FALSE(c.failed());
}

TEST_F(ScenarioResourceConverterTest, ModelsThatReferToThemselvesFailTheReentryInsteadOfHanging)
{
    // Writes a model whose one material names another model as its texture, so that converting the
    // first leads on to the second.
    auto model = [this](const QString& name, const QString& refers) {
        kvo::SffFile m;
        m.materials.resize(1);
        m.materials[0].texture = kvo::fromQ(refers);
        ASSERT_TRUE(m.write(kvo::fromQ(res(name))));
    };
    model("loop.sff", "loop.sff");
    model("a.sff", "b.sff");
    model("b.sff", "a.sff");
    auto texture = [this](const QString& name) {
        kvo::SffFile m;
        EXPECT_TRUE(kvo::SffFile::Read(kvo::fromQ(out(name)), m));
        // The "?" keeps a model without materials apart from one whose reference was dropped,
        // which is an empty string.
        return m.materials.empty() ? std::wstring(L"?") : m.materials[0].texture;
    };

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "one thread" : "two threads at once");
        // Emptied between the rounds, so that the second round cannot pass by reading the files of
        // the first.
        QDir(out()).removeRecursively();
        QDir().mkpath(out());
        auto c = converter();
        if (round == 0) {
            EXPECT_EQ(visit(c, res("loop.sff")), L"loop.sff");
            EXPECT_EQ(texture("loop.sff"), L""); // the reference back to itself is dropped
            // One visit is enough for both files: converting a.sff brings b.sff with it, whose
            // reference back finds a.sff still in progress.
            visit(c, res("a.sff"));
        } else {
            // A starting gate: both tasks wait on the shared future and are released together.
            // Each enters the loop from its own end, which is where two conversions could end up
            // waiting for each other.
            std::promise<void> go;
            std::shared_future<void> start = go.get_future().share();
            // std::launch::async is needed for the guard below: a deferred task would not run on a
            // thread of its own, and wait_for() would report it as deferred, not ready.
            auto first = std::async(std::launch::async, [&] {
                start.wait();
                visit(c, res("a.sff"));
            });
            auto second = std::async(std::launch::async, [&] {
                start.wait();
                visit(c, res("b.sff"));
            });
            go.set_value();
            // A deadlock would stop here; the wait is a guard, not a timing target.
            ASSERT_EQ(first.wait_for(std::chrono::seconds(60)), std::future_status::ready);
            ASSERT_EQ(second.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        }
        // Of the two references that close the loop, exactly one is dropped.
        const std::wstring a = texture("a.sff"), b = texture("b.sff");
        // Which reference goes depends on which model was reached first, so either result is
        // accepted. Keeping both or dropping both fails the check.
        EXPECT_TRUE((a == L"b.sff" && b.empty()) || (b == L"a.sff" && a.empty()))
            << kvo::W2U(a) << " / " << kvo::W2U(b);
        EXPECT_FALSE(c.failed());
    }
}

TEST_F(ScenarioResourceConverterTest, TargetFoldersWithAnyCharactersAreWrittenTo)
{
    png("w.png", 8, 8, false);
    // The folder is not created here, so the converter has to make it. The name mixes spaces with
    // Latin, Greek and Japanese letters, so a conversion limited to one character set would lose
    // part of it.
    const QString target = m_dir.filePath(QString::fromUtf8("Zürich Ω 東京"));
    auto c = converter(512, target);
    EXPECT_EQ(visit(c, res("w.png")), L"w.rgb");
    EXPECT_TRUE(QFile::exists(target + "/w.rgb.pvr"));
    EXPECT_TRUE(QFile::exists(target + "/w.rgb.dds"));
    EXPECT_FALSE(c.failed());
}
