/*
 * Connects a CityGML file by converting it and offering one configuration per usable table of the
 * result. fileConnect first gets the conversion, then passes on its notes, opens it and walks its
 * schema. Problems reach the user through the messages enumerator, and those that leave nothing to
 * read end the call before a configuration is made. The configurations keep the path of the
 * CityGML file, not of the conversion, and find the converted file again through srcDb.
 */
#include "core_api/Import/CityGml/CityGMLDataProvider.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/CityGml/CityGMLDataImportConfig.h"
#include "core_api/Logger/UXRWaypoint.h"

#include "FdoBridge/DbHandle.h"
#include "YMR_Core/File.h"
#include "YMR_Data/Database.h"

namespace kvo::api {

void CityGMLDataProvider::fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                                      MessageEnumerator& messages) const
{
    const std::wstring path = file ? file : L"";
    std::wstring error;
    // A null file name has become an empty path, which fails here with a reason. A null model
    // fails here as well, so ConversionNotes below always gets a real one.
    const std::wstring connection =
        CityGMLDataImportConfig::GetTempQmxDb(model, path, CityGMLDataImportConfig::LodMax, &error);
    if (connection.empty()) {
        const std::wstring text = L"The CityGML file could not be converted: " + error;
        messages(text.c_str());
        return;
    }
    // What the conversion changed or left out is the user's to know, not the log's alone.
    for (const std::wstring& note :
         CityGMLDataImportConfig::ConversionNotes(model, path, CityGMLDataImportConfig::LodMax)) {
        const std::wstring text = L"CityGML conversion of " + kvo::File::FileName(path) + L": " + note;
        messages(text.c_str());
    }
    fdo::DbHandle db(fdo::DbPool::GetConnection(connection, L"OSGeo.SQLite", L"", false));
    bool hasVersion = false;
    if (!db || !HasSupportedVersion(db.get(), hasVersion)) {
        const std::wstring text =
            L"The CityGML file's conversion " + connection +
            (db ? L" is of a version this import does not read." : L" cannot be opened.");
        messages(text.c_str());
        return;
    }
    std::shared_ptr<kvo::SRSCoordSys> modelCS =
        model && model->Db() ? model->Db()->GetCoordinateSystem() : nullptr;
    int64_t made = 0;
    const fdo::DatabaseDef& schema = db->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        const fdo::TableDef& def = schema[i];
        fdo::Table* table = db->GetTable(i);
        // Skips tables whose name contains "__qcvl_", tables without a geometry column and tables
        // without rows.
        if (def.Name().find(L"__qcvl_") != std::wstring::npos || def.IndexOfGeom() < 0 || !table ||
            table->Count(nullptr) <= 0) {
            continue;
        }
        auto config = std::make_shared<CityGMLDataImportConfig>(model);
        // The level is left at its default, LodMax, the same as converted above, so the
        // configuration's srcDb finds this conversion and needs no second one.
        config->connectionString = path;
        config->sourceFdoFeatureClassName = def.Name();
        config->sourceFdoProviderName = L"OSGeo.SQLite";
        config->sourceCoordSys = IDataProvider::CheckCS(&def.Geom()->GetCoordSys(), modelCS.get());
        config->name = kvo::File::BaseName(path) + L" - " + def.Name();
        config->setupDefaults();
        // Counted before the enumerator answers, so a configuration that ends the loop is included
        // in the number logged below.
        ++made;
        if (!configs(config)) {
            break;
        }
    }
    if (made == 0) {
        const std::wstring text = L"The CityGML file " + kvo::File::FileName(path) +
                                  L" holds no city object with geometry: nothing to import.";
        messages(text.c_str());
    }
    if (made > 0) {
        kvo::UXRWaypoint waypoint(L"Dummy", L"QDX.CityGML_State");
        waypoint.addAttribute(L"QDX.CityGMLClasses", made);
        IDataProvider::LogFileConnect(path.c_str(), waypoint);
    }
}

bool CityGMLDataProvider::recognizes(const wchar_t* file) const
{
    return file && XmlRootName(file) == L"CityModel";
}

void CityGMLDataProvider::getExtensions(kvo::IEnumerate<const wchar_t*>& out) const
{
    // The last two extensions are shared with other XML data, so the name alone does not settle
    // the format; recognizes looks at the root element.
    out(L".citygml");
    out(L".gml");
    out(L".xml");
}

} // namespace kvo::api
