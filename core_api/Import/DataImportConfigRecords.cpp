// The two persistent forms of an import configuration (the data-source row and the data-source
// JSON object) and the credential cache that lets passwords survive a save and read.

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/CredentialCache.h"
#include "core_api/Import/DataImportConfig.h"
#include "core_api/LogSources.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/DomReaderJson.h"
#include "YMR_Core/DomWriterJson.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/PropertyBag.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/DataSource.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace kvo::api {

namespace {
// The mapping script of a kind's "Config", and the mark of one from another model's document.
const wchar_t* const kScriptKey = L"propertyMappingJavaScript";
// Both keys are added to the kind's "Config" object after encode() has filled it, so a kind that
// used one of these names for a setting of its own would have it overwritten.
const wchar_t* const kUntrustedKey = L"propertyMappingJavaScriptUntrusted";
// Written by save() and read back by read() only; toJson() leaves it out, because the digest
// describes objects that stand in this model.
const wchar_t* const kImportDigestKey = L"importDigest";

// The kind's settings as the row's configuration text.
std::wstring configText(const kvo::Dom& config)
{
    // save() and the migration in read() both go through here, so a migrated row gets the same
    // layout as a saved one.
    std::wostringstream out;
    kvo::DomWriterJson::ToStream(config, out, L"\t", L"\r\n");
    return out.str();
}

// Tells whether the connection string has a password entry at all. The sentinel counts as one, so
// a caller that needs a usable password must also fetch the text and compare it with
// CONNECTION_PASSWORD_SENTINEL. Each output pointer may be null, and user is written even when no
// user entry was found; hasUser tells the two cases apart.
bool holdsPassword(const std::wstring& connection, std::wstring* user = nullptr, bool* hasUser = nullptr,
                   std::wstring* password = nullptr)
{
    bool userFound = false, passwordFound = false;
    std::wstring u, p;
    kvo::DataSource::extractConnectionCredentials(connection, userFound, u, passwordFound, p);
    if (user) {
        *user = u;
    }
    if (hasUser) {
        *hasUser = userFound;
    }
    if (password) {
        *password = p;
    }
    return passwordFound;
}

// The setter is passed as a member pointer so that one helper serves position, offset, rotation
// and scaling. The pointers handed to it point into v itself. For (5, 7, NaN) it receives the
// addresses of 5 and 7 and a null third pointer.
void setVector(kvo::DataSource& row,
               void (kvo::DataSource::*set)(const double*, const double*, const double*),
               const ymr::Vec<3, double>& v)
{
    // NaN components are stored as null.
    const double* p[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = std::isnan(v[i]) ? nullptr : &v[i];
    }
    (row.*set)(p[0], p[1], p[2]);
}

// Counterpart of setVector: ifNull stands in for null components. Position is read with NaN, so an
// unset component survives a save and read; offset and rotation use 0 and scaling 1, which leave
// the placement unchanged.
ymr::Vec<3, double> getVector(const kvo::DataSource& row, void (kvo::DataSource::*get)(double*, double) const,
                              double ifNull)
{
    double xyz[3];
    (row.*get)(xyz, ifNull);
    return ymr::Vec<3, double>{{xyz[0], xyz[1], xyz[2]}};
}

kvo::Dom vectorToDom(const ymr::Vec<3, double>& v)
{
    kvo::Dom a(kvo::Dom::Array);
    for (int i = 0; i < 3; ++i) {
        a.append(kvo::Dom(v[i]));
    }
    return a;
}

// Only an array of exactly three elements changes the vector.
void vectorFromDom(const kvo::Dom& a, ymr::Vec<3, double>& v)
{
    if (!a.isArray() || a.size() != 3) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // The present component is the fallback, so an element without a number leaves that
        // component as it was.
        v[i] = a[i].asDouble(v[i]);
    }
}
} // namespace

