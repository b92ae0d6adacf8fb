/*
 * Holds the single mapper factory in a function-local static, which is built on first use,
 * whatever order static objects start in.
 */
#include "core_api/Import/Vector/PropertyMappingRegistry.h"

namespace kvo::api {

namespace {
PropertyMappingRegistry::Factory& factory()
{
    static PropertyMappingRegistry::Factory f;
    return f;
}
} // namespace

void PropertyMappingRegistry::RegisterMapper(const Factory& f)
{
    factory() = f;
}

std::shared_ptr<IPropertyMapping> PropertyMappingRegistry::GetMapper()
{
    return factory()();
}

} // namespace kvo::api
