// The scenario calls of the test suite against nimbra-local: signed requests to "%40public"
// paths, the path tail, the package accessibility pair, a resource written inside its folder,
// and a test access without a group.

#include "support/ServiceErrors.h"
#include "support/ZipPackage.h"

#include "ManagerServer.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupScenarioManager.h"
#include "service_plugin/Operations/Http/Scenario/OpAddGroupScenario.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

using ymrtest::codeOf;
using ymrtest::writePackage;

using kvo::GroupScenarioManager;

// Takes zip packages through upload, listing, access changes, download and deletion as a
// publisher, then provokes the failure codes of the same calls. Calls without an access argument
// use the one held by UnitTestManager, which SetUp fills and TearDown empties. Results are checked
// on two sides: by what the calls return or throw, and by the server's request log, which is
// cleared before requests are counted.
class ScenarioManagerTest : public ymrtest::ManagerServer
{
protected:
    void SetUp() override
    {
        ManagerServer::SetUp();
        Become(QStringLiteral("publisher.pia"));
        kvo::UnitTestManager::SetAccessInfo(Access(7));
    }
    void TearDown() override
    {
        // The access info is held outside the fixture, so leaving it set would hand it on to tests
        // that run later in the same process.
        kvo::UnitTestManager::SetAccessInfo(kvo::AccessInfo());
        ManagerServer::TearDown();
    }
    QString GroupPath(const QString& tail) const
    {
        // Both values go into one arg call, so a percent sign inside them is not taken for a
        // placeholder. The tail brings its own leading slash: "/accessibility/Harbour Walk/" gives
        // a path ending in "/group/7/scenario/accessibility/Harbour Walk/".
        return QStringLiteral("/api/account/%1/group/7/scenario%2").arg(Account(), tail);
    }

    QTemporaryDir m_dir;
};