// Fills a whole row from the members, then inserts or updates it. Database failures are only
// logged, since nothing is returned: after a failed insert dataSourceId is still 0, and the next
// save tries to insert again.
void DataImportConfig::save() const
{
    kvo::DataSource row(database);
    row.setGUID(dataSourceGuid.c_str());
    row.setDataProviderGUID(providerGuid());
    row.setDateOfImport(dateOfImport.c_str());
    row.setName(name.c_str());
    row.setDescription(description.c_str());
    // The row keeps the password sentinel; the real string goes to the in-memory cache.
    row.setConnectionString(connectionString.c_str());
    row.setTargetClassName(targetClassName.c_str());
    row.setSourceCS(sourceCoordSys.c_str());
    row.setPosCS(posCoordSys.c_str());
    row.setAnchorType(anchorType);
    setVector(row, &kvo::DataSource::setPosition, position);
    setVector(row, &kvo::DataSource::setOffset, offset);
    setVector(row, &kvo::DataSource::setRotation, rotation);
    setVector(row, &kvo::DataSource::setScaling, scaling);
    row.setRenderPriority(renderPrio);
    row.setVisibility(&isVisible);
    row.setLink(link.c_str());
    row.setToolTip(tooltip.c_str());
    row.setToolTipProximityDistance(tooltipProximity);

    std::wstring password;
    // A string that still carries the sentinel has no real password in it, so it is kept out of
    // the cache.
    if (holdsPassword(connectionString, nullptr, nullptr, &password) &&
        password != kvo::DataSource::CONNECTION_PASSWORD_SENTINEL) {
        CredentialCache::Instance().store(connectionString);
    }

    kvo::Dom config(kvo::Dom::Object);
    encode(config);
    // The key is written only when the mark is set; read() takes a missing key as false.
    if (mappingScriptUntrusted) {
        config[kUntrustedKey] = kvo::Dom(true);
    }
    if (!importDigest.empty()) {
        config[kImportDigestKey] = kvo::Dom(kvo::U2W(importDigest));
    }
    row.setConfig(configText(config).c_str());

    // Id 0 means that no row exists yet. If the insert returns 17, this object keeps 17 and later
    // saves update row 17.
    if (dataSourceId == 0) {
        const int64_t id = row.insert();
        if (id > 0) {
            dataSourceId = id;
        } else {
            KVO_LOG_ERROR(logsrc::DataImportConfig, L"Could not insert the data-source row.");
        }
    } else if (row.update(dataSourceId) < 0) {
        KVO_LOG_ERROR(logsrc::DataImportConfig, L"Could not update the data-source row.");
    }
    if (model) {
        model->signalDataSourceChange();
    }
    refreshResPath();
}

bool DataImportConfig::read(int64_t id)
{
    // The id is taken over before the row is looked up, so it stays changed even when read() then
    // returns false.
    if (id > 0) {
        dataSourceId = id;
    }
    kvo::DataSource row(database);
    if (!database || !row.queryAndRead(dataSourceId)) {
        return false;
    }
    // Checked in a local first: a rejected row leaves the GUID and all the settings of this object
    // as they were.
    const std::wstring guid = row.getGUID();
    if (!kvo::StringUtils::IsGUID(guid)) {
        // The GUID names the resource folder that imports write and delete.
        KVO_LOG_ERROR(logsrc::DataImportConfig,
                      L"Data-source row " + std::to_wstring(dataSourceId) + L" has no valid GUID; not read.");
        return false;
    }
    dataSourceGuid = guid;
    dateOfImport = row.getDateOfImport();
    name = row.getName();
    description = row.getDescription();
    connectionString = row.getConnectionString();
    targetClassName = row.getTargetClassName();
    sourceCoordSys = row.getSourceCS();
    posCoordSys = row.getPosCS();
    anchorType = row.getAnchorType();
    position = getVector(row, &kvo::DataSource::getPosition, std::numeric_limits<double>::quiet_NaN());
    offset = getVector(row, &kvo::DataSource::getOffset, 0.0);
    rotation = getVector(row, &kvo::DataSource::getRotation, 0.0);
    scaling = getVector(row, &kvo::DataSource::getScaling, 1.0);
    const int64_t prio = row.getRenderPriority();
    // A stored priority of 0 means none was given, and the row's id takes its place: row 12 with 0
    // gets 12, while a stored 5 stays 5. The next save() writes the derived value into the row.
    renderPrio = prio != 0 ? prio : row.getID();
    isVisible = row.getVisibility(true);
    link = row.getLink();
    tooltip = row.getToolTip();
    tooltipProximity = row.getToolTipProximityDistance();

    std::wstring text = row.getConfig();
    kvo::PropertyBag bag;
    // Both steps must succeed: the text has to be a property bag, and the kind has to accept it.
    // Otherwise text stays as it is and is tried as JSON below.
    if (kvo::PropertyBag::Decode(text, bag) && decode(bag)) {
        // An older row: its settings are rewritten as JSON text at once.
        kvo::Dom config(kvo::Dom::Object);
        encode(config);
        // Replacing text lets the migrated settings run through the same JSON branch as those of a
        // current row.
        text = configText(config);
        kvo::DataSource migrated(database);
        migrated.setConfig(text.c_str());
        migrated.update(dataSourceId);
    }
    kvo::Dom config;
    // Cleared first because the object may have been read before, and a mark from the earlier row
    // must not linger.
    mappingScriptUntrusted = false;
    if (kvo::DomReaderJson::FromString(text, config)) {
        decode(config);
        mappingScriptUntrusted = config[kUntrustedKey].asBool(false);
        importDigest = kvo::W2U(config[kImportDigestKey].asString());
    }
    refreshResPath();
    // Must come after connectionString is taken from the row, as that string is what the cache is
    // searched with.
    retrieveCachedConnectionCredentials();
    return true;
}

void DataImportConfig::retrieveCachedConnectionCredentials() const
{
    std::wstring whole;
    // On a miss the string keeps its sentinel, which needsConnectionCredentials() then reports.
    if (CredentialCache::Instance().lookup(connectionString, whole)) {
        connectionString = whole;
    }
}

