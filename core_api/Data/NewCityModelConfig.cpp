/*
 * Defines the settings record's special members; a new record starts with both coordinate system
 * codes set to LL84.
 */
#include "core_api/Data/NewCityModelConfig.h"

namespace kvo::api {

NewCityModelConfig::NewCityModelConfig() : userCSCode(L"LL84"), modelCSCode(L"LL84") {}
NewCityModelConfig::NewCityModelConfig(const NewCityModelConfig& other) = default;
NewCityModelConfig& NewCityModelConfig::operator=(const NewCityModelConfig& other) = default;
NewCityModelConfig::~NewCityModelConfig() = default;

} // namespace kvo::api
