// Connection strings come from configurations and documents. Whatever the text, parsing keeps
// every item, and writing the items and parsing them again gives the same items, so that no
// value can turn into a key or another item on the way through a stored configuration.

#include "FdoBridge/ConnectionString.h"
#include "YMR_Core/StringUtils.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = kvo::U2W(reinterpret_cast<const char*>(data), size);
    const fdo::ConnectionString parsed(text);
    const fdo::ConnectionString again(parsed.ToString());
    if (again.Items() != parsed.Items()) {
        std::abort();
    }
    for (const auto& item : parsed.Items()) {
        if (!again.Has(item.first)) {
            std::abort();
        }
    }
    return 0;
}