bool DataImportConfig::needsConnectionCredentials(std::wstring& user) const
{
    // The cache is asked again because a password may have been stored since this configuration
    // was read.
    retrieveCachedConnectionCredentials();
    std::wstring storedUser, password;
    bool hasUser = false;
    // Two cases need no input from the user: a string without any password entry, and one whose
    // password is real.
    if (!holdsPassword(connectionString, &storedUser, &hasUser, &password) ||
        password != kvo::DataSource::CONNECTION_PASSWORD_SENTINEL) {
        return false;
    }
    // Without a stored user name the caller's text is left untouched.
    if (hasUser) {
        user = storedUser;
    }
    return true;
}

bool DataImportConfig::setConnectionCredentials(const std::wstring&, const std::wstring&)
{
    return true;
}

// Id, GUID, date of import and import digest are left out, so the object describes a source to be
// set up anew and not this particular row.
void DataImportConfig::toJson(kvo::Dom& json) const
{
    json[L"Provider"] = kvo::Dom(providerGuid());
    json[L"Name"] = kvo::Dom(name);
    json[L"Description"] = kvo::Dom(description);
    json[L"Tooltip"] = kvo::Dom(tooltip);
    json[L"TooltipProximity"] = kvo::Dom(tooltipProximity);
    json[L"Link"] = kvo::Dom(link);
    // A document leaves the process: the password is never written in the clear.
    std::wstring connection = connectionString;
    // Works on a copy, so this configuration keeps its usable password.
    if (holdsPassword(connection)) {
        connection = kvo::DataSource::replaceConnectionCredentials(
            connection, nullptr, kvo::DataSource::CONNECTION_PASSWORD_SENTINEL);
    }
    json[L"ConnectionString"] = kvo::Dom(connection);
    json[L"TargetClassName"] = kvo::Dom(targetClassName);
    json[L"AnchorType"] = kvo::Dom(static_cast<int64_t>(anchorType));
    // An unset position (NaN) is left out instead of being written as numbers; vectorFromDom()
    // then changes nothing on the reading side.
    if (std::isfinite(position[0]) && std::isfinite(position[1])) {
        json[L"Position"] = vectorToDom(position);
    }
    json[L"Offset"] = vectorToDom(offset);
    json[L"Rotation"] = vectorToDom(rotation);
    json[L"Scaling"] = vectorToDom(scaling);
    json[L"RenderPrio"] = kvo::Dom(renderPrio);
    json[L"IsVisible"] = kvo::Dom(isVisible);
    json[L"SourceCoordSys"] = kvo::Dom(sourceCoordSys);
    json[L"PosCoordSys"] = kvo::Dom(posCoordSys);
    // A reference into json: encode() and the mark below write straight into the document.
    kvo::Dom& config = json[L"Config"];
    config = kvo::Dom(kvo::Dom::Object);
    encode(config);
    if (mappingScriptUntrusted) {
        config[kUntrustedKey] = kvo::Dom(true);
    }
}

// Anchor type, vectors, render priority and visibility keep their present values when the document
// gives none, whereas the tooltip distance falls back to 0. The mark for the script is derived
// from the script's presence, whatever the document itself says about it.
void DataImportConfig::configureByJson(const kvo::Dom& json)
{
    name = json[L"Name"].asString();
    description = json[L"Description"].asString();
    tooltip = json[L"Tooltip"].asString();
    tooltipProximity = json[L"TooltipProximity"].asDouble(0.0);
    link = json[L"Link"].asString();
    connectionString = json[L"ConnectionString"].asString();
    targetClassName = json[L"TargetClassName"].asString();
    anchorType = static_cast<kvo::AnchorType>(json[L"AnchorType"].asInt(anchorType));
    vectorFromDom(json[L"Position"], position);
    vectorFromDom(json[L"Offset"], offset);
    vectorFromDom(json[L"Rotation"], rotation);
    vectorFromDom(json[L"Scaling"], scaling);
    renderPrio = json[L"RenderPrio"].asInt(renderPrio);
    isVisible = json[L"IsVisible"].asBool(isVisible);
    sourceCoordSys = json[L"SourceCoordSys"].asString();
    posCoordSys = json[L"PosCoordSys"].asString();
    decode(json[L"Config"]);
    // A document gives no trust: its script runs only once the caller confirms it.
    mappingScriptUntrusted = !json[L"Config"][kScriptKey].asString().empty();
}

// Picks the kind by its GUID through the other overload, then lets the new object read the rest of
// the document. An unknown kind comes back as an empty pointer, so callers must test the result.
DataImportConfig::Ptr DataImportConfig::Create(const CoreCityModel* model, const kvo::Dom& json)
{
    if (!json.has(L"Provider")) {
        return {};
    }
    const std::wstring provider = json[L"Provider"].asString();
    Ptr config = Create(model, provider.c_str());
    if (config) {
        config->configureByJson(json);
    }
    return config;
}

} // namespace kvo::api
