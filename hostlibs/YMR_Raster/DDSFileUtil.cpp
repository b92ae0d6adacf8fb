/*
 * Turns an image's format, size and level count into the 128 bytes that open a DDS file, and such
 * bytes back into images. Both save functions end in save(), which puts that head before the data
 * of each face and writes the result through a temporary file. The loaders read the whole file
 * into memory and hand it to the two readers over bytes, where parse() must accept the header and
 * the byte count before a pixel is copied. Nothing is kept between calls.
 */
#include "YMR_Raster/DDSFileUtil.h"

#include "YMR_Core/MemoryImage.h"
#include "YMR_Core/StringUtils.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cstring>

namespace kvo {

namespace {
namespace ddsfile {
// Flags of several header words share this enum and their numbers repeat: Caps and PfAlphaPixels
// are both 1. A flag therefore has a meaning only together with the word it is tested in: h[1],
// h[19], h[26] or h[27].
enum : uint32_t
{
    Caps = 0x1,
    Height = 0x2,
    Width = 0x4,
    Pitch = 0x8,
    PixelFormat = 0x1000,
    MipMapCount = 0x20000,
    LinearSize = 0x80000,
    PfAlphaPixels = 0x1,
    PfFourCC = 0x4,
    PfRgb = 0x40,
    CapsComplex = 0x8,
    CapsTexture = 0x1000,
    CapsMipMap = 0x400000,
    Caps2CubeMap = 0x200,
    Caps2AllFaces = 0xFC00,
    FourCCDxt1 = 0x31545844,
    FourCCDxt5 = 0x35545844,
    MaxSide = 16384,
};
using Header = std::array<uint32_t, 31>;

// Fills the header words; word i ends up at file offset 4 + 4 * i. Words that are not set here
// stay zero.
bool header(const IImage& image, bool cube, Header& h)
{
    const int format = image.format();
    if (format != IImage::RGBA8 && format != IImage::BGRA8 && !IImage::IsBlockCompressed(format)) {
        return false;
    }
    const bool colour = !IImage::IsBlockCompressed(format);
    h = Header{};
    h[0] = 124;
    h[1] = Caps | Height | Width | PixelFormat | (colour ? Pitch : LinearSize);
    h[2] = image.height();
    h[3] = image.width();
    // Colour gives the bytes of one row, block formats the bytes of the whole top level: 256 x 256
    // pixels give 1024 for RGBA8 and 32768 for DXT1.
    h[4] = colour ? image.width() * 4
                  : static_cast<uint32_t>(IImage::LevelSize(format, image.width(), image.height()));
    h[6] = image.levelCount();
    h[18] = 32;
    h[19] = colour ? PfRgb | PfAlphaPixels : PfFourCC;
    h[20] = format == IImage::DXT1   ? uint32_t(FourCCDxt1)
            : format == IImage::DXT5 ? uint32_t(FourCCDxt5)
                                     : 0u;
    if (colour) {
        const bool rgba = format == IImage::RGBA8;
        h[21] = 32;
        // The masks apply to a pixel read as a little-endian word, so the first byte in memory has
        // the mask 0xFF: red for RGBA8, blue for BGRA8. parse() tells the two formats apart by
        // these masks.
        h[22] = rgba ? 0x000000FF : 0x00FF0000;
        h[23] = 0x0000FF00;
        h[24] = rgba ? 0x00FF0000 : 0x000000FF;
        h[25] = 0xFF000000;
    }
    h[26] = CapsTexture;
    // parse() believes the count in h[6] only when MipMapCount is set, so the flag has to go with
    // every chain of more than one level.
    if (image.levelCount() > 1) {
        h[1] |= MipMapCount;
        h[26] |= CapsComplex | CapsMipMap;
    }
    if (cube) {
        h[26] |= CapsComplex;
        h[27] = Caps2CubeMap | Caps2AllFaces;
    }
    return true;
}

// "DDS " and the header, little-endian.
bool headBytes(const IImage& image, bool cube, std::vector<uint8_t>& bytes)
{
    Header h;
    if (image.width() == 0 || image.height() == 0 || !header(image, cube, h)) {
        return false;
    }
    bytes.assign({'D', 'D', 'S', ' '});
    // Shifting the bytes out gives little-endian words on any host: 0x1000 becomes 00 10 00 00.
    // With the magic this makes 4 + 31 * 4 = 128 bytes.
    for (uint32_t word : h) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>((word >> (8 * i)) & 0xFF));
        }
    }
    return true;
}

