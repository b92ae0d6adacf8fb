#pragma once
// A connection to a data store of some provider: its schema and a table object per class.
// A connection is used by one thread at a time (the pool gives each thread its own).

#include "FdoBridge/DatabaseDef.h"
#include "FdoBridge/Table.h"

#include <string>

namespace fdo {

class Database
{
public:
    virtual ~Database() = default;

    virtual const DatabaseDef& Schema() const = 0;
    int Count() const { return Schema().Count(); }
    // The table object of the class at index (owned by the database); null out of range.
    virtual Table* GetTable(int index) = 0;
    // The table object of the named class; null when there is none.
    Table* GetTable(const std::wstring& name);

    // Creates the tables of def that the store lacks and adds the columns that its tables lack.
    // Table objects and definitions taken before are invalid afterwards. False on failure, with
    // the store unchanged.
    virtual bool ApplySchema(const DatabaseDef& def) = 0;

    // Write transactions nest by counting; only the outermost commit writes. A rollback inside
    // makes the outermost commit roll back (and report false).
    virtual bool BeginTransaction() = 0;
    virtual bool CommitTransaction() = 0;
    virtual bool RollbackTransaction() = 0;
    virtual int TransactionDepth() const = 0;
};

} // namespace fdo
