// Model JSON: the model described as one document with its data sources, and the import of
// such a document's data sources into this model.

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/DataImportConfig.h"
#include "core_api/Import/ImportConsent.h"

#include "FdoBridge/ConnectionString.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/DomWriterJson.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/NetworkLocation.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace kvo::api {

namespace {
const char* const kSource = "Data\\CoreCityModel";
const wchar_t* const kSealKeyFile = L"model-json-seal.key";

kvo::Dom position(const kvo::GeometryBuffer::Point& p, bool is3d)
{
    kvo::Dom a(kvo::Dom::Array);
    a.append(kvo::Dom(p.x));
    a.append(kvo::Dom(p.y));
    if (is3d) {
        a.append(kvo::Dom(p.z));
    }
    return a;
}

kvo::Dom line(const std::vector<kvo::GeometryBuffer::Point>& points, bool is3d)
{
    kvo::Dom a(kvo::Dom::Array);
    for (const auto& p : points) {
        a.append(position(p, is3d));
    }
    return a;
}

// A GeoJSON geometry object of the buffer.
kvo::Dom geoJson(const kvo::GeometryBuffer& g)
{
    using T = kvo::GeometryBuffer::Type;
    kvo::Dom out(kvo::Dom::Object);
    const auto& parts = g.parts();
    const auto& groups = g.partGroups();
    kvo::Dom coords(kvo::Dom::Array);
    const wchar_t* type = L"Point";
    switch (g.type()) {
    case T::Point:
        type = L"Point";
        coords =
            parts.empty() || parts[0].empty() ? kvo::Dom(kvo::Dom::Array) : position(parts[0][0], g.is3d());
        break;
    case T::MultiPoint:
        type = L"MultiPoint";
        for (const auto& part : parts) {
            for (const auto& p : part) {
                coords.append(position(p, g.is3d()));
            }
        }
        break;
    case T::LineString:
        type = L"LineString";
        coords = parts.empty() ? kvo::Dom(kvo::Dom::Array) : line(parts[0], g.is3d());
        break;
    case T::MultiLineString:
    case T::Polygon:
        type = g.type() == T::Polygon ? L"Polygon" : L"MultiLineString";
        for (const auto& part : parts) {
            coords.append(line(part, g.is3d()));
        }
        break;
    case T::MultiPolygon: {
        type = L"MultiPolygon";
        std::map<int, size_t> polygonOf;
        for (size_t i = 0; i < parts.size(); ++i) {
            const int group = i < groups.size() ? groups[i] : 0;
            if (!polygonOf.count(group)) {
                polygonOf[group] = coords.size();
                coords.append(kvo::Dom(kvo::Dom::Array));
            }
            coords[polygonOf[group]].append(line(parts[i], g.is3d()));
        }
        break;
    }
    }
    out[L"type"] = kvo::Dom(type);
    out[L"coordinates"] = coords;
    return out;
}

std::wstring exportDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = {0};
    asctime_r(&local, text); // "Www Mmm dd hh:mm:ss yyyy\n"
    return kvo::A2W_SLOW(text);
}

// The model's sealing key, made on first use in its unversioned folder (owner-only). It never
// leaves the machine, so only this model's own documents carry a seal that matches.
QByteArray sealKey(const CoreCityModel& model, bool create)
{
    const std::wstring folder = model.getUnverDataFolder();
    if (folder.empty()) {
        return {};
    }
    QFile file(QString::fromStdWString(folder + kSealKeyFile));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray key = QByteArray::fromHex(file.readAll().trimmed());
        if (key.size() >= 32) {
            return key;
        }
        file.close();
    }
    if (!create) {
        return {};
    }
    QByteArray key(32, 0);
    for (int i = 0; i < key.size(); ++i) {
        key[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(key.toHex());
    return key;
}

std::wstring seal(const QByteArray& key, const kvo::Dom& dataSources)
{
    const std::string text = kvo::W2U(kvo::DomWriterJson::ToString(dataSources));
    const QByteArray mac =
        QMessageAuthenticationCode::hash(QByteArray::fromStdString(text), key, QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toHex()).toStdWString();
}

// Whether the source may reach beyond this machine, by the one rule of remote locations: a
// connection that is no file, or any part of the connection that is remote. It decides when to
// ask; the sandbox of the read decides what an unconfirmed source can do.
bool reachesTheNetwork(const DataImportConfig& config)
{
    if (!config.isFileBased() || kvo::NetworkLocation::IsRemote(config.connectionString)) {
        return true;
    }
    for (const auto& item : fdo::ConnectionString(config.connectionString).Items()) {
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
            json[L"Boundary"] = geoJson(*boundary);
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
    const QByteArray key = sealKey(*this, true);
    if (!key.isEmpty()) {
        json[L"Seal"] = kvo::Dom(seal(key, sources));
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
    const QByteArray key = sealKey(*this, false);
    const bool ownDocument =
        !key.isEmpty() && json[L"Seal"].isString() && json[L"Seal"].asString() == seal(key, sources);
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
            KVO_LOG_WARN(kSource, L"Data source '" + dataSource->name + L"' " +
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
