#pragma once
// The process-wide factory of property mappers, registered by the host. No lock: register
// before imports start.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/Vector/IPropertyMapping.h"

#include <functional>
#include <memory>

namespace kvo::api {

class YMR_COREAPI_EXPORT PropertyMappingRegistry
{
public:
    using Factory = std::function<std::shared_ptr<IPropertyMapping>()>;

    // The factory becomes a copy of factory; an empty function empties it.
    static void RegisterMapper(const Factory& factory);
    // A new mapper from the factory; throws std::bad_function_call when none is registered.
    static std::shared_ptr<IPropertyMapping> GetMapper();
};

} // namespace kvo::api
