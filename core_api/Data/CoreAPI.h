#pragma once

#include "core_api/CoreApiExport.h"

namespace kvo::api {

// The host's entry into the core library.
class YMR_COREAPI_EXPORT CoreAPI
{
public:
    // Binds the library. The library has no start-up work: its singletons are built on first use.
    static void Initialize();
};

} // namespace kvo::api
