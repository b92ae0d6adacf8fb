#pragma once
// A read-only connection to a vector source through GDAL/OGR: one class per layer, in the
// source's layer order, all in the schema "Default". Each class has an identity column (the
// layer's FID column, or "FeatId"), the layer's attribute fields and, when the layer has one,
// its first geometry field as the geometry column (WKB values) with the layer's coordinate
// system.
//
// Writes fail with a log line: sources are only read.

#include "FdoBridge/Database.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fdo {

class TableOgr;

class DatabaseOgr : public Database
{
public:
    // Opens location with GDAL (vector drivers only; drivers limits them when not empty).
    // allowNetwork false keeps opening and reading off the network (OgrSandbox); with it,
    // httpUserPassword ("user:password", may be empty) goes with GDAL's HTTP requests. Null (logged) when
    // nothing opens.
    static std::unique_ptr<DatabaseOgr> Open(const std::wstring& location,
                                             const std::vector<std::string>& drivers, bool allowNetwork,
                                             const std::string& httpUserPassword = std::string());
    ~DatabaseOgr() override;

    const DatabaseDef& Schema() const override { return m_schema; }
    Table* GetTable(int index) override;
    bool ApplySchema(const DatabaseDef& def) override;
    bool BeginTransaction() override;
    bool CommitTransaction() override;
    bool RollbackTransaction() override;
    int TransactionDepth() const override { return 0; }

    bool AllowsNetwork() const { return m_allowNetwork; }
    const std::string& HttpUserPassword() const { return m_httpUserPassword; }
    // Held while GDAL uses the dataset's layers: a cursor reads them on a thread of its own,
    // and a dataset is not to be used by two threads at once.
    std::mutex& ReadLock() const { return m_readLock; }

private:
    DatabaseOgr(void* dataset, bool allowNetwork, std::string httpUserPassword);
    void* m_dataset; // GDALDatasetH
    bool m_allowNetwork;
    std::string m_httpUserPassword;
    DatabaseDef m_schema;
    mutable std::mutex m_readLock;
    std::vector<std::unique_ptr<TableOgr>> m_tables;
};

} // namespace fdo
