// The TIN file reader on arbitrary bytes: it must refuse or decode, never crash or allocate
// beyond what the bytes can hold; what it decodes must encode back to the same bytes.
#include "YMR_Tin/TinFile.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvo::TinData tin;
    std::wstring error;
    if (kvo::TinFile::Decode(data, size, tin, error)) {
        const auto bytes = kvo::TinFile::Encode(tin);
        if (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), data)) {
            std::abort();
        }
    }
    return 0;
}
