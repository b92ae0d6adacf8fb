#include "YMR_Visualization/RGXImageUtil.h"

#include "YMR_Core/MemoryImage.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/DDSFileUtil.h"
#include "YMR_Raster/ImageUtil.h"

#include <QImage>
#include <QImageReader>

#include <cstring>

namespace kvo {

IImagePtr RGXImageUtil::Load(const std::wstring& path, int format)
{
    IImagePtr image;
    QImageReader reader(toQ(path));
    if (reader.format() == "dds" || QString::fromStdWString(path).endsWith(".dds", Qt::CaseInsensitive)) {
        image = DDSFileUtil::Load(path);
    } else {
        const QSize size = reader.size();
        if (size.isValid() && (unsigned(size.width()) > MaxSide || unsigned(size.height()) > MaxSide)) {
            return nullptr;
        }
        const QImage read = reader.read();
        if (read.isNull() || unsigned(read.width()) > MaxSide || unsigned(read.height()) > MaxSide) {
            return nullptr;
        }
        const QImage rgba = read.convertToFormat(QImage::Format_RGBA8888);
        auto colours =
            std::make_shared<MemoryImage>(unsigned(rgba.width()), unsigned(rgba.height()), IImage::RGBA8);
        for (int y = 0; y < rgba.height(); ++y) {
            std::memcpy(colours->rowBytes(unsigned(y)), rgba.constScanLine(y), size_t(rgba.width()) * 4);
        }
        image = colours;
    }
    if (!image) {
        return nullptr;
    }
    if (image->format() == format && image->levelCount() == 1) {
        return image;
    }
    return ImageUtil::CreateConvertedImage(*image, format);
}

} // namespace kvo