// The head describes faces[0] alone, so all faces must share its size, format and level count;
// SaveCubeMap checks that before it calls.
bool save(const std::vector<const IImage*>& faces, bool cube, const std::wstring& path)
{
    std::vector<uint8_t> head;
    if (faces.empty() || !headBytes(*faces[0], cube, head)) {
        return false;
    }
    QByteArray bytes(reinterpret_cast<const char*>(head.data()), static_cast<int>(head.size()));
    for (const IImage* face : faces) {
        bytes.append(reinterpret_cast<const char*>(face->data()), static_cast<int>(face->dataSize()));
    }
    QSaveFile out(toQ(path));
    // The target is replaced only by commit(). After a failed or short write the temporary file is
    // dropped and an existing target stays as it was.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

// A format of -1 stands for one that is not supported; faces is 1 or 6.
struct Layout
{
    unsigned width = 0, height = 0, levels = 1, faces = 1;
    int format = -1;
};

// The layout a header declares, checked against the bytes there are.
bool parse(const QByteArray& file, Layout& layout)
{
    if (file.size() < 128 || std::memcmp(file.constData(), "DDS ", 4) != 0) {
        return false;
    }
    Header h;
    // Copied rather than cast, because the bytes need not be aligned for 32-bit access. The size
    // test above guarantees that all 31 words are there.
    std::memcpy(h.data(), file.constData() + 4, sizeof h);
    if (h[0] != 124 || h[18] != 32 || h[2] == 0 || h[3] == 0 || h[2] > MaxSide || h[3] > MaxSide) {
        return false;
    }
    if (h[19] & PfFourCC) {
        layout.format = h[20] == FourCCDxt1 ? IImage::DXT1 : h[20] == FourCCDxt5 ? IImage::DXT5 : -1;
    } else if ((h[19] & PfRgb) && h[21] == 32 && h[23] == 0x0000FF00) {
        layout.format = h[22] == 0x000000FF && h[24] == 0x00FF0000   ? IImage::RGBA8
                        : h[22] == 0x00FF0000 && h[24] == 0x000000FF ? IImage::BGRA8
                                                                     : -1;
    }
    if (layout.format < 0) {
        return false;
    }
    layout.height = h[2];
    layout.width = h[3];
    layout.levels = (h[1] & MipMapCount) && h[6] > 0 ? h[6] : 1;
    // A level count beyond the full chain is refused before it enters the size calculation: 256 x
    // 256 has at most 9 levels, from 256 down to 1.
    if (layout.levels > IImage::FullChainLevels(layout.width, layout.height)) {
        return false;
    }
    // A cube map with only some of its faces is refused, since the readers expect either one face
    // or six.
    if (h[27] & Caps2CubeMap) {
        if ((h[27] & Caps2AllFaces) != Caps2AllFaces) {
            return false;
        }
        layout.faces = 6;
    }
    const size_t chain = IImage::ChainSize(layout.format, layout.width, layout.height, layout.levels);
    // Bytes after the last face are tolerated, missing ones are not. Six DXT1 faces of 256 x 256
    // with one level need 6 * 32768 = 196608 bytes after the head.
    return size_t(file.size()) - 128 >= chain * layout.faces;
}

// A file above the limit is refused, not cut. A failed read leaves bytes empty, which parse() then
// rejects as too short.
bool readFile(const std::wstring& path, QByteArray& bytes, qint64 limit)
{
    QFile in(toQ(path));
    if (!in.open(QIODevice::ReadOnly) || in.size() > limit) {
        return false;
    }
    bytes = in.read(limit);
    return true;
}

// The largest file read: a byte array holds at most 2 GiB, and no texture of a package comes near 1.
const qint64 kMaxFile = qint64(1) << 30;
} // namespace ddsfile
using namespace ddsfile;
} // namespace

