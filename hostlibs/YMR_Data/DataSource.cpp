#include "YMR_Data/DataSource.h"

#include "FdoBridge/ConnectionString.h"
#include "FdoBridge/SameName.h"
#include "YMR_Core/NetworkLocation.h"

namespace kvo {

namespace {

const wchar_t* const kUserKeys[] = {L"Username", L"User", L"UserId", L"User Id", L"UID"};
const wchar_t* const kPasswordKeys[] = {L"Password", L"PWD"};

template <size_t N> bool isOneOf(const std::wstring& key, const wchar_t* const (&keys)[N])
{
    for (const wchar_t* k : keys) {
        if (fdo::SameName(key, k)) {
            return true;
        }
    }
    return false;
}

// Replaces (null: keeps, empty: removes) every item of the keys; adds defaultKey when missing.
template <size_t N>
void replaceItem(fdo::ConnectionString& cs, const wchar_t* const (&keys)[N], const wchar_t* value)
{
    if (!value) {
        return;
    }
    bool found = false;
    for (const wchar_t* k : keys) {
        if (cs.Has(k)) {
            found = true;
            if (*value) {
                cs.Set(k, value);
            } else {
                cs.Remove(k);
            }
        }
    }
    if (!found && *value) {
        cs.Set(keys[0], value);
    }
}

// True when the string holds credentials as items of their own (then a URL's user information
// is not where they live).
bool hasCredentialItems(const fdo::ConnectionString& cs)
{
    for (const auto& item : cs.Items()) {
        if (isOneOf(item.first, kUserKeys) || isOneOf(item.first, kPasswordKeys)) {
            return true;
        }
    }
    return false;
}

} // namespace

const wchar_t* const DataSource::CONNECTION_PASSWORD_SENTINEL = L"*withheld*";

DataSource::DataSource(Database* db) : DatabaseObject(db, std::wstring(ClassName())) {}

const wchar_t* DataSource::ClassName()
{
    return L"DataSource";
}
const wchar_t* DataSource::_DataProviderGUID()
{
    return L"DataProviderGUID";
}
const wchar_t* DataSource::_DateOfImport()
{
    return L"DateOfImport";
}
const wchar_t* DataSource::_Name()
{
    return L"Name";
}
const wchar_t* DataSource::_ConnectionString()
{
    return L"ConnectionString";
}
const wchar_t* DataSource::_TargetClassName()
{
    return L"TargetClassName";
}
const wchar_t* DataSource::_SourceCS()
{
    return L"SourceCS";
}
const wchar_t* DataSource::_PosCS()
{
    return L"PosCS";
}
const wchar_t* DataSource::_AnchorType()
{
    return L"AnchorType";
}
const wchar_t* DataSource::_RenderPriority()
{
    return L"RenderPriority";
}
const wchar_t* DataSource::_Visibility()
{
    return L"Visibility";
}
const wchar_t* DataSource::_Link()
{
    return L"Link";
}
const wchar_t* DataSource::_ToolTip()
{
    return L"ToolTip";
}
const wchar_t* DataSource::_ToolTipProximityDistance()
{
    return L"ToolTipProximityDistance";
}
const wchar_t* DataSource::_Config()
{
    return L"Config";
}

void DataSource::extractConnectionCredentials(const std::wstring& connection, bool& hasUser,
                                              std::wstring& user, bool& hasPassword, std::wstring& password)
{
    hasUser = false;
    hasPassword = false;
    const fdo::ConnectionString cs(connection);
    for (const auto& item : cs.Items()) {
        if (!hasUser && isOneOf(item.first, kUserKeys)) {
            hasUser = true;
            user = item.second;
        } else if (!hasPassword && isOneOf(item.first, kPasswordKeys)) {
            hasPassword = true;
            password = item.second;
        }
    }
    if (hasUser || hasPassword) {
        return;
    }
    // Otherwise they may sit in the user information of a URL ("http://ann:s3cret@host/wfs").
    for (const auto& item : cs.Items()) {
        std::wstring u, p;
        bool withPassword = false;
        if (NetworkLocation::UserInfo(item.second, u, withPassword, p)) {
            hasUser = !u.empty();
            user = u;
            hasPassword = withPassword;
            password = p;
            return;
        }
    }
}

std::wstring DataSource::replaceConnectionCredentials(const std::wstring& connection, const wchar_t* user,
                                                      const wchar_t* password)
{
    fdo::ConnectionString cs(connection);
    if (!hasCredentialItems(cs)) {
        bool inUrl = false;
        const auto items = cs.Items();
        for (const auto& item : items) {
            std::wstring u, p;
            bool withPassword = false;
            if (NetworkLocation::UserInfo(item.second, u, withPassword, p)) {
                cs.Set(item.first, NetworkLocation::ReplaceUserInfo(item.second, user, password));
                inUrl = true;
            }
        }
        if (inUrl) {
            return cs.ToString();
        }
    }
    replaceItem(cs, kUserKeys, user);
    replaceItem(cs, kPasswordKeys, password);
    return cs.ToString();
}

void DataSource::setConnectionString(const wchar_t* connection)
{
    if (!connection) {
        setNull(_ConnectionString());
        return;
    }
    bool hasUser = false;
    bool hasPassword = false;
    std::wstring user;
    std::wstring password;
    extractConnectionCredentials(connection, hasUser, user, hasPassword, password);
    const std::wstring stored =
        hasPassword ? replaceConnectionCredentials(connection, nullptr, CONNECTION_PASSWORD_SENTINEL)
                    : connection;
    setText(_ConnectionString(), stored.c_str());
}

void DataSource::setVector(const std::wstring& name, const double* x, const double* y, const double* z)
{
    const double* parts[] = {x, y, z};
    const wchar_t* axes[] = {L"X", L"Y", L"Z"};
    for (int i = 0; i < 3; ++i) {
        if (parts[i]) {
            setDouble(name + axes[i], *parts[i]);
        } else {
            setNull(name + axes[i]);
        }
    }
}

void DataSource::getVector(const std::wstring& name, double xyz[3], double ifNull) const
{
    const wchar_t* axes[] = {L"X", L"Y", L"Z"};
    for (int i = 0; i < 3; ++i) {
        xyz[i] = getDouble(name + axes[i], ifNull);
    }
}

void DataSource::setVisibility(const bool* visible)
{
    if (visible) {
        setInt(_Visibility(), *visible ? 1 : 0);
    } else {
        setNull(_Visibility());
    }
}

} // namespace kvo
