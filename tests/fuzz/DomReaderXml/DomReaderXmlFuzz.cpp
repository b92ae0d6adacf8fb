// The XML document reader on arbitrary bytes: it refuses (leaving the tree untouched) or reads a
// tree; a tree it reads is written back as XML that reads to the same tree.

#include "YMR_Core/DomReaderXml.h"
#include "YMR_Core/DomWriterXml.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const kvo::Dom untouched(L"untouched");
    kvo::Dom dom = untouched;
    std::wstring error;
    if (!kvo::DomReaderXml::FromString(bytes, dom, &error)) {
        if (!(dom == untouched) || error.empty()) {
            std::abort();
        }
        return 0;
    }
    std::string written;
    if (!kvo::DomWriterXml::ToString(dom, written, L"")) {
        std::abort();
    }
    kvo::Dom back;
    if (!kvo::DomReaderXml::FromString(written, back) || !(back == dom)) {
        std::abort();
    }
    return 0;
}
