#pragma once
// The test configuration of the built-in service test suite: which accounts it may run against,
// the test accounts it signs in for the roles Reader, Author and Publisher, and the addresses and
// files its test sets use. Read from the host's settings, group "ServiceTests":
//   AccountAllowList        account ids the suite may change (comma-separated); none: it runs nowhere
//   ReaderEmail, AuthorEmail, PublisherEmail   the test account of each role
//   AccountUserEmails       three addresses of known users that are not users of the account yet
//   GroupUserEmails         three addresses (publisher, author, reader) for the group user tests
//   ScenarioPackage         the scenario package file that the scenario tests upload
//   RasterFiles             the orthophoto tiles (MGI / Austria GK Central) the raster fixtures import
// Passwords are never settings: a run without a user takes a role's password from the environment
// variable YMR_TEST_<ROLE>_PASSWORD ("YMR_TEST_READER_PASSWORD"). GUI thread.

#include "service_plugin/ServicePluginExport.h"

#include <QString>
#include <QStringList>

namespace kvo {

class YMR_SERVICE_EXPORT UnitTestConfig
{
public:
    // "" for a role other than "Reader", "Author" and "Publisher" and for one not configured.
    static QString RoleEmail(const QString& role);
    static QString RolePassword(const QString& role);
    static bool IsAccountAllowed(const QString& accountId);
    static QStringList AccountUserEmails();
    static QStringList GroupUserEmails();
    static QString ScenarioPackage();
    static QStringList RasterFiles();

private:
    UnitTestConfig() = delete;
    static QString text(const char* key);
    static QStringList list(const char* key);
};

} // namespace kvo
