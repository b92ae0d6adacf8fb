/*
 * Turns an image file into an image of the requested pixel format. DDS files go to their own
 * decoder and the others to Qt, with GDAL taking over when Qt cannot read or decode a file that
 * GDAL identifies. The Qt and GDAL paths both decode to RGBA8 first and convert afterwards if
 * another format is wanted. A failure returns null through a small refuse helper, which fills the
 * reason only when the caller passed a place for it.
 */
#include "YMR_Visualization/RGXImageUtil.h"

#include "YMR_Core/MemoryImage.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/DDSFileUtil.h"
#include "YMR_Raster/GdalRasterData.h"
#include "YMR_Raster/IRasterData.h"
#include "YMR_Raster/ImageUtil.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <vector>

namespace kvo {

namespace {

// An image file read by GDAL: its colour bands (a gray band for all three) and alpha, if any.
IImagePtr loadWithGdal(const std::wstring& path, int format, std::wstring* why)
{
    const auto refuse = [why](const std::wstring& reason) -> IImagePtr {
        if (why) {
            *why = reason;
        }
        return nullptr;
    };
    std::wstring reason;
    const std::shared_ptr<IRasterData> raster = IRasterData::Open(path, &reason);
    if (!raster) {
        return refuse(L"it cannot be read as an image (" + reason + L")");
    }
    // Compared in 64 bits before pixels are read, so a huge raster cannot slip through by
    // narrowing. At the limit, 16384 by 16384 pixels of RGBA8 already take 1 GiB.
    const ymr::Vec<2, int64_t> size = raster->getSize();
    if (size[0] <= 0 || size[1] <= 0 || size[0] > int64_t(RGXImageUtil::MaxSide) ||
        size[1] > int64_t(RGXImageUtil::MaxSide)) {
        return refuse(L"it is larger than " + std::to_wstring(RGXImageUtil::MaxSide) + L" pixels on a side");
    }
    const unsigned count = raster->getBandCount();
    std::vector<uint64_t> bands;
    if (count >= 3) {
        // Band numbers start at 0. A fourth band is used only when the raster marks it as alpha,
        // because it may hold other data that would make the texture transparent by mistake.
        bands = {0, 1, 2};
        if (count >= 4 && raster->isAlphaBand(3)) {
            bands.push_back(3);
        }
    } else if (count >= 1) {
        // The first band serves as red, green and blue, so a gray value of 7 becomes (7, 7, 7). A
        // second band that is not alpha is ignored.
        bands = {0, 0, 0};
        if (count == 2 && raster->isAlphaBand(1)) {
            bands.push_back(1);
        }
    } else {
        return refuse(L"it holds no image band");
    }
    IImagePtr image =
        raster->readImage(makeCellBox(0, 0, size[0], size[1]), IImage::RGBA8, bands, {}, nullptr);
    if (!image) {
        return refuse(L"its image data cannot be decoded");
    }
    if (image->format() == format) {
        return image;
    }
    IImagePtr converted = ImageUtil::CreateConvertedImage(*image, format);
    return converted ? converted : refuse(L"its pixels cannot be converted for use as a texture");
}

} // namespace

IImagePtr RGXImageUtil::Load(const std::wstring& path, int format, std::wstring* why)
{
    const auto refuse = [why](const std::wstring& reason) -> IImagePtr {
        if (why) {
            *why = reason;
        }
        return nullptr;
    };
    const QFileInfo file(toQ(path));
    if (!file.isFile()) {
        return refuse(L"there is no such file");
    }
    const std::wstring tooLarge = L"it is larger than " + std::to_wstring(MaxSide) + L" pixels on a side";
    IImagePtr image;
    QImageReader reader(toQ(path));
    // Tested before canRead, so a DDS file reaches its own decoder even where Qt has no reader for
    // it. Either the detected format or the file name, in upper or lower case, is enough.
    if (reader.format() == "dds" || QString::fromStdWString(path).endsWith(".dds", Qt::CaseInsensitive)) {
        image = DDSFileUtil::Load(path);
        if (!image) {
            return refuse(L"it is not a DDS file that can be read (broken, or of an unknown pixel format)");
        }
    } else {
        if (!reader.canRead()) {
            // Formats Qt has no reader for here (TARGA, TIFF and others that models name) are
            // read through GDAL's image drivers.
            if (GdalRasterData::Identifies(path)) {
                return loadWithGdal(path, format, why);
            }
            // Qt names the cause: most often a format that no image reader here knows.
            return refuse(
                L"it cannot be read as an image (" + reader.errorString().toStdWString() +
                L"; the image formats read here: " +
                QString::fromLatin1(QImageReader::supportedImageFormats().join(", ")).toStdWString() +
                L", dds, and the raster formats of GDAL)");
        }
        // Checked before decoding, so an oversized picture is refused without memory for its
        // pixels. Some readers cannot tell the size in advance; for those the check after reading
        // applies.
        const QSize size = reader.size();
        if (size.isValid() && (unsigned(size.width()) > MaxSide || unsigned(size.height()) > MaxSide)) {
            return refuse(tooLarge);
        }
        const QImage read = reader.read();
        if (read.isNull()) {
            // A reader that takes the file for its own may still fail on it (TARGA files are
            // claimed by name); GDAL gets its turn.
            if (GdalRasterData::Identifies(path)) {
                return loadWithGdal(path, format, why);
            }
            return refuse(L"its image data cannot be decoded (" + reader.errorString().toStdWString() + L")");
        }
        if (unsigned(read.width()) > MaxSide || unsigned(read.height()) > MaxSide) {
            return refuse(tooLarge);
        }
        // This format stores the bytes as R, G, B, A on any machine, which the plain row copy
        // below depends on.
        const QImage rgba = read.convertToFormat(QImage::Format_RGBA8888);
        auto colours =
            std::make_shared<MemoryImage>(unsigned(rgba.width()), unsigned(rgba.height()), IImage::RGBA8);
        // Copied row by row, so the two images need not have the same row pitch. A row 100 pixels
        // wide copies 400 bytes.
        for (int y = 0; y < rgba.height(); ++y) {
            std::memcpy(colours->rowBytes(unsigned(y)), rgba.constScanLine(y), size_t(rgba.width()) * 4);
        }
        image = colours;
    }
    // The level count matters as well: an image with several levels is converted even if its
    // format already fits, because callers are promised one level.
    if (image->format() == format && image->levelCount() == 1) {
        return image;
    }
    IImagePtr converted = ImageUtil::CreateConvertedImage(*image, format);
    return converted ? converted : refuse(L"its pixels cannot be converted for use as a texture");
}

} // namespace kvo
