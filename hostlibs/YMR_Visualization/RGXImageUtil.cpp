#include "YMR_Visualization/RGXImageUtil.h"

#include "YMR_Core/MemoryImage.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/DDSFileUtil.h"
#include "YMR_Raster/ImageUtil.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cstring>

namespace kvo {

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
    if (reader.format() == "dds" || QString::fromStdWString(path).endsWith(".dds", Qt::CaseInsensitive)) {
        image = DDSFileUtil::Load(path);
        if (!image) {
            return refuse(L"it is not a DDS file that can be read (broken, or of an unknown pixel format)");
        }
    } else {
        if (!reader.canRead()) {
            // Qt names the cause: most often a format that no image reader here knows.
            return refuse(
                L"it cannot be read as an image (" + reader.errorString().toStdWString() +
                L"; the image formats read here: " +
                QString::fromLatin1(QImageReader::supportedImageFormats().join(", ")).toStdWString() +
                L", dds)");
        }
        const QSize size = reader.size();
        if (size.isValid() && (unsigned(size.width()) > MaxSide || unsigned(size.height()) > MaxSide)) {
            return refuse(tooLarge);
        }
        const QImage read = reader.read();
        if (read.isNull()) {
            return refuse(L"its image data cannot be decoded (" + reader.errorString().toStdWString() + L")");
        }
        if (unsigned(read.width()) > MaxSide || unsigned(read.height()) > MaxSide) {
            return refuse(tooLarge);
        }
        const QImage rgba = read.convertToFormat(QImage::Format_RGBA8888);
        auto colours =
            std::make_shared<MemoryImage>(unsigned(rgba.width()), unsigned(rgba.height()), IImage::RGBA8);
        for (int y = 0; y < rgba.height(); ++y) {
            std::memcpy(colours->rowBytes(unsigned(y)), rgba.constScanLine(y), size_t(rgba.width()) * 4);
        }
        image = colours;
    }
    if (image->format() == format && image->levelCount() == 1) {
        return image;
    }
    IImagePtr converted = ImageUtil::CreateConvertedImage(*image, format);
    return converted ? converted : refuse(L"its pixels cannot be converted for use as a texture");
}

} // namespace kvo
