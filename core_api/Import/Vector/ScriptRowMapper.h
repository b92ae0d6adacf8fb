#pragma once
// Runs a property-mapping script once per source row. Each run has an engine of its own that
// holds nothing but the standard script objects and two objects made per row: "source" (the
// source row's values by column name, read-only) and "target" (whatever the script sets on it
// goes into the target column of that name, converted into the column's type). Nothing else
// is exposed: the script can reach no file, process or network.
//
// A row's evaluation has a time limit; a script that runs past it is aborted, the row fails
// and the mapper counts as failed (the import must stop). The limit is kept by a timer of the
// calling thread's event loop, which the engine lets run during long evaluations: call it on
// a thread with an event dispatcher (the host's GUI thread). Geometry and blob columns are not
// offered to the script and cannot be set by it.
//
// Not copied; one thread.

#include "core_api/CoreApiExport.h"

#include <memory>
#include <string>

namespace fdo {
class Row;
class TableDef;
} // namespace fdo

namespace kvo::api {

class YMR_COREAPI_EXPORT ScriptRowMapper
{
public:
    // timeLimitMs: the longest one row's evaluation may take.
    explicit ScriptRowMapper(int timeLimitMs = 2000);
    ~ScriptRowMapper();
    ScriptRowMapper(const ScriptRowMapper&) = delete;
    ScriptRowMapper& operator=(const ScriptRowMapper&) = delete;

    // Checks the script's syntax; false (logged) when it does not parse or when the process has
    // no application object (the engine needs one).
    bool begin(const std::wstring& script);
    // Runs the script on one row and writes what it set on target into the target row; false
    // (logged) when it throws, runs out of time or sets a column the target lacks or cannot
    // take (geometry, blob).
    bool map(const fdo::Row& source, fdo::Row& target);
    // True once a row ran out of time.
    bool timedOut() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d; // made by begin
    int m_limit;
};

} // namespace kvo::api