bool DDSFileUtil::SaveTexture(const IImage& image, const std::wstring& path)
{
    return save({&image}, false, path);
}

bool DDSFileUtil::TextureHeader(const IImage& image, std::vector<uint8_t>& bytes)
{
    return headBytes(image, false, bytes);
}

bool DDSFileUtil::SaveCubeMap(const std::vector<IImagePtr>& faces, const std::wstring& path)
{
    if (faces.size() != 6) {
        return false;
    }
    std::vector<const IImage*> list;
    for (const IImagePtr& f : faces) {
        // The null test comes first, so a missing faces[0] ends the loop in its first round,
        // before anything is read through it.
        if (!f || f->width() != faces[0]->width() || f->height() != faces[0]->height() ||
            f->format() != faces[0]->format() || f->levelCount() != faces[0]->levelCount()) {
            return false;
        }
        list.push_back(f.get());
    }
    return save(list, true, path);
}

// Looks at the first 128 bytes only. The pixel format and the length are not checked, so
// LoadCubeMap can still fail for a file that gets true here.
bool DDSFileUtil::IsCubeMap(const std::wstring& path)
{
    QFile in(toQ(path));
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = in.read(128);
    if (head.size() < 128 || std::memcmp(head.constData(), "DDS ", 4) != 0) {
        return false;
    }
    uint32_t caps2;
    std::memcpy(&caps2, head.constData() + 4 + 27 * 4, 4);
    return (caps2 & (Caps2CubeMap | Caps2AllFaces)) == (Caps2CubeMap | Caps2AllFaces);
}

bool DDSFileUtil::LoadCubeMap(const std::wstring& path, std::vector<IImagePtr>& faces)
{
    QByteArray file;
    return readFile(path, file, kMaxFile) &&
           CubeMapFromBytes(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), faces);
}

IImagePtr DDSFileUtil::Load(const std::wstring& path)
{
    QByteArray file;
    return readFile(path, file, kMaxFile)
               ? FromBytes(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()))
               : nullptr;
}

bool DDSFileUtil::CubeMapFromBytes(const uint8_t* data, size_t size, std::vector<IImagePtr>& faces)
{
    // The array refers to the caller's bytes without copying them. The min keeps the length within
    // an int; a larger size is then refused below.
    const QByteArray file =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(std::min<size_t>(size, kMaxFile)));
    Layout layout;
    if (size > size_t(kMaxFile) || !parse(file, layout) || layout.faces != 6) {
        return false;
    }
    // chain is the step from one face to the next, top the part of it that is copied. For DXT1 at
    // 256 x 256 with 9 levels they are 43704 and 32768, so face 2 starts at 128 + 2 * 43704 =
    // 87536.
    const size_t chain = IImage::ChainSize(layout.format, layout.width, layout.height, layout.levels);
    const size_t top = IImage::LevelSize(layout.format, layout.width, layout.height);
    std::vector<IImagePtr> loaded;
    for (unsigned f = 0; f < 6; ++f) {
        auto face = std::make_shared<MemoryImage>(layout.width, layout.height, layout.format);
        std::memcpy(face->data(), file.constData() + 128 + f * chain, top);
        loaded.push_back(face);
    }
    // The faces are gathered aside and moved over at the end, so the caller's list is untouched by
    // a failure.
    faces = std::move(loaded);
    return true;
}

IImagePtr DDSFileUtil::FromBytes(const uint8_t* data, size_t size)
{
    const QByteArray file =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(std::min<size_t>(size, kMaxFile)));
    Layout layout;
    if (size > size_t(kMaxFile) || !parse(file, layout) || layout.faces != 1) {
        return nullptr;
    }
    auto image = std::make_shared<MemoryImage>(layout.width, layout.height, layout.format, layout.levels);
    // One copy takes the whole chain, because the file holds the levels in the order of the
    // image's own buffer, just as save() wrote them.
    std::memcpy(image->data(), file.constData() + 128, image->dataSize());
    return image;
}

} // namespace kvo
