#include "core_api/Import/CityGml/CityGMLDataImportConfig.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/CityGml/FmeSession.h"
#include "core_api/Import/ModelExchange/KvoicDataImporter.h"

#include "FdoBridge/ConnectionString.h"
#include "YMR_Core/Dom.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/StringUtils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace kvo::api {

const wchar_t* const CityGMLDataImportConfig::PROVIDER_GUID = L"KVO_CITYGML_CFG";

namespace {
[[maybe_unused]] const bool cityGMLKindRegistered =
    DataImportConfig::RegisterKind(CityGMLDataImportConfig::PROVIDER_GUID, [](const CoreCityModel* model) {
        return std::make_shared<CityGMLDataImportConfig>(model);
    });

const char* levelText(CityGMLDataImportConfig::Lod lod)
{
    static const char* const levels[] = {"0", "1", "2", "3", "4"};
    return lod >= 0 && lod <= 4 ? levels[lod] : "MAX";
}
} // namespace

CityGMLDataImportConfig::CityGMLDataImportConfig(const CoreCityModel* model_) : KvoicDataImportConfig(model_)
{
    zHandling = 2;
    sourceGeometryZFdoExpression = L"0.0";
}

std::wstring CityGMLDataImportConfig::ConvertedPath(const CoreCityModel* model,
                                                    const std::wstring& cityGmlPath, Lod lod)
{
    const QFileInfo file(QString::fromStdWString(cityGmlPath));
    const QByteArray key =
        QCryptographicHash::hash(file.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return model->getTempDataFolder() + L"CityGML/" + QString::fromLatin1(key).toStdWString() + L"/" +
           file.fileName().toStdWString() + std::to_wstring(static_cast<int>(lod)) + L".qmx";
}

std::wstring CityGMLDataImportConfig::GetTempQmxDb(const CoreCityModel* model,
                                                   const std::wstring& cityGmlPath, Lod lod,
                                                   std::wstring* error)
{
    if (!model || !kvo::File::Exists(cityGmlPath)) {
        if (error) {
            *error = L"The CityGML file does not exist: " + cityGmlPath;
        }
        return {};
    }
    const std::wstring converted = ConvertedPath(model, cityGmlPath, lod);
    const QFileInfo source(QString::fromStdWString(cityGmlPath)), target(QString::fromStdWString(converted));
    if (!target.exists() || source.lastModified() > target.lastModified()) {
        kvo::File::CreatePrivateDirectory(kvo::File::DirName(converted));
        FmeSession session;
        bool ok = session.init();
        if (ok) {
            kvo::Progress progress(L"Loading CityGML...", 0, 0, true);
            ok = session.convertToQMX(FmeSession::CityGml, cityGmlPath.c_str(), converted.c_str(),
                                      levelText(lod));
        }
        if (!ok) {
            if (error) {
                *error = kvo::U2W(session.lastError());
            }
            return {};
        }
        QFile notes(QString::fromStdWString(converted + L".notes"));
        if (notes.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (const std::string& w : session.warnings()) {
                notes.write(QByteArray::fromStdString(w).replace('\n', ' ') + '\n');
            }
        }
    }
    return fdo::MakeConnectionString(L"OSGeo.SQLite", converted);
}

std::vector<std::wstring> CityGMLDataImportConfig::ConversionNotes(const CoreCityModel* model,
                                                                   const std::wstring& cityGmlPath, Lod lod)
{
    std::vector<std::wstring> out;
    QFile notes(QString::fromStdWString(ConvertedPath(model, cityGmlPath, lod) + L".notes"));
    if (notes.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : notes.readAll().split('\n')) {
            if (!line.isEmpty()) {
                out.push_back(QString::fromUtf8(line).toStdWString());
            }
        }
    }
    return out;
}

fdo::DbHandle CityGMLDataImportConfig::srcDb() const
{
    const std::wstring connection = GetTempQmxDb(model, connectionString, lod);
    if (connection.empty()) {
        return fdo::DbHandle();
    }
    return fdo::DbHandle(
        fdo::DbPool::GetConnection(connection, sourceFdoProviderName, sourceFdoConfigString, false));
}

void CityGMLDataImportConfig::potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const
{
    FdoDataImportConfig::potentialTargetClassesImpl(out);
}

std::shared_ptr<DataImporter> CityGMLDataImportConfig::createImporter() const
{
    return std::make_shared<KvoicDataImporter>(this);
}

void CityGMLDataImportConfig::encode(kvo::Dom& config) const
{
    KvoicDataImportConfig::encode(config);
    config[L"lod"] = kvo::Dom(static_cast<int64_t>(lod));
}

bool CityGMLDataImportConfig::decode(const kvo::Dom& config)
{
    const bool ok = KvoicDataImportConfig::decode(config);
    lod = static_cast<Lod>(config[L"lod"].asInt(lod));
    return ok;
}

} // namespace kvo::api
