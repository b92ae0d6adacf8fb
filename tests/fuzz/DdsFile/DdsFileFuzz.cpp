// The DDS readers on arbitrary bytes: they must refuse or decode, never crash or read beyond the
// bytes; what they decode must fit in the bytes they were given.
#include "YMR_Raster/DDSFileUtil.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const kvo::IImagePtr image = kvo::DDSFileUtil::FromBytes(data, size)) {
        if (image->dataSize() + 128 > size) {
            std::abort();
        }
    }
    std::vector<kvo::IImagePtr> faces;
    if (kvo::DDSFileUtil::CubeMapFromBytes(data, size, faces)) {
        if (faces.size() != 6 || faces[0]->dataSize() * 6 + 128 > size) {
            std::abort();
        }
    }
    return 0;
}
