/*
 * Reads the suite's test settings from the host's QSettings, afresh at each call, so a changed
 * setting counts from the next call on. The public functions reduce to text for a single value and
 * list for several. Both first look for the running application and its settings, and give an
 * empty result when either is missing. The role functions compose a key or variable name only
 * after isTestRole has accepted the role.
 */
#include "service_plugin/UnitTesting/UnitTestConfig.h"

#include "YMR_Framework/KvoApplication.h"

#include <QSettings>

namespace kvo {

namespace {

// The comparison is case-sensitive: "Reader" passes, "reader" does not.
bool isTestRole(const QString& role)
{
    return role == QLatin1String("Reader") || role == QLatin1String("Author") ||
           role == QLatin1String("Publisher");
}

} // namespace

QString UnitTestConfig::text(const char* key)
{
    const KvoApplication* app = KvoApplication::Instance();
    QSettings* settings = app ? app->GetSettings() : nullptr;
    if (!settings) {
        return QString();
    }
    return settings->value(QStringLiteral("ServiceTests/") + QLatin1String(key)).toString().trimmed();
}

QStringList UnitTestConfig::list(const char* key)
{
    const KvoApplication* app = KvoApplication::Instance();
    QSettings* settings = app ? app->GetSettings() : nullptr;
    if (!settings) {
        return {};
    }
    // QSettings reads "a, b" in an INI file as a list already; a single text is split here.
    const QVariant value = settings->value(QStringLiteral("ServiceTests/") + QLatin1String(key));
    // A missing setting becomes an empty text, which splits into one empty item that the loop
    // drops, so the result is an empty list. "a, ,b" ends as "a" and "b".
    QStringList items = value.type() == QVariant::StringList ? value.toStringList()
                                                             : value.toString().split(QLatin1Char(','));
    QStringList result;
    for (const QString& item : items) {
        if (!item.trimmed().isEmpty()) {
            result.append(item.trimmed());
        }
    }
    return result;
}

QString UnitTestConfig::RoleEmail(const QString& role)
{
    // "Reader" reads "ServiceTests/ReaderEmail". The temporary byte array lives until the whole
    // expression ends, so the pointer stays valid inside text.
    return isTestRole(role) ? text((role + QStringLiteral("Email")).toLatin1().constData()) : QString();
}

QString UnitTestConfig::RolePassword(const QString& role)
{
    if (!isTestRole(role)) {
        return QString();
    }
    return qEnvironmentVariable(("YMR_TEST_" + role.toUpper() + "_PASSWORD").toLatin1().constData());
}

bool UnitTestConfig::IsAccountAllowed(const QString& accountId)
{
    // Without an allow list nothing matches, so the answer is false for every id.
    return !accountId.isEmpty() && list("AccountAllowList").contains(accountId);
}

QStringList UnitTestConfig::AccountUserEmails()
{
    return list("AccountUserEmails");
}

QStringList UnitTestConfig::GroupUserEmails()
{
    return list("GroupUserEmails");
}

QString UnitTestConfig::ScenarioPackage()
{
    return text("ScenarioPackage");
}

QStringList UnitTestConfig::RasterFiles()
{
    return list("RasterFiles");
}

} // namespace kvo
