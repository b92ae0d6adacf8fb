/*
 * Checks how an access manager picks its service host from settings and how it maps a repository
 * URL to one of the user's accounts. The accounts come from a lister callback that the tests
 * install, so no server takes part. A lookup calls the lister, compares host, port and account id
 * with the URL, and fills the caller's record only on a match. Failures while listing have to
 * reach the caller as service exceptions.
 */
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Common/AccountInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"

#include "support/SignedIn.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using kvo::AccessInfo;
using kvo::AccessManager;

// Both ids contain letters, so upper-casing kB in a case below really changes it.
const QString kA = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kB = QStringLiteral("fedcba9876543210fedcba9876543210");

TEST(AccessManager, ChoosesTheServiceHost)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        QVariant host;
        QVariant staging;
        const char* expected;
    } cases[] = {
        {"nothing set", QVariant(), QVariant(), AccessManager::ProductionHost},
        {"staging", QVariant(), true, AccessManager::StagingHost},
        {"a host wins over staging", QStringLiteral("127.0.0.1:8443"), true, "127.0.0.1:8443"},
        {"empty host, staging off", QString(), false, AccessManager::ProductionHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an ini file named after it, so values stored by one case cannot leak into
        // the next.
        QSettings settings(dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".ini")),
                           QSettings::IniFormat);
        // An invalid variant leaves the key out altogether, while an empty string is a valid
        // variant and is stored. That separates "nothing set" from "empty host".
        if (c.host.isValid()) {
            settings.setValue(QStringLiteral("ServiceHost"), c.host);
        }
        if (c.staging.isValid()) {
            settings.setValue(QStringLiteral("HelixidStaging"), c.staging);
        }
        const AccessManager manager(&settings);
        EXPECT_EQ(manager.GetAccessInfo().GetServiceHost(), QString::fromLatin1(c.expected));
        EXPECT_TRUE(manager.GetAccessInfo().GetAccountId().isEmpty());
        EXPECT_EQ(manager.GetAccessInfo().GetGroupId(), 0);
    }
    EXPECT_EQ(AccessManager().GetAccessInfo().GetServiceHost(),
              QString::fromLatin1(AccessManager::ProductionHost));
}

TEST(AccessManager, FindsTheAccountOfAUrlByHostPortAndId)
{
    ymrtest::SignedIn signedIn;
    AccessManager manager;
    bool askedAdminOnly = true;
    manager.SetAccountLister([&](const AccessInfo&, QList<kvo::AccountInfo>& accounts, bool adminOnly) {
        askedAdminOnly = adminOnly;
        // make_tuple turns the literals into const char*, so the three tuples have one type, which
        // the braced list needs. One and Two share host name and id, and only the port tells them
        // apart.
        for (const auto& [name, host, id] :
             {std::make_tuple("One", "127.0.0.1:8443", kA), std::make_tuple("Two", "127.0.0.1:9443", kA),
              std::make_tuple("Three", "nimbra.example", kB)}) {
            kvo::AccountInfo account;
            account.SetAccountName(QString::fromLatin1(name));
            account.SetServiceHost(QString::fromLatin1(host));
            account.SetAccountId(id);
            accounts.append(account);
        }
    });
    const struct
    {
        const char* name;
        QString url;
        const char* account; // "" for no match
    } cases[] = {
        {"first port", "https://127.0.0.1:8443/git/a/" + kA + "/7/12", "One"},
        {"same host, other port", "https://127.0.0.1:9443/git/a/" + kA + "/7/12", "Two"},
        {"unknown port", "https://127.0.0.1:7443/git/a/" + kA + "/7/12", ""},
        {"default port written out", "https://nimbra.example:443/git/a/" + kB + "/1/2", "Three"},
        {"id in another case", "https://nimbra.example/git/a/" + kB.toUpper() + "/1/2", ""},
        {"path too short", "https://nimbra.example/git/a/" + kB.left(20), ""},
        {"empty", QString(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is filled in beforehand so that a failed lookup which wrote to the record would
        // be noticed.
        AccessInfo access(QStringLiteral("untouched"), QString(), QString());
        const bool found = manager.GetAccessInfo(c.url, access);
        EXPECT_EQ(found, *c.account != '\0');
        EXPECT_EQ(access.GetAccountName(),
                  found ? QString::fromLatin1(c.account) : QStringLiteral("untouched"));
    }
    // The flag started as true, so false here proves that the URL lookup called the lister and
    // asked for all accounts, not just administered ones.
    EXPECT_FALSE(askedAdminOnly);
    EXPECT_EQ(manager.GetAccessInfoList(true).size(), 3);
    EXPECT_TRUE(askedAdminOnly);
}

TEST(AccessManager, PassesListingFailuresOn)
{
    AccessManager manager;
    try {
        // Without a lister the call has to throw; returning an empty list would look like a user
        // without accounts.
        manager.GetAccessInfoList(false);
        ADD_FAILURE() << "listed without a lister";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), kvo::SEC_LIST_ACCOUNTS);
    }
    manager.SetAccountLister(
        [](const AccessInfo&, QList<kvo::AccountInfo>&, bool) { throw std::runtime_error("socket closed"); });
    AccessInfo access;
    try {
        // The lister's std::runtime_error arrives as a ServiceException with a general code and
        // its text unchanged. An exception of another type would escape this catch and fail the
        // test.
        manager.GetAccessInfo(QStringLiteral("https://h/git/a/") + kA, access);
        ADD_FAILURE() << "no failure";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), kvo::SEC_STD_EXCEPTION);
        EXPECT_STREQ(e.what(), "socket closed");
    }
}

} // namespace
