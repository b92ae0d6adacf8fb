#pragma once
// The camera library's log sources, one per source, named after the source it holds.

#include "YMR_Core/LogSource.h"

namespace Vireo::logsrc {

KVO_LOG_SOURCE(CameraPath, "VireoYMR\\Core\\CameraPath");

} // namespace Vireo::logsrc
