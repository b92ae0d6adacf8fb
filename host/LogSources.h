#pragma once
// The log sources of the host program, one per source, named after the source it holds: the
// narrow text for the logger, the wide one for wide-text messages and failures. The texts are
// what log readers and tests match, so they stay as they are once released.
#include "YMR_Core/LogSource.h"

namespace ymr::host::logsrc {

KVO_LOG_SOURCE(HostDocuments, "Host\\HostDocuments");
KVO_LOG_SOURCE(PluginLoader, "Host\\PluginLoader");

} // namespace ymr::host::logsrc
