/*
 * Lists the layers of an FDO source as import configurations and tells the user why a layer or a
 * file gave none. The generic, server and file entry points all end in connectNoting, which opens
 * a pooled connection, walks the schema, passes over layers without a geometry or rows, and hands
 * the rest to the caller's enumerator. The file entry point first turns a path into a connection
 * string, then counts the configurations and collects the notes to choose its messages.
 */
#include "core_api/Import/Vector/FdoDataProvider.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/Vector/FdoDataImportConfig.h"
#include "core_api/LogSources.h"
#include "core_api/Logger/UXRWaypoint.h"

#include "FdoBridge/ConnectionString.h"
#include "FdoBridge/DatabaseSqlite.h"
#include "FdoBridge/DbHandle.h"
#include "FdoBridge/ProviderOgr.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/LogTrap.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/Database.h"

#include <cwchar>
#include <set>

namespace kvo::api {

// Works without copying: the result points into providerName and lives only as long as that text.
// "OSGeo.SQLite" gives "SQLite"; a name that ends in a dot, or has none, comes back whole.
const wchar_t* GenericFdoDataProvider::FriendlyNameOf(const wchar_t* providerName)
{
    if (!providerName) {
        return nullptr;
    }
    const wchar_t* dot = std::wcsrchr(providerName, L'.');
    return dot && dot[1] ? dot + 1 : providerName;
}

void GenericFdoDataProvider::connect(CoreCityModel* model, ConfigEnumerator& configs,
                                     const wchar_t* connectionString, const wchar_t* providerName,
                                     const wchar_t* configString) const
{
    connectNoting(model, configs, connectionString, providerName, configString, nullptr);
}

void GenericFdoDataProvider::connectNoting(CoreCityModel* model, ConfigEnumerator& configs,
                                           const wchar_t* connectionString, const wchar_t* providerName,
                                           const wchar_t* configString,
                                           std::vector<std::wstring>* notes) const
{
    const std::wstring provider = providerName ? providerName : L"";
    fdo::DbHandle db(fdo::DbPool::GetConnection(connectionString, provider, configString, false));
    // Both cases return without a note, so a caller that must tell them apart has to hold the
    // connection itself, as fileConnect does.
    if (!db || db->Count() <= 0) {
        return;
    }
    // modelCS is a bare pointer to what modelCSHolder owns, so the holder must live through the
    // loop. Without a model or its database, CheckCS gets null.
    const kvo::SRSCoordSys* modelCS = nullptr;
    std::shared_ptr<kvo::SRSCoordSys> modelCSHolder;
    if (model && model->Db()) {
        modelCSHolder = model->Db()->GetCoordinateSystem();
        modelCS = modelCSHolder.get();
    }
    auto note = [notes](const std::wstring& text) {
        if (notes) {
            notes->push_back(text);
        }
    };
    // Configurations are gathered first and handed out after the loop, because their names depend
    // on how many schemas the offered layers come from.
    std::vector<std::shared_ptr<FdoDataImportConfig>> made;
    std::set<std::wstring> schemas;
    const fdo::DatabaseDef& schema = db->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        const fdo::TableDef& def = schema[i];
        if (def.IndexOfGeom() < 0) {
            KVO_LOG_WARN(logsrc::FdoDataProvider, L"No geometry found for feature class " + def.Name());
            note(L"The layer '" + def.Name() +
                 L"' has no geometry column; the model takes only objects with a geometry.");
            continue;
        }
        // One row is enough to prove that a layer has features, so the query ends after the first
        // Next. OSGeo.WFS layers skip this test and are offered even when empty.
        if (provider != L"OSGeo.WFS") {
            fdo::Table* table = db->GetTable(i);
            if (!table || !table->Query(nullptr)) {
                note(L"The layer '" + def.Name() + L"' could not be read.");
                continue;
            }
            const bool hasRow = table->Next() != nullptr;
            table->EndQuery();
            if (!hasRow) {
                note(L"The layer '" + def.Name() + L"' has no features.");
                continue;
            }
        }
        auto config = std::make_shared<FdoDataImportConfig>(model);
        config->connectionString = connectionString ? connectionString : L"";
        config->sourceFdoProviderName = provider;
        config->sourceFdoConfigString = configString ? configString : L"";
        config->sourceFdoFeatureClassName = FdoDataImportConfig::QualifiedName(def);
        const fdo::CoordSys& cs = def.Geom()->GetCoordSys();
        config->sourceCoordSys = IDataProvider::CheckCS(&cs, modelCS);
        config->name = def.Name();
        // A layer without a usable coordinate system is still offered; the note only tells the
        // user what to set. The two texts separate a layer that has no system from one whose
        // system gave no result in CheckCS, which is quoted as WKT, or as its code when the WKT is
        // empty.
        if (config->sourceCoordSys.empty()) {
            note(cs.IsEmpty()
                     ? L"The layer '" + def.Name() +
                           L"' has no coordinate system (no .prj file or spatial reference). Set its source "
                           L"coordinate system, or set a local one such as \"XY-M\" and place it with a "
                           L"position in a known coordinate system."
                     : L"The coordinate system of the layer '" + def.Name() +
                           L"' is unknown or cannot be carried into the model's; set its source coordinate "
                           L"system. It reads: " +
                           (cs.Wkt().empty() ? cs.Code() : cs.Wkt()));
        }
        // The identity column, when the class has one, becomes the default source of the external
        // id. A negative index means none, and def must not be indexed with it.
        if (def.ID() >= 0) {
            FdoDataImportConfig::SrcExpr id;
            id.setAttribute(def[def.ID()].Name().c_str());
            config->propertyMappings[kvo::CityObject::_ExternalID()] = id;
        }
        schemas.insert(def.SchemaName());
        made.push_back(config);
    }
    // Two schemas may each hold a layer "Roads", so with more than one schema all configurations
    // take their qualified class name. Only schemas of offered layers count: one whose layers were
    // all passed over changes no names.
    if (schemas.size() > 1) {
        for (auto& config : made) {
            config->name = config->sourceFdoFeatureClassName;
        }
    }
    for (auto& config : made) {
        if (!configs(config)) {
            break;
        }
    }
}

