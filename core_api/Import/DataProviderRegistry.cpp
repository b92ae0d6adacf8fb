/*
 * Keeps one ordered list of import providers and picks from it by type bits, by extension or for a
 * given file. The order in which the constructor appends them is the order both enumerations and
 * ForFile follow, so moving an entry can change which reader gets a file. ForFile gathers
 * candidates through the extension enumeration, then settles on one by the wanted name or by
 * asking each candidate whether it recognises the content. The text it sets in refusal goes with a
 * null result.
 */
#include "core_api/Import/DataProviderRegistry.h"

#include "core_api/Import/CityGml/CityGMLDataProvider.h"
#include "core_api/Import/Fbx/FbxDataProvider.h"
#include "core_api/Import/LandXml/LandXmlDataProvider.h"
#include "core_api/Import/ModelExchange/KvoicDataProvider.h"
#include "core_api/Import/Raster/RasterDataProvider.h"
#include "core_api/Import/Vector/FdoDataProvider.h"

#include "FdoBridge/ProviderOgr.h"
#include "YMR_Core/File.h"

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>

namespace kvo::api {

DataProviderRegistry& DataProviderRegistry::Instance()
{
    // The language runs this initialiser once, even if two first calls meet; the list itself has
    // no lock.
    static DataProviderRegistry registry;
    return registry;
}

DataProviderRegistry::DataProviderRegistry()
{
    // Hands back the provider it has just stored. List and caller share one object, so extensions
    // added through the returned pointer later also count for the listed provider.
    auto add = [this](const wchar_t* name, const wchar_t* friendly,
                      std::initializer_list<const wchar_t*> ext) {
        auto p = std::make_shared<FdoFileDataProvider>(name, friendly);
        for (const wchar_t* e : ext) {
            p->addExtension(e);
        }
        m_providers.push_back(p);
        return p;
    };
    add(L"OSGeo.SQLite", nullptr, {L".sdx", L".sqlite", L".db"});
    add(L"OSGeo.SDF", nullptr, {L".sdf"});
    add(L"OSGeo.SHP", nullptr, {L".shp"});
    add(L"Quorvane.DesignService", L"Draftel DWG", {L".dwg"});
    // ForFile finds this provider by its name, which providerKey reduces to "ogr". Under another
    // name its fallback for unlisted extensions would be lost.
    auto ogr = add(L"OGR: ", L"",
                   {L".geojson", L".json", L".gml", L".kml", L".gpx", L".tab", L".map", L".mif", L".mid",
                    L".dgn", L".csv", L".vrt", L".zip"});
    // Then every other vector format GDAL reads, unless the extension belongs to another
    // provider (Shapefile parts, SQLite, SDF, DWG, LandXML and CityGML, model exchange, rasters).
    static const std::set<std::wstring> others = {
        L".shp",     L".shx",     L".dbf", L".sdx", L".sqlite", L".db",   L".sdf", L".dwg", L".xml",
        L".landxml", L".citygml", L".qmx", L".adf", L".asc",    L".bt",   L".ddf", L".dem", L".dt0",
        L".dt1",     L".dt2",     L".grd", L".hgt", L".doq",    L".ecw",  L".img", L".jp2", L".j2k",
        L".jpg",     L".jpeg",    L".png", L".sid", L".tif",    L".tiff", L".wms", L".gz",  L".cog"};
    // Copied before the loop, so the search below covers just the extensions written out above.
    // For example, .json is skipped because it is in this copy, and .shp because it is in others.
    const std::vector<std::wstring> listed = ogr->extensions;
    for (const std::wstring& e : fdo::ProviderOgr::VectorExtensions()) {
        if (!others.count(e) && std::find(listed.begin(), listed.end(), e) == listed.end()) {
            ogr->addExtension(e.c_str());
        }
    }
    // The file-format providers, in this order: 3D models, rasters, LandXML, model exchange
    // files, CityGML.
    m_providers.push_back(std::make_shared<FbxDataProvider>());
    m_providers.push_back(std::make_shared<RasterDataProvider>());
    m_providers.push_back(std::make_shared<LandXmlDataProvider>());
    m_providers.push_back(std::make_shared<KvoicDataProvider>());
    m_providers.push_back(std::make_shared<CityGMLDataProvider>());
}

void DataProviderRegistry::Enumerate(int mask, ProviderEnumerator& out) const
{
    for (const auto& p : m_providers) {
        // The bit test comes first, so out is called for matching providers only; a mask of 0
        // matches none.
        if ((mask & p->getType()) != 0 && !out(p)) {
            return;
        }
    }
}

void DataProviderRegistry::Enumerate(const wchar_t* extension, ProviderEnumerator& out) const
{
    // Building a std::wstring from a null pointer is undefined, so null is replaced first.
    const std::wstring wanted = extension ? extension : L"";
    for (const auto& p : m_providers) {
        if ((p->getType() & IDataProvider::FileFormat) == 0) {
            continue;
        }
        // A fresh set for each provider: an extension listed twice still leads to one call of out
        // for that provider. The lookup is case-sensitive, so callers pass the extension in the
        // form the providers list it.
        std::set<std::wstring> extensions;
        kvo::EnumerateIntoStdWStringInsertContainer<std::set<std::wstring>> into(extensions);
        p->getExtensions(into);
        if (extensions.count(wanted) && !out(p)) {
            return;
        }
    }
}

namespace {

// "OGR: " and "ogr" name the same provider.
std::wstring providerKey(std::wstring name)
{
    // Only the end of the name is trimmed: "OGR: " loses the space, then the colon, and becomes
    // "ogr" below. Spaces inside a name stay and count in the comparison.
    while (!name.empty() && (name.back() == L' ' || name.back() == L':')) {
        name.pop_back();
    }
    for (wchar_t& c : name) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return name;
}

} // namespace

std::shared_ptr<IDataProvider> DataProviderRegistry::ForFile(const std::wstring& file,
                                                             const std::wstring& wanted,
                                                             std::wstring& refusal) const
{
    // Brought into the form the providers list, with a leading dot and in lower case: "SHP"
    // becomes ".shp". Without this the exact comparison in Enumerate would miss it.
    std::wstring ext = kvo::File::ExtensionName(file);
    if (!ext.empty()) {
        ext.insert(0, 1, L'.');
    }
    for (wchar_t& c : ext) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    std::vector<std::shared_ptr<IDataProvider>> candidates;
    // Answers true each time, so the enumeration runs to its end and candidates holds every match
    // in registry order.
    auto collect =
        kvo::enumerateWith<std::shared_ptr<IDataProvider>>([&candidates](std::shared_ptr<IDataProvider> p) {
            candidates.push_back(std::move(p));
            return true;
        });
    Enumerate(ext.c_str(), collect);
    // Stays null if no provider has that key, which is why the fallback further down tests it.
    std::shared_ptr<IDataProvider> ogr;
    for (const auto& p : m_providers) {
        if (providerKey(p->getName()) == L"ogr") {
            ogr = p;
        }
    }
    if (!wanted.empty()) {
        // The first file provider with the wanted name decides: it is returned or refused, and no
        // other is tried in its place. Both names go through providerKey, so case and a trailing
        // colon or space do not matter.
        for (const auto& p : m_providers) {
            if ((p->getType() & IDataProvider::FileFormat) == 0 ||
                providerKey(p->getName()) != providerKey(wanted)) {
                continue;
            }
            // Outside its extensions only the OGR provider is taken, for a file GDAL identifies.
            if (std::find(candidates.begin(), candidates.end(), p) != candidates.end() ||
                (p == ogr && p->recognizes(file.c_str()))) {
                return p;
            }
            refusal = L"The provider " + wanted + L" does not read " + file + L".";
            return nullptr;
        }
        refusal = L"No provider is named " + wanted + L".";
        return nullptr;
    }
    // Readers that know a file by its root element (CityGML, LandXML) are asked before the
    // generic vector reader, which also takes any GML file (and then finds no geometry in a
    // city model).
    std::vector<std::shared_ptr<IDataProvider>> asked = candidates;
    // The stable form keeps the registry order within both groups. It works on the copy, so
    // candidates still has its own order for the message at the end.
    std::stable_partition(asked.begin(), asked.end(), [](const std::shared_ptr<IDataProvider>& p) {
        return dynamic_cast<const CityGMLDataProvider*>(p.get()) ||
               dynamic_cast<const LandXmlDataProvider*>(p.get());
    });
    for (const auto& p : asked) {
        if (p->recognizes(file.c_str())) {
            return p;
        }
    }
    // If OGR was among the candidates, the loop above has already asked it, so it is asked here
    // only for an extension it does not list.
    if (ogr && std::find(candidates.begin(), candidates.end(), ogr) == candidates.end() &&
        ogr->recognizes(file.c_str())) {
        return ogr;
    }
    if (candidates.size() == 1) {
        return candidates.front(); // its reader says what is wrong with the file
    }
    if (candidates.empty()) {
        refusal = L"No provider reads " + file + L".";
        return nullptr;
    }
    // Lists the names to choose from, separated by commas. OGR is shown without its colon, and
    // that short form is accepted as wanted on the next call.
    std::wstring names;
    for (const auto& p : candidates) {
        const std::wstring shown = providerKey(p->getName()) == L"ogr" ? std::wstring(L"OGR") : p->getName();
        names += (names.empty() ? L"" : L", ") + shown;
    }
    refusal = L"No provider of " + ext + L" recognises the content of " + file +
              L"; name the one to read it with: " + names + L".";
    return nullptr;
}

} // namespace kvo::api
