// The raster fixtures of UnitTestManager (Common/UnitTestManager.h): orthophoto tiles imported as
// terrain textures of a local model open in the host, imported again or removed.

#include "service_plugin/Common/UnitTestManager.h"

#include "service_plugin/UnitTesting/UnitTestConfig.h"
#include "service_plugin/Utils/LogSources.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/DataImportConfig.h"
#include "core_api/Import/Raster/RasterDataImportConfig.h"
#include "core_api/Import/Raster/RasterDataProvider.h"

#include "YMR_Core/Log.h"
#include "YMR_Data/DataSource.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainTexture.h"
#include "YMR_Framework/ModelCity.h"

#include <vector>

namespace kvo {

namespace {

// The orthophoto tiles are in MGI / Austria GK Central (EPSG 31255) and carry no usable
// georeference of their own for the model's transform, so the source system is fixed here.
const wchar_t* const kRasterSourceCoordSys =
    L"PROJCS[\"MGI / Austria GK Central\",GEOGCS[\"MGI\",DATUM[\"Militar_Geographische_Institute\","
    L"SPHEROID[\"Bessel 1841\",6377397.155,299.1528128,AUTHORITY[\"EPSG\",\"7004\"]],"
    L"TOWGS84[577.326,90.129,463.919,5.137,1.474,5.297,2.4232],AUTHORITY[\"EPSG\",\"6312\"]],"
    L"PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,"
    L"AUTHORITY[\"EPSG\",\"9122\"]],AUTHORITY[\"EPSG\",\"4312\"]],PROJECTION[\"Transverse_Mercator\"],"
    L"PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",13.33333333333333],"
    L"PARAMETER[\"scale_factor\",1],PARAMETER[\"false_easting\",0],PARAMETER[\"false_northing\",-5000000],"
    L"UNIT[\"metre\",1,AUTHORITY[\"EPSG\",\"9001\"]],AUTHORITY[\"EPSG\",\"31255\"]]";

struct ProposedConfigs : IEnumerate<std::shared_ptr<api::DataImportConfig>>
{
    bool operator()(std::shared_ptr<api::DataImportConfig> config) override
    {
        configs.push_back(std::move(config));
        return true;
    }
    std::vector<std::shared_ptr<api::DataImportConfig>> configs;
};

struct IgnoredMessages : IEnumerate<const wchar_t*>
{
    bool operator()(const wchar_t*) override { return true; }
};

// The core model of the host's document of that model (opened when another one is active); null
// when the host opens nothing or opened the model without it.
api::CoreCityModel* documentModel(const QString& name, const QString& folder)
{
    ModelCity* city = UnitTestManager::OpenCityModel(name, folder);
    return city ? city->GetCoreCityModel() : nullptr;
}

std::shared_ptr<api::DataImportConfig> firstImportConfig(const api::CoreCityModel& model)
{
    DataSource source(model.Db());
    if (!source.querySequential() || !source.readNext()) {
        source.endQuery();
        return nullptr;
    }
    const int64_t id = source.getID();
    source.endQuery();
    return model.getDataImportConfig(id);
}

} // namespace

bool UnitTestManager::AddRasterData(const QString& name, QStringList& files)
{
    return AddRasterData(name, QString(), files);
}

bool UnitTestManager::AddRasterData(const QString& name, const QString& folder, QStringList& files)
{
    WriteLine(QStringLiteral("Adding raster data to %1").arg(name));
    if (files.isEmpty()) {
        files = UnitTestConfig::RasterFiles();
    }
    api::CoreCityModel* model = documentModel(name, folder);
    if (!model) {
        return false;
    }
    const api::RasterDataProvider provider;
    for (const QString& file : files) {
        ProposedConfigs proposed;
        IgnoredMessages messages;
        provider.fileConnect(model, proposed, file.toStdWString().c_str(), messages);
        for (const std::shared_ptr<api::DataImportConfig>& proposal : proposed.configs) {
            auto raster = std::dynamic_pointer_cast<api::RasterDataImportConfig>(proposal);
            if (!raster) {
                return false;
            }
            raster->sourceCoordSys = kRasterSourceCoordSys;
            raster->targetClassName = TerrainTexture::ClassName();
            raster->imageClassification = 1;
            // A fixture image is imported whole: a test model holds nothing but its textures, so
            // its extent is that of the first image, and a clip to it would drop every tile beside
            // it and leave the model without the change a case synchronises.
            raster->clipToModelExtent = false;
            if (!raster->import(nullptr, nullptr, nullptr, nullptr, true)) {
                KVO_LOG_DEBUG(logsrc::UnitTestManager, std::wstring(L"Issue Importing Raster Data"));
                WriteLine(QStringLiteral("Issue Importing Raster Data"));
            }
        }
    }
    return true;
}

bool UnitTestManager::ReimportFirstDataSource(const QString& name)
{
    const api::CoreCityModel* model = documentModel(name, QString());
    const std::shared_ptr<api::DataImportConfig> config = model ? firstImportConfig(*model) : nullptr;
    return config && config->import(nullptr, nullptr, nullptr, nullptr, true);
}

bool UnitTestManager::RemoveFirstDataSource(const QString& name)
{
    const api::CoreCityModel* model = documentModel(name, QString());
    const std::shared_ptr<api::DataImportConfig> config = model ? firstImportConfig(*model) : nullptr;
    if (!config) {
        return false;
    }
    config->remove(nullptr, nullptr);
    return true;
}

} // namespace kvo