void FdoServerDataProvider::connect(CoreCityModel* model, ConfigEnumerator& configs,
                                    const wchar_t* connectionString, const wchar_t* configString) const
{
    GenericFdoDataProvider::connect(model, configs, connectionString, providerName, configString);
}

bool FdoFileDataProvider::recognizes(const wchar_t* file) const
{
    const std::wstring name = providerName ? providerName : L"";
    if (!file) {
        return false;
    }
    if (name == L"OSGeo.SQLite") {
        return fdo::DatabaseSqlite::IsStore(file);
    }
    if (name.compare(0, 4, L"OGR:") == 0) {
        return fdo::ProviderOgr::Identifies(file);
    }
    return true;
}

void FdoFileDataProvider::fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                                      MessageEnumerator& messages) const
{
    const std::wstring path = file ? file : L"";
    const std::wstring provider = providerName ? providerName : L"";
    const std::wstring connection = fdo::MakeConnectionString(provider, path);
    // Held while connect runs, so that both see the same pooled connection. The ERROR lines of
    // a failed open (GDAL's reason among them) tell the user why.
    kvo::log::LogTrap openErrors;
    fdo::DbHandle db(fdo::DbPool::GetConnection(connection, provider, L"", false));
    // Counts each configuration before the receiver answers, so one that is refused still counts.
    // A count of zero thus means that nothing was offered, not that the receiver declined.
    struct Counting : ConfigEnumerator
    {
        explicit Counting(ConfigEnumerator& out_) : out(out_) {}
        bool operator()(std::shared_ptr<DataImportConfig> c) override
        {
            ++count;
            return out(std::move(c));
        }
        ConfigEnumerator& out;
        int count = 0;
    } counting(configs);
    std::vector<std::wstring> notes;
    connectNoting(model, counting, connection.c_str(), providerName, nullptr, &notes);
    // The user learns why a file gave nothing to import, or what its layers lack.
    if (!db) {
        std::wstring text = L"The file could not be opened as " + provider + L": " + path;
        if (!openErrors.empty()) {
            text += L" (" + openErrors.text() + L")";
        }
        messages(text.c_str());
    } else if (counting.count == 0) {
        std::wstring text = L"The file holds no feature class with geometry and features: " + path;
        for (size_t i = 0; i < notes.size(); ++i) {
            text += (i ? L" " : L". ") + notes[i];
        }
        messages(text.c_str());
    } else {
        for (const auto& n : notes) {
            const std::wstring text = path + L": " + n;
            messages(text.c_str());
        }
    }
    kvo::UXRWaypoint waypoint(L"Dummy", L"QDX.FDO_State");
    waypoint.addAttribute(L"QDX.FDOProvider", provider);
    IDataProvider::LogFileConnect(path.c_str(), waypoint);
}

void FdoFileDataProvider::getExtensions(kvo::IEnumerate<const wchar_t*>& out) const
{
    for (const auto& e : extensions) {
        out(e.c_str());
    }
}

void FdoFileDataProvider::addExtension(const wchar_t* extension)
{
    // Null is stored as an empty text, since a std::wstring must not be built from a null pointer.
    extensions.emplace_back(extension ? extension : L"");
}

} // namespace kvo::api
