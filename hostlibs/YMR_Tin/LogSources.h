#pragma once
// The log sources of the YMR_Tin library, one per source, named after the source it holds: the
// narrow text for the logger, the wide one for wide-text messages and failures. The texts are
// what log readers and tests match, so they stay as they are once released.
#include "YMR_Core/LogSource.h"

namespace kvo::logsrc {

KVO_LOG_SOURCE(TinSurface, "YMR_Tin\\TinSurface");

} // namespace kvo::logsrc
