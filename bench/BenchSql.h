#pragma once
// SQL on a model database for the benchmarks' set-up, outside the code under measurement.

#include "YMR_Core/StringUtils.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace ymrbench {

// Runs the statements on the database file; on failure prints SQLite's reason and answers false.
inline bool execSql(const std::wstring& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    char* error = nullptr;
    const bool ok = sqlite3_open(kvo::W2U(path).c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok) {
        std::fprintf(stderr, "SQL failed: %s\n", error ? error : sqlite3_errmsg(db));
    }
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

} // namespace ymrbench