TEST_F(ScenarioManagerTest, UploadListPublishAndDeleteThroughSignedRequests)
{
    // The file name without ".zip" becomes the scenario's name, and its space makes the encoding
    // visible in the URL check below.
    const QString package = m_dir.filePath(QStringLiteral("Harbour Walk.zip"));
    ASSERT_TRUE(writePackage(package, {{"index.html", "<html>walk</html>"}, {"html/page.html", "<p/>"}}));

    GroupScenarioManager::AddGroupScenario(package, true, QString());
    const QJsonObject upload = LastRequest();
    EXPECT_EQ(upload.value(QStringLiteral("Method")).toString(), "PUT");
    EXPECT_EQ(upload.value(QStringLiteral("Status")).toInt(), 200);
    // The log holds the decoded path; on the wire the scope travels percent-encoded.
    EXPECT_EQ(upload.value(QStringLiteral("Path")).toString(),
              GroupPath(QStringLiteral("/@public/Harbour Walk")));
    // The log cannot show the encoding, so a second operation with the same arguments is set up
    // just to read its URL, where "@" becomes %40 and the space %20.
    kvo::OpAddGroupScenario op(package, true);
    op.Initialize(Access(7), true);
    EXPECT_TRUE(op.GetRequestUrl(false).toEncoded().endsWith("/scenario/%40public/Harbour%20Walk"));
    bool signedRequest = false;
    for (const QJsonValue& header : upload.value(QStringLiteral("Headers")).toArray()) {
        // Each logged header is an array with the name first. Header names are compared without
        // regard to case, as HTTP requires.
        signedRequest = signedRequest || header.toArray().first().toString().compare(
                                             QLatin1String("Authorization"), Qt::CaseInsensitive) == 0;
    }
    EXPECT_TRUE(signedRequest);

    QList<kvo::GroupScenarioInfo> scenarios;
    GroupScenarioManager::ListGroupScenarios(scenarios, QString(), QString());
    ASSERT_EQ(scenarios.size(), 1);
    EXPECT_EQ(scenarios.first().GetName(), "Harbour Walk");

    // A tail replaces the whole path, the name included.
    GroupScenarioManager::ListGroupScenarios(scenarios, QStringLiteral("Nothing"),
                                             QStringLiteral("%1/group/7/scenario").arg(Account()));
    // Had the name "Nothing" been used, the list would be empty. The same list object is passed
    // again, so a count of 1 also shows that old entries are not kept beside the new ones.
    EXPECT_EQ(scenarios.size(), 1);

    // Private: two requests, the second keeping the web pages public.
    Server().ClearLog();
    GroupScenarioManager::SetScenarioPackageAccessibility(Access(7), QStringLiteral("Harbour Walk"), false);
    QJsonArray log = Server().RequestLog();
    // The order matters: html lies inside the package folder, so its public setting has to follow
    // the private one for the whole package.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].toObject().value(QStringLiteral("Path")).toString(),
              GroupPath(QStringLiteral("/accessibility/Harbour Walk/")));
    EXPECT_EQ(log[0].toObject().value(QStringLiteral("Body")).toString(), "bucket-owner-full-control");
    EXPECT_EQ(log[1].toObject().value(QStringLiteral("Path")).toString(),
              GroupPath(QStringLiteral("/accessibility/Harbour Walk/html/")));
    EXPECT_EQ(log[1].toObject().value(QStringLiteral("Body")).toString(), "public-read");
    GroupScenarioManager::ListGroupScenarios(scenarios, QStringLiteral("Harbour Walk"), QString());
    ASSERT_EQ(scenarios.size(), 1);
    // The scenario counts as private although its html folder has just been made public.
    EXPECT_FALSE(scenarios.first().GetPublic());

    Server().ClearLog();
    GroupScenarioManager::SetScenarioPackageAccessibility(Access(7), QStringLiteral("Harbour Walk"), true);
    // Making the package public needs no exception for the html folder, so one request is enough.
    EXPECT_EQ(Server().RequestLog().size(), 1);

    const QString folder = m_dir.filePath(QStringLiteral("download"));
    GroupScenarioManager::GetScenarioResource(
        QStringLiteral("%1/group/7/scenario/Harbour Walk/html/page.html").arg(Account()), folder);
    // The part of the path after "scenario/" is rebuilt below the target folder, with the package
    // name as its first directory.
    QFile page(folder + QStringLiteral("/Harbour Walk/html/page.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), "<p/>");

    GroupScenarioManager::DeleteGroupScenario(QStringLiteral("Harbour Walk"));
    GroupScenarioManager::ListGroupScenarios(scenarios, QString(), QString());
    EXPECT_TRUE(scenarios.isEmpty());
}

TEST_F(ScenarioManagerTest, FailuresCarryTheirCodes)
{
    const QString folder = m_dir.filePath(QStringLiteral("out"));
    EXPECT_EQ(codeOf([&] {
                  GroupScenarioManager::GetScenarioResource(
                      QStringLiteral("%1/group/7/scenario/Missing/../../escape.txt").arg(Account()), folder);
              }),
              0x1508);
    // Joined to the target, the path would be out/Missing/../../escape.txt, which resolves to
    // escape.txt directly in m_dir. That is why the check looks there and not in the out folder.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("escape.txt"))));
    EXPECT_EQ(codeOf([] { GroupScenarioManager::DeleteGroupScenario(QStringLiteral("Missing")); }), 0x1506);
    EXPECT_EQ(codeOf([&] {
                  GroupScenarioManager::SetScenarioAccessibility(Access(7), QStringLiteral("Missing/"), true);
              }),
              0x1507);

    // Readers may list but not upload.
    Become(QStringLiteral("reader.rob"));
    const QString package = m_dir.filePath(QStringLiteral("Robs.zip"));
    ASSERT_TRUE(writePackage(package, {{"index.html", "x"}}));
    // The access info from SetUp is still in place; Become alone changes the rights this call
    // meets.
    EXPECT_EQ(codeOf([&] { GroupScenarioManager::AddGroupScenario(package, false, QString()); }), 0x1505);
    QList<kvo::GroupScenarioInfo> scenarios;
    EXPECT_EQ(codeOf([&] { GroupScenarioManager::ListGroupScenarios(scenarios, QString(), QString()); }), 0);

    // Without a group nothing is sent.
    kvo::UnitTestManager::SetAccessInfo(Access(0));
    Server().ClearLog();
    EXPECT_EQ(codeOf([&] { GroupScenarioManager::ListGroupScenarios(scenarios, QString(), QString()); }),
              0x1003);
    // The name is empty too, yet the code is the same 0x1003 as for the listing.
    EXPECT_EQ(codeOf([] { GroupScenarioManager::DeleteGroupScenario(QString()); }), 0x1003);
    EXPECT_EQ(Server().RequestLog().size(), 0);
}

} // namespace
