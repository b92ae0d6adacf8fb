/*
 * Holds the settings of a raster import, saves and restores them, and creates the importer that
 * runs with them. The target class decides between heights and textures, and through getType it
 * steers the bands, the sub-folder and the location capabilities. Settings are written as a Dom
 * only, but are read from a Dom or from the property bag of an older row; the two readers treat
 * absent values differently.
 */
#include "core_api/Import/Raster/RasterDataImportConfig.h"

#include "core_api/Import/Raster/RasterDataImporter.h"
#include "core_api/Import/Raster/RasterDataProvider.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/File.h"
#include "YMR_Core/PropertyBag.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Data/TerrainTexture.h"

#include <cmath>
#include <limits>

namespace kvo::api {

const wchar_t* const RasterDataImportConfig::PROVIDER_GUID = L"KVO_RASTER_CFG";

namespace {

// Registration happens as a side effect of initialising this constant when the library loads; its
// value is not used afterwards.
[[maybe_unused]] const bool rasterKindRegistered =
    DataImportConfig::RegisterKind(RasterDataImportConfig::PROVIDER_GUID, [](const CoreCityModel* model) {
        return std::make_shared<RasterDataImportConfig>(model);
    });

// The colour of an older row: the text "red,green,blue,alpha".
bool readColor(const kvo::PropertyBag& bag, const wchar_t* key, ymr::Color& color)
{
    std::wstring text;
    if (!bag.GetValue(key, text)) {
        return false;
    }
    const auto parts = kvo::StringUtils::Split(text, L',');
    if (parts.size() != 4) {
        return false;
    }
    int v[4];
    for (int i = 0; i < 4; ++i) {
        try {
            v[i] = std::stoi(parts[i]);
        } catch (...) {
            return false;
        }
    }
    // Assigned only after all four parts have parsed, so a false result leaves the caller's colour
    // unchanged.
    color = ymr::Color{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                       static_cast<uint8_t>(v[3])};
    return true;
}

int32_t readInt(const kvo::Dom& obj, const wchar_t* key, int32_t current)
{
    const int64_t v = obj[key].asInt(current);
    // A number outside 32 bits, such as 3000000000, keeps the current value instead of being cut
    // to another one.
    return v < INT32_MIN || v > INT32_MAX ? current : static_cast<int32_t>(v);
}

} // namespace

RasterDataImportConfig::RasterDataImportConfig(const CoreCityModel* model_)
    : DataImportConfig(model_), noHeightValue(std::numeric_limits<float>::quiet_NaN())
{
}

RasterDataImportConfig::RasterType RasterDataImportConfig::getType() const
{
    // Any target class other than these two, including one not yet set, counts as Other; isTexture
    // is then false, so the code that asks only for textures handles it like heights.
    if (targetClassName == kvo::TerrainTexture::ClassName()) {
        return Textures;
    }
    return targetClassName == kvo::TerrainSurface::ClassName() ? Heights : Other;
}

int RasterDataImportConfig::getGeoLocationCapabilities() const
{
    return getType() == Heights ? 89 : 9;
}

bool RasterDataImportConfig::sourceAvailable() const
{
    for (const auto& path : kvo::StringUtils::Split(connectionString, L';')) {
        if (kvo::File::Exists(path)) {
            return true;
        }
    }
    return false;
}

void RasterDataImportConfig::getSourceFiles(kvo::IEnumerate<const wchar_t*>& out) const
{
    for (const auto& path : kvo::StringUtils::Split(connectionString, L';')) {
        // The text belongs to the list made for this loop, so a receiver that wants to keep it
        // must copy it. A false from the receiver ends the listing.
        if (!out(path.c_str())) {
            return;
        }
    }
}

void RasterDataImportConfig::setSourceFiles(kvo::IEnumeration<const wchar_t*>& files)
{
    const wchar_t* path = nullptr;
    // The first path is fetched on its own, so that an empty enumeration returns before
    // connectionString is touched.
    if (!files.next(path)) {
        return;
    }
    std::wstring joined = path ? path : L"";
    while (files.next(path)) {
        // A null path still takes its place as empty text: "a", null, "b" become "a;;b".
        joined += L";" + std::wstring(path ? path : L"");
    }
    connectionString = joined;
}

void RasterDataImportConfig::getBands(std::vector<unsigned long long>& bands) const
{
    if (!isTexture()) {
        bands.resize(1);
        bands[0] = static_cast<unsigned long long>(heightBand);
        return;
    }
    bands.clear();
    // With the default band numbers, mode 2 gives 0, 0, 0, 3 and mode 4 gives 0, 1, 2, 3; modes 1
    // and 3 give the same without the 3.
    if (colorMode == 1 || colorMode == 2) {
        if (grayBand < 0) {
            return;
        }
        // Gray is repeated so that gray and colour sources both deliver three colour channels,
        // with alpha as an optional fourth.
        bands.assign(3, static_cast<unsigned long long>(grayBand));
    } else if (colorMode == 3 || colorMode == 4) {
        if (redBand < 0 || greenBand < 0 || blueBand < 0) {
            return;
        }
        bands = {static_cast<unsigned long long>(redBand), static_cast<unsigned long long>(greenBand),
                 static_cast<unsigned long long>(blueBand)};
    } else {
        // Mode 0 and unknown modes leave the list empty; callers must be ready for that.
        return;
    }
    if ((colorMode == 2 || colorMode == 4) && alphaBand >= 0) {
        bands.push_back(static_cast<unsigned long long>(alphaBand));
    }
}

void RasterDataImportConfig::potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const
{
    out(kvo::TerrainSurface::ClassName());
    const auto paths = kvo::StringUtils::Split(connectionString, L';');
    // Extensions are listed in lower case; "IMAGE.TIF" is an image as well.
    const std::wstring ext =
        paths.empty() ? std::wstring() : kvo::StringUtils::ToLower(kvo::File::ExtensionName(paths.back()));
    // ExtensionName yields the extension without its dot, which the check expects, so it is put
    // back. Without a path or an extension only heights are offered.
    if (!ext.empty() && RasterDataProvider::IsTextureExtension((L"." + ext).c_str())) {
        out(kvo::TerrainTexture::ClassName());
    }
}

std::shared_ptr<DataImporter> RasterDataImportConfig::createImporter() const
{
    // The importer keeps this plain pointer, so the configuration must outlive it.
    return std::make_shared<RasterDataImporter>(this);
}

std::wstring RasterDataImportConfig::subFolderName() const
{
    return isTexture() ? L"TerrainTextures" : L"TerrainSurfaces";
}

void RasterDataImportConfig::encode(kvo::Dom& obj) const
{
    obj[L"clipToModelExtent"] = kvo::Dom(clipToModelExtent);
    obj[L"heightBand"] = kvo::Dom(heightBand);
    kvo::colorToDom(obj[L"colorMask"], colorMask);
    obj[L"imageClassification"] = kvo::Dom(imageClassification);
    obj[L"colorMode"] = kvo::Dom(colorMode);
    obj[L"redBand"] = kvo::Dom(redBand);
    obj[L"greenBand"] = kvo::Dom(greenBand);
    obj[L"blueBand"] = kvo::Dom(blueBand);
    obj[L"grayBand"] = kvo::Dom(grayBand);
    obj[L"alphaBand"] = kvo::Dom(alphaBand);
    kvo::Dom& descriptions = obj[L"bandDescriptions"].toArray();
    for (const auto& d : bandDescriptions) {
        descriptions.append(kvo::Dom(d));
    }
    // NaN means that there is no such value, so the key is left out; decode takes its absence as
    // NaN again.
    if (!std::isnan(noHeightValue)) {
        obj[L"noHeightValue"] = kvo::Dom(static_cast<double>(noHeightValue));
    }
}

bool RasterDataImportConfig::decode(const kvo::Dom& obj)
{
    // Each of these settings falls back to its present value, so a partial Dom changes only what
    // it names. Band descriptions and noHeightValue are different: they are reset when absent.
    clipToModelExtent = obj[L"clipToModelExtent"].asBool(clipToModelExtent);
    heightBand = readInt(obj, L"heightBand", heightBand);
    imageClassification = readInt(obj, L"imageClassification", imageClassification);
    colorMode = readInt(obj, L"colorMode", colorMode);
    redBand = readInt(obj, L"redBand", redBand);
    greenBand = readInt(obj, L"greenBand", greenBand);
    blueBand = readInt(obj, L"blueBand", blueBand);
    grayBand = readInt(obj, L"grayBand", grayBand);
    alphaBand = readInt(obj, L"alphaBand", alphaBand);
    kvo::colorFromDom(colorMask, obj[L"colorMask"]);
    bandDescriptions.clear();
    const kvo::Dom& descriptions = obj[L"bandDescriptions"];
    for (size_t i = 0; descriptions.isArray() && i < descriptions.size(); ++i) {
        bandDescriptions.push_back(descriptions[i].asString());
    }
    noHeightValue =
        static_cast<float>(obj[L"noHeightValue"].asDouble(std::numeric_limits<double>::quiet_NaN()));
    return true;
}

bool RasterDataImportConfig::decode(const kvo::PropertyBag& bag)
{
    bool ok = true;
    // Optional in the bag: when absent, the import clips, whatever the field held before.
    if (bag.Has(L"clipToModelExtent")) {
        ok = bag.GetValue(L"clipToModelExtent", clipToModelExtent);
    } else {
        clipToModelExtent = true;
    }
    // The chain stops at the first value that cannot be read. The fields behind it keep their
    // earlier values, so after a false result the object may be a mixture of old and new.
    ok = ok && bag.GetValue(L"heightBand", heightBand) &&
         bag.GetValue(L"imageClassification", imageClassification) && bag.GetValue(L"colorMode", colorMode) &&
         readColor(bag, L"colorMask", colorMask) && bag.GetValue(L"redBand", redBand) &&
         bag.GetValue(L"greenBand", greenBand) && bag.GetValue(L"blueBand", blueBand) &&
         bag.GetValue(L"grayBand", grayBand) && bag.GetValue(L"alphaBand", alphaBand);
    bandDescriptions.clear();
    ok = ok && bag.GetValue(L"bandDescriptions", bandDescriptions);
    // The bag's key ends in "s", unlike the Dom's. It is read even when an earlier value failed; a
    // key that is present but unreadable makes the whole decode fail, an absent one means NaN.
    if (bag.Has(L"noHeightValues")) {
        double v = 0;
        const bool read = bag.GetValue(L"noHeightValues", v);
        if (read) {
            noHeightValue = static_cast<float>(v);
        }
        ok = ok && read;
    } else {
        noHeightValue = std::numeric_limits<float>::quiet_NaN();
    }
    return ok;
}

} // namespace kvo::api
