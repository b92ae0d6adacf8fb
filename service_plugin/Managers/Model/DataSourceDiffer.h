#pragma once
// Collects the GUIDs of the data sources (import records) of given target classes that changed
// between two branches of a model's repository: the receiver of GitRepo::DiffBranches. It reads
// only the data-source table of the diff (through the git library's JSON feature reader) and keeps
// the GUID of each changed row whose target class is one of the classes; added, changed and
// removed rows count alike, in the order reported, repeats kept.
//
// Holds a pooled connection to the model database for its lifetime. Used by one thread.

#include "FdoBridge/DbHandle.h"
#include "YMR_Git/DiffCallbacks.h"
#include "service_plugin/ServicePluginExport.h"

#include <QStringList>

namespace kvo {

class JsonFeatureReader;

class YMR_SERVICE_EXPORT DataSourceDiffer : public IDbDiffReadCallback, public IDiffFeatureCallback
{
public:
    // databaseFile: the model database; classNames: the target classes to keep (exact names).
    DataSourceDiffer(const wchar_t* databaseFile, const QStringList& classNames);
    ~DataSourceDiffer() override;
    DataSourceDiffer(const DataSourceDiffer&) = delete;
    DataSourceDiffer& operator=(const DataSourceDiffer&) = delete;

    void BeginTable(const wchar_t* tableName) override;
    void EndTable() override;
    void TableRow(const char* line) override;
    void EndRows() override;
    void FeatureRead(FeatureChange change, fdo::Row& row) override;

    QStringList GetGuids() const { return m_guids; }

private:
    fdo::DbHandle m_connection;
    JsonFeatureReader* m_reader = nullptr;
    QStringList m_guids;
    QStringList m_classNames;
};

} // namespace kvo
