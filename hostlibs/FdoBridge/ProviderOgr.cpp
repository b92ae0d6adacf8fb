/*
 * Turns a connection string into an open OGR source and tells which files GDAL's vector drivers
 * can read. Connect finds the location, checks the caller's network consent, takes credentials out
 * of the location and only then calls DatabaseOgr::Open with the provider's drivers. One class
 * serves several provider names; the driver list and the service flag given at construction make
 * the difference.
 */
#include "FdoBridge/ProviderOgr.h"

#include "FdoBridge/DatabaseOgr.h"
#include "FdoBridge/LogSources.h"
#include "FdoBridge/NetworkConsent.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/NetworkLocation.h"
#include "YMR_Core/StringUtils.h"

#include <QString>
#include <QStringList>

#include <cpl_error.h>
#include <gdal.h>

#include <cwctype>
#include <initializer_list>
#include <set>

namespace fdo {

namespace {

// The first value of the keys the connection has; empty when it has none.
std::wstring firstOf(const ConnectionString& connection, std::initializer_list<const wchar_t*> keys)
{
    for (const wchar_t* key : keys) {
        if (connection.Has(key)) {
            return connection.Get(key);
        }
    }
    return {};
}

} // namespace

ProviderOgr::ProviderOgr(std::wstring name, std::vector<std::string> drivers, bool serviceUrl)
    : m_name(std::move(name)), m_drivers(std::move(drivers)), m_serviceUrl(serviceUrl)
{
}

std::shared_ptr<ProviderOgr> ProviderOgr::ForOgrName(const std::wstring& name)
{
    // The size is checked before the characters are indexed. "ogr: GPKG" gives the driver "GPKG";
    // "OGR:" with nothing or only spaces after it gives an empty list, which stands for every
    // vector driver.
    if (name.size() < 4 || std::towupper(name[0]) != L'O' || std::towupper(name[1]) != L'G' ||
        std::towupper(name[2]) != L'R' || name[3] != L':') {
        return nullptr;
    }
    std::wstring driver = name.substr(4);
    while (!driver.empty() && driver.front() == L' ') {
        driver.erase(driver.begin());
    }
    while (!driver.empty() && driver.back() == L' ') {
        driver.pop_back();
    }
    std::vector<std::string> drivers;
    if (!driver.empty()) {
        drivers.push_back(QString::fromStdWString(driver).toStdString());
    }
    return std::make_shared<ProviderOgr>(name, drivers);
}

std::vector<std::wstring> ProviderOgr::VectorExtensions()
{
    // Built on the first call and kept, so drivers registered later do not appear. The set does
    // the sorting and drops duplicates.
    static const std::vector<std::wstring> extensions = [] {
        std::set<std::wstring> found;
        GDALAllRegister();
        for (int i = 0; i < GDALGetDriverCount(); ++i) {
            GDALDriverH driver = GDALGetDriver(i);
            // Write-only drivers (SQL dumps) read nothing.
            if (!GDALGetMetadataItem(driver, GDAL_DCAP_VECTOR, nullptr) ||
                !GDALGetMetadataItem(driver, GDAL_DCAP_OPEN, nullptr)) {
                continue;
            }
            const char* list = GDALGetMetadataItem(driver, GDAL_DMD_EXTENSIONS, nullptr);
            // A driver declares its extensions as one text with spaces between them: "SHP dbf
            // shp.zip" gives ".shp" and ".dbf". A driver that declares none adds nothing.
            const QStringList names = QString::fromUtf8(list ? list : "").split(' ', Qt::SkipEmptyParts);
            for (const QString& name : names) {
                if (!name.contains('.')) {
                    found.insert(L"." + name.toLower().toStdWString());
                }
            }
        }
        return std::vector<std::wstring>(found.begin(), found.end());
    }();
    return extensions;
}

bool ProviderOgr::Identifies(const std::wstring& file)
{
    GDALAllRegister();
    // Silences the errors drivers raise while they look at the file. The handler sits on a stack,
    // so no return may come between this push and the pop below.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const bool found =
        GDALIdentifyDriverEx(kvo::W2U(file).c_str(), GDAL_OF_VECTOR, nullptr, nullptr) != nullptr;
    CPLPopErrorHandler();
    return found;
}

std::unique_ptr<Database> ProviderOgr::Connect(const ConnectionString& connection, const std::wstring&,
                                               bool writable)
{
    std::wstring location;
    if (m_serviceUrl) {
        // FeatureServer wins over Url when the connection has both, as File wins over DataSource
        // below.
        location =
            connection.Has(L"FeatureServer") ? connection.Get(L"FeatureServer") : connection.Get(L"Url");
    } else {
        location = connection.Has(L"File") ? connection.Get(L"File") : connection.Get(L"DataSource");
    }
    if (location.empty()) {
        KVO_LOG_ERROR(logsrc::ProviderOgr, L"The connection names no source for " + m_name);
        return nullptr;
    }
    if (writable) {
        KVO_LOG_WARN(logsrc::ProviderOgr, L"Vector sources of " + m_name + L" are opened read-only");
    }
    // Consent comes from the caller alone: nothing the connection string says can give it.
    const bool consent = NetworkConsent::Granted();
    // A service needs consent whatever its address looks like, other sources only when the
    // location is remote. A local source goes on without it, and the answer is handed to
    // DatabaseOgr::Open.
    if ((m_serviceUrl || kvo::NetworkLocation::IsRemote(location)) && !consent) {
        KVO_LOG_ERROR(logsrc::ProviderOgr,
                      L"Refused to open " + location +
                          L": it is on the network, and the caller did not confirm that it may be used");
        return nullptr;
    }
    // Credentials go to GDAL as options, never in the URL that its messages repeat.
    std::wstring user = firstOf(connection, {L"Username", L"User", L"UserId", L"User Id", L"UID"});
    std::wstring password = firstOf(connection, {L"Password", L"PWD"});
    std::wstring urlUser, urlPassword;
    bool urlHasPassword = false;
    // User information always leaves the location, but it is used only when the connection has
    // neither user nor password, so the two sources are never mixed: the item "a" without a
    // password and "b:c" in the URL give "a:".
    if (kvo::NetworkLocation::UserInfo(location, urlUser, urlHasPassword, urlPassword)) {
        location = kvo::NetworkLocation::ReplaceUserInfo(location, L"", L"");
        if (user.empty() && password.empty()) {
            user = urlUser;
            password = urlPassword;
        }
    }
    const std::string userPassword =
        user.empty() && password.empty() ? std::string() : kvo::W2U(user) + ":" + kvo::W2U(password);
    if (m_serviceUrl) {
        // Added last, so that the checks above work on the plain URL; the prefix makes GDAL's WFS
        // driver take the source.
        location = L"WFS:" + location;
    }
    return DatabaseOgr::Open(location, m_drivers, consent, userPassword);
}

bool ProviderOgr::CreateStore(const std::wstring& file)
{
    KVO_LOG_ERROR(logsrc::ProviderOgr, L"Cannot create " + file + L": " + m_name + L" sources are only read");
    return false;
}

} // namespace fdo
