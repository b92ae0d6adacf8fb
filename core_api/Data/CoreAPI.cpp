#include "core_api/Data/CoreAPI.h"

namespace kvo::api {

void CoreAPI::Initialize() {}

} // namespace kvo::api
