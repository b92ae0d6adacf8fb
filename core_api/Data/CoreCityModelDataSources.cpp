// The model's data sources: its data-source rows turned back into import configurations.

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/DataImportConfig.h"

#include "YMR_Data/DataSource.h"

#include <vector>

namespace kvo::api {

std::shared_ptr<DataImportConfig> CoreCityModel::getDataImportConfig(int64_t id) const
{
    kvo::DataSource row(Db());
    if (!Db() || !row.queryAndRead(id) || row.isDataProviderGUIDNull()) {
        return {};
    }
    const std::wstring provider = row.getDataProviderGUID();
    std::shared_ptr<DataImportConfig> config = DataImportConfig::Create(this, provider.c_str());
    if (config) {
        config->read(id);
    }
    return config;
}

void CoreCityModel::getDataImportConfigs(kvo::IEnumerate<std::shared_ptr<DataImportConfig>>& out) const
{
    if (!Db()) {
        return;
    }
    // Rows are gathered first: reading a configuration may rewrite its row (migration), which
    // must not happen under a running query.
    std::vector<std::pair<int64_t, std::wstring>> rows;
    kvo::DataSource row(Db());
    if (row.querySequential(nullptr, L"", true)) {
        while (row.readNext()) {
            if (!row.isDataProviderGUIDNull()) {
                rows.emplace_back(row.getID(), row.getDataProviderGUID());
            }
        }
        row.endQuery();
    }
    for (const auto& [id, provider] : rows) {
        std::shared_ptr<DataImportConfig> config = DataImportConfig::Create(this, provider.c_str());
        if (!config || !config->read(id)) {
            continue;
        }
        if (!out(config)) {
            return;
        }
    }
}

} // namespace kvo::api
