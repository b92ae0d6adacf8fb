/*
 * Ties the import of a single model file to the general configuration code: it registers the kind,
 * offers target classes and creates the importer. The file path is the inherited connectionString,
 * while decode and encode here deal with the load flags alone.
 */
#include "core_api/Import/Fbx/FbxDataImportConfig.h"

#include "core_api/Import/Fbx/FbxDataImporter.h"

#include "FdoBridge/DatabaseDef.h"
#include "YMR_Core/File.h"
#include "YMR_Data/Database.h"

namespace kvo::api {

const wchar_t* const FbxDataImportConfig::PROVIDER_GUID = L"KVO_FBX_CFG";

namespace {
// Registration is a side effect of initialising this constant when the library loads. Nothing
// reads the value, hence the attribute.
[[maybe_unused]] const bool fbxKindRegistered =
    DataImportConfig::RegisterKind(FbxDataImportConfig::PROVIDER_GUID, [](const CoreCityModel* model) {
        return std::make_shared<FbxDataImportConfig>(model);
    });
} // namespace

FbxDataImportConfig::FbxDataImportConfig(const CoreCityModel* model_) : DataImportConfig(model_) {}

bool FbxDataImportConfig::sourceAvailable() const
{
    return kvo::File::Exists(connectionString);
}

void FbxDataImportConfig::getSourceFiles(kvo::IEnumerate<const wchar_t*>& out) const
{
    out(connectionString.c_str());
}

void FbxDataImportConfig::setSourceFiles(kvo::IEnumeration<const wchar_t*>& files)
{
    const wchar_t* file = nullptr;
    // With no files, or a null first entry, the current path stays.
    if (files.next(file) && file) {
        connectionString = file;
    }
}

void FbxDataImportConfig::potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const
{
    // Without an open database there is no schema to read, so no class is offered.
    if (!database || !database->IsOpen()) {
        return;
    }
    const fdo::DatabaseDef& schema = database->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        const int type = static_cast<int>(database->GetClassType(static_cast<int16_t>(i)));
        // Type 212 lies in the gap and is passed over. The type is tested before out is called, so
        // a false answer can only come from an offered class.
        if (((type >= 203 && type <= 211) || type == 213) && !out(schema[i].Name().c_str())) {
            return;
        }
    }
}

std::shared_ptr<DataImporter> FbxDataImportConfig::createImporter() const
{
    return std::make_shared<FbxDataImporter>(this);
}

bool FbxDataImportConfig::decode(const kvo::Dom& config)
{
    return flags.from(config);
}

bool FbxDataImportConfig::decode(const kvo::PropertyBag& bag)
{
    return flags.decode(bag);
}

void FbxDataImportConfig::encode(kvo::Dom& config) const
{
    flags.to(config);
}

} // namespace kvo::api
