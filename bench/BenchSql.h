#pragma once
// SQL on a model database for the benchmarks' set-up, outside the code under measurement.

#include "YMR_Core/StringUtils.h"

#include <QUuid>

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

// INSERT statements of `count` buildings in a row along x, each with a fresh GUID and a 200-byte
// geometry blob, for one transaction of the caller's.
inline std::string buildingRows(int count)
{
    std::string sql;
    for (int i = 0; i < count; ++i) {
        sql += "INSERT INTO Buildings(GUID, Name, RoofHeight, RoofType, MinX, MinY, MaxX, MaxY, Geometry) "
               "VALUES ('" +
               QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + "', 'Building " +
               std::to_string(i) + "', " + std::to_string(3 + i % 40) + ", " + std::to_string(i % 5) + ", " +
               std::to_string(i) + ", 0, " + std::to_string(i + 10) + ", 10, randomblob(200));";
    }
    return sql;
}

} // namespace ymrbench
