#pragma once
// The log sources of the YMR_SmartCity library, one per source, named after the source it holds: the
// narrow text for the logger, the wide one for wide-text messages and failures. The texts are
// what log readers and tests match, so they stay as they are once released.
#include "YMR_Core/LogSource.h"

namespace kvo::logsrc {

KVO_LOG_SOURCE(QmxModelProcessor, "YMR_Generator\\QmxModelProcessor");
KVO_LOG_SOURCE(SmartCityGenerator, "YMR_SmartCity\\SmartCityGenerator");

} // namespace kvo::logsrc
