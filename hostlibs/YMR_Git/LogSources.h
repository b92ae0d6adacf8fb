#pragma once
// The log sources of the YMR_Git library, one per source, named after the source it holds: the
// narrow text for the logger, the wide one for wide-text messages and failures. The texts are
// what log readers and tests match, so they stay as they are once released.
#include "YMR_Core/LogSource.h"

namespace kvo::logsrc {

KVO_LOG_SOURCE(DatabaseExploder, "YMR_Git\\DatabaseExploder");
KVO_LOG_SOURCE(DbVersions, "YMR_Git\\DbVersions");
KVO_LOG_SOURCE(DeserializeDatabase, "YMR_Git\\DeserializeDatabase");
KVO_LOG_SOURCE(GitProcess, "YMR_Git\\GitProcess");
KVO_LOG_SOURCE(GitRepo, "YMR_Git\\GitRepo");

} // namespace kvo::logsrc
