// Model JSON: the model described as one document with its data sources, and the import of
// such a document's data sources into this model.

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/ModelJsonSeal.h"
#include "core_api/Import/DataImportConfig.h"
#include "core_api/Import/ImportConsent.h"
#include "core_api/LogSources.h"

#include "FdoBridge/ConnectionString.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/NetworkLocation.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"

#include <ctime>
#include <memory>
#include <vector>

namespace kvo::api {

namespace {
std::wstring exportDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = {0};
    asctime_r(&local, text); // "Www Mmm dd hh:mm:ss yyyy\n"
    return kvo::A2W_SLOW(text);
}

// Whether the source may reach beyond this machine, by the one rule of remote locations: a
// connection that is no file, or any part of the connection that is remote. It decides when to
// ask; the sandbox of the read decides what an unconfirmed source can do.
bool reachesTheNetwork(const DataImportConfig& config)
{
    if (!config.isFileBased() || kvo::NetworkLocation::IsRemote(config.connectionString)) {
        return true;
    }
    // A named object: a range over a temporary's member would read it after its destruction.
    const fdo::ConnectionString connection(config.connectionString);
    for (const auto& item : connection.Items()) {
        if (kvo::NetworkLocation::IsRemote(item.second)) {
            return true;
        }
    }
    std::vector<std::wstring> files;
    kvo::EnumerateIntoStdWStringInsertContainer<std::vector<std::wstring>> into(files);
    config.getSourceFiles(into);
    for (const std::wstring& f : files) {
        if (kvo::NetworkLocation::IsRemote(f)) {
            return true;
        }
    }
    return false;
}
} // namespace

void CoreCityModel::toJson(kvo::Dom& json) const
{
    json[L"ExportDate"] = kvo::Dom(exportDate());
    json[L"Name"] = kvo::Dom(getName());
    json[L"Description"] = kvo::Dom(getDescription());
    const auto cs = Db() ? Db()->GetCoordinateSystem() : nullptr;
    json[L"CoordSys"] = kvo::Dom(cs ? cs->GetCode() : std::wstring());
    const auto ucs = getUserCS();
    json[L"CoordSysUcs"] = kvo::Dom(ucs ? ucs->GetCode() : std::wstring());
    if (hasUserBoundary()) {
        if (const kvo::GeometryBufferPtr boundary = getBoundary(false)) {
            json[L"Boundary"] = boundary->ToGeoJson();
        }
    }
    std::vector<std::shared_ptr<DataImportConfig>> configs;
    kvo::EnumerateIntoPushBackContainer<std::vector<std::shared_ptr<DataImportConfig>>> into(configs);
    getDataImportConfigs(into);
    kvo::Dom& sources = json[L"DataSources"];
    sources = kvo::Dom(kvo::Dom::Array);
    for (const auto& config : configs) {
        config->toJson(sources.append());
    }
    const std::wstring seal = ModelJsonSeal::Make(getUnverDataFolder(), sources, true);
    if (!seal.empty()) {
        json[L"Seal"] = kvo::Dom(seal);
    }
}

bool CoreCityModel::importFromJson(const kvo::Dom& json)
{
    return importFromJson(json, nullptr);
}

bool CoreCityModel::importFromJson(const kvo::Dom& json,
                                   const std::function<bool(const DataImportConfig&)>& confirmConnection)
{
    const kvo::Dom& sources = json[L"DataSources"];
    if (!sources.isArray()) {
        return false;
    }
    const bool ownDocument = ModelJsonSeal::Matches(getUnverDataFolder(), sources, json[L"Seal"]);
    bool ok = true;
    for (size_t i = 0; i < sources.size(); ++i) {
        // Scripts are taken over always; one from a document of another model comes marked
        // untrusted (Create), one from this model's own sealed document keeps its mark.
        std::shared_ptr<DataImportConfig> dataSource = DataImportConfig::Create(this, sources[i]);
        if (!dataSource) {
            ok = false;
            continue;
        }
        if (ownDocument) {
            dataSource->mappingScriptUntrusted =
                sources[i][L"Config"][L"propertyMappingJavaScriptUntrusted"].asBool(false);
        }
        const bool remote = reachesTheNetwork(*dataSource);
        const bool needsConsent = remote || dataSource->mappingScriptUntrusted;
        const bool confirmed = needsConsent && confirmConnection && confirmConnection(*dataSource);
        if (needsConsent && !confirmed) {
            KVO_LOG_WARN(logsrc::CoreCityModel,
                         L"Data source '" + dataSource->name + L"' " +
                             (remote ? L"reaches beyond local files"
                                     : L"carries a mapping script from another model's document") +
                             L" and was not confirmed; it is recorded, not imported.");
        }
        // Without the consent the import runs cut off from the network and refuses the script:
        // it fails with its reason, and the data source stays recorded for a later confirmation.
        std::unique_ptr<ImportConsent> consent(confirmed ? new ImportConsent() : nullptr);
        if (!dataSource->import(nullptr, nullptr, nullptr, nullptr, true)) {
            ok = false;
        }
    }
    return ok;
}

} // namespace kvo::api
