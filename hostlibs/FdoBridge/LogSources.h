#pragma once
// The log sources of the data-access bridge, one per source, named after the source it holds: the
// narrow text for the logger, the wide one for wide-text messages and failures. The texts are
// what log readers and tests match, so they stay as they are once released.
#include "YMR_Core/LogSource.h"

namespace fdo::logsrc {

KVO_LOG_SOURCE(DatabaseFdo, "FdoBridge\\DatabaseFdo");
KVO_LOG_SOURCE(DatabaseOgr, "FdoBridge\\DatabaseOgr");
KVO_LOG_SOURCE(DatabaseSqlite, "FdoBridge\\DatabaseSqlite");
KVO_LOG_SOURCE(DbPool, "FdoBridge\\DbPool");
KVO_LOG_SOURCE(ExprBuilder, "FdoBridge\\ExprBuilder");
KVO_LOG_SOURCE(ExprEval, "FdoBridge\\ExprEval");
KVO_LOG_SOURCE(ProviderOgr, "FdoBridge\\ProviderOgr");
KVO_LOG_SOURCE(ProviderSqlite, "FdoBridge\\ProviderSqlite");
KVO_LOG_SOURCE(ProviderUnavailable, "FdoBridge\\ProviderUnavailable");
KVO_LOG_SOURCE(SqlFilter, "FdoBridge\\SqlFilter");
KVO_LOG_SOURCE(SqliteStatement, "FdoBridge\\SqliteStatement");
KVO_LOG_SOURCE(TableOgr, "FdoBridge\\TableOgr");
KVO_LOG_SOURCE(TableSqlite, "FdoBridge\\TableSqlite");

} // namespace fdo::logsrc
