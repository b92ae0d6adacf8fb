#pragma once
// The log sources of the YMR_Data library, one per source, named after the source it holds: the
// narrow text for the logger, the wide one for wide-text messages and failures. The texts are
// what log readers and tests match, so they stay as they are once released.
#include "YMR_Core/LogSource.h"

namespace kvo::logsrc {

KVO_LOG_SOURCE(Database, "Data\\Database");
KVO_LOG_SOURCE(DatabaseObject, "Data\\DatabaseObject");
KVO_LOG_SOURCE(SchemaTemplate, "Data\\SchemaTemplate");
KVO_LOG_SOURCE(UndoStepLog, "Data\\UndoStepLog");

} // namespace kvo::logsrc
