// The signed scenario calls against nimbra-local: a package uploaded, listed, switched to
// private, one of its files downloaded into the local folder, deleted; unsigned callers and
// Readers refused by the service; a resource path that would leave the local folder refused.

#include "support/AdministrationServer.h"
#include "support/LengthServer.h"
#include "support/TestSession.h"
#include "support/ZipPackage.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/Scenario/OpAddGroupScenario.h"
#include "service_plugin/Operations/Http/Scenario/OpDeleteGroupScenario.h"
#include "service_plugin/Operations/Http/Scenario/OpGetScenarioResource.h"
#include "service_plugin/Operations/Http/Scenario/OpListGroupScenario.h"
#include "service_plugin/Operations/Http/Scenario/OpSetScenarioAccessibility.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace kvo;
using ymrtest::writePackage;

class ScenarioOperations : public ymrtest::AdministrationServer
{
protected:
    QString ScenarioPath(const QString& tail) const
    {
        return QStringLiteral("/api/account/%1/group/7/scenario/%2")
            .arg(QString::fromLatin1(AccountId()), tail);
    }
    QList<GroupScenarioInfo> List()
    {
        OpListGroupScenario list;
        list.Initialize(Access(7), true);
        EXPECT_TRUE(list.Execute()) << list.GetErrorMessage().toStdString();
        return list.GetGroupScenarios();
    }

    QTemporaryDir m_dir;
};

TEST_F(ScenarioOperations, UploadListSwitchDownloadAndDelete)
{
    SignInAs("publisher.pia");
    const QString package = m_dir.filePath("Downtown Plan.final.zip");
    ASSERT_TRUE(writePackage(package, {{"scenario.xml", "<scenario/>"}, {"tiles/a.sff", "tile bytes"}}));

    OpAddGroupScenario add(package, true);
    add.Initialize(Access(7), true);
    // The at sign and the blank travel percent-encoded; the package's bytes are the body.
    EXPECT_TRUE(add.GetRequestUrl(false)
                    .toString(QUrl::FullyEncoded)
                    .endsWith("/scenario/%40public/Downtown%20Plan.final"));
    ASSERT_TRUE(add.Execute()) << add.GetErrorMessage().toStdString();
    QJsonObject request = LastRequest();
    EXPECT_EQ(request.value("Method").toString(), "PUT");
    EXPECT_EQ(request.value("Via").toString(), "Signed");
    EXPECT_EQ(request.value("Path").toString(), ScenarioPath("@public/Downtown Plan.final"));

    QList<GroupScenarioInfo> scenarios = List();
    ASSERT_EQ(scenarios.size(), 1);
    EXPECT_EQ(scenarios[0].GetName(), "Downtown Plan.final");
    EXPECT_TRUE(scenarios[0].GetPublic());
    EXPECT_EQ(scenarios[0].GetFiles(), 2);
    EXPECT_EQ(scenarios[0].GetSize(), QFileInfo(package).size());
    EXPECT_EQ(scenarios[0].GetModificationAuthor(), "publisher.pia");
    EXPECT_EQ(LastRequest().value("Path").toString(),
              QStringLiteral("/api/account/%1/group/7/scenario").arg(AccountId()));

    OpSetScenarioAccessibility hide("Downtown Plan.final", false);
    hide.Initialize(Access(7), true);
    ASSERT_TRUE(hide.Execute()) << hide.GetErrorMessage().toStdString();
    request = LastRequest();
    EXPECT_EQ(request.value("Path").toString(), ScenarioPath("accessibility/Downtown Plan.final"));
    EXPECT_EQ(request.value("Body").toString(), "bucket-owner-full-control");
    EXPECT_FALSE(List().value(0).GetPublic());

    const QString local = m_dir.filePath("local");
    OpGetScenarioResource get(local);
    get.Initialize(Access(7), true,
                   QStringLiteral("%1/group/7/scenario/Downtown Plan.final/tiles/a.sff").arg(AccountId()));
    ASSERT_TRUE(get.Execute()) << get.GetErrorMessage().toStdString();
    QFile written(local + "/Downtown Plan.final/tiles/a.sff");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "tile bytes");

    OpDeleteGroupScenario remove("Downtown Plan.final");
    remove.Initialize(Access(7), true);
    ASSERT_TRUE(remove.Execute()) << remove.GetErrorMessage().toStdString();
    EXPECT_EQ(LastRequest().value("Method").toString(), "DELETE");
    EXPECT_TRUE(List().isEmpty());
}

TEST_F(ScenarioOperations, RefusedCallers)
{
    // Identified by the client information alone: the service wants the signature.
    const ymrtest::NimbraLocal::Session session = Server().SignIn("admin.ann", "admin.ann!");
    const ymrtest::NimbraLocal::Reply unsigned_ =
        Server().Call("POST", QStringLiteral("/api/account/%1/group/7/scenario").arg(AccountId()),
                      QByteArray(), {{"X-YMR-ClientInfo", ymrtest::NimbraLocal::ClientInfo(session)}});
    EXPECT_EQ(unsigned_.status, 403);

    // A Reader may list but not publish.
    SignInAs("reader.rob");
    EXPECT_TRUE(List().isEmpty());
    const QString package = m_dir.filePath("Robs.zip");
    ASSERT_TRUE(writePackage(package, {{"scenario.xml", "<scenario/>"}}));
    OpAddGroupScenario add(package, false);
    add.Initialize(Access(7), true);
    EXPECT_FALSE(add.Execute());
    EXPECT_EQ(LastRequest().value("Status").toInt(), 403);

    // Group 0 and a package that cannot be read are refused before anything is sent.
    Server().ClearLog();
    EXPECT_THROW(OpGetScenarioResource(m_dir.path()).Initialize(Access(0), true, "x"), ServiceException);
    try {
        OpAddGroupScenario(m_dir.filePath("missing.zip"), true).Initialize(Access(7), true);
        ADD_FAILURE() << "a missing package was accepted";
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x1505);
    }
    EXPECT_TRUE(Server().RequestLog().isEmpty());
}

TEST_F(ScenarioOperations, AResourcePathLeavingTheLocalFolderIsRefused)
{
    Server().AddFault({{"Method", "GET"},
                       {"Path", "/api/account/*"},
                       {"Status", 200},
                       {"ContentType", "application/octet-stream"},
                       {"Body", "payload"}});
    const QString local = m_dir.filePath("local");
    OpGetScenarioResource get(local);
    get.Initialize(Access(7), true,
                   QStringLiteral("%1/group/7/scenario/S1/../../../escaped.txt").arg(AccountId()));
    EXPECT_FALSE(get.Execute());
    EXPECT_TRUE(get.GetWrittenFile().isEmpty());
    EXPECT_TRUE(get.GetErrorMessage().contains("outside")) << get.GetErrorMessage().toStdString();
    Server().ClearFaults();
    EXPECT_FALSE(QFile::exists(m_dir.filePath("escaped.txt")));
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"escaped*"}, QDir::Files).isEmpty());
}

// What lies on the service's disk below its spool folder, in bytes.
qint64 spooledBytes(const QString& folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

// A package file far larger than its package goes out as it is unpacked: the client gets it
// whole, and nothing of it is written to the service's disk on the way.
TEST_F(ScenarioOperations, AFileFarLargerThanItsPackageIsServedWithoutUnpackingItToDisk)
{
    SignInAs("publisher.pia");
    const QByteArray large(96 << 20, 'z');
    const QString package = m_dir.filePath("Deep Harbour.zip");
    ASSERT_TRUE(writePackage(package, {{"scenario.xml", "<scenario/>"}, {"tiles/large.sff", large}}, true));
    ASSERT_LT(QFileInfo(package).size(), 1 << 20);
    OpAddGroupScenario add(package, true);
    add.Initialize(Access(7), true);
    ASSERT_TRUE(add.Execute()) << add.GetErrorMessage().toStdString();

    const QString spool = Server().StateDir() + QStringLiteral("/incoming");
    std::atomic<bool> done{false};
    std::atomic<qint64> peak{0};
    std::thread watch([&] {
        while (!done) {
            peak = std::max<qint64>(peak, spooledBytes(spool));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const QString local = m_dir.filePath("local");
    OpGetScenarioResource get(local);
    get.Initialize(Access(7), true,
                   QStringLiteral("%1/group/7/scenario/Deep Harbour/tiles/large.sff").arg(AccountId()));
    const bool fetched = get.Execute();
    done = true;
    watch.join();
    ASSERT_TRUE(fetched) << get.GetErrorMessage().toStdString();
    QFile written(local + "/Deep Harbour/tiles/large.sff");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == large);
    EXPECT_LT(peak, 1 << 20) << "bytes written below the service's spool folder while it answered";
}

// A package is refused at upload when one of its files would unpack to more than the account has
// room for (here an archive that claims two gigabytes for a small file), and when its name is too
// long to be stored: the client says so before it sends anything, the service answers 400.
TEST_F(ScenarioOperations, PackagesTheAccountCannotHoldOrNamesTooLongAreRefused)
{
    SignInAs("publisher.pia");
    const QString package = m_dir.filePath("Claims.zip");
    ASSERT_TRUE(writePackage(package, {{"scenario.xml", "<scenario/>"}}));
    {
        // The file's size as the archive states it, in its local and central headers.
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const char claimed[4] = {'\x00', '\x94', '\x35', '\x77'};
        const int local = bytes.indexOf(QByteArray("PK\x03\x04", 4));
        const int central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        ASSERT_GE(local, 0);
        ASSERT_GT(central, local);
        bytes.replace(local + 22, 4, claimed, 4);
        bytes.replace(central + 24, 4, claimed, 4);
        file.seek(0);
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    OpAddGroupScenario claims(package, false);
    claims.Initialize(Access(7), true);
    EXPECT_FALSE(claims.Execute());
    EXPECT_EQ(LastRequest().value("Status").toInt(), 400);
    EXPECT_TRUE(claims.GetErrorMessage().contains("room")) << claims.GetErrorMessage().toStdString();
    for (const GroupScenarioInfo& scenario : List()) {
        EXPECT_NE(scenario.GetName(), "Claims");
    }

    const QString name = QString(100, QChar(0xE9));
    const QString longPackage = m_dir.filePath(name + ".zip");
    ASSERT_TRUE(writePackage(longPackage, {{"scenario.xml", "<scenario/>"}}));
    Server().ClearLog();
    try {
        OpAddGroupScenario(longPackage, false).Initialize(Access(7), true);
        ADD_FAILURE() << "a name too long to store was sent";
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x1505);
        EXPECT_TRUE(QString::fromStdWString(e.message()).contains("too long"));
    }
    EXPECT_TRUE(Server().RequestLog().isEmpty());
    // Sent all the same, it is refused by the service with a clear message, not a failure.
    OpAddGroupScenario sent(package, false);
    sent.Initialize(Access(7), true);
    sent.SetQueryString(QStringLiteral("%1/group/7/scenario/@private/%2").arg(AccountId(), name));
    EXPECT_FALSE(sent.Execute());
    EXPECT_EQ(LastRequest().value("Status").toInt(), 400);
    EXPECT_TRUE(sent.GetErrorMessage().contains("too long")) << sent.GetErrorMessage().toStdString();
}

// A resource whose answer breaks off before its Content-Length is no download: the call fails and
// neither the file nor a partial one is written.
TEST(ScenarioResourceLength, AnAnswerCutShortWritesNothing)
{
    ymrtest::NimbraLocal::Session session;
    session.token = "token";
    session.secret = "secret";
    session.userId = "501";
    ymrtest::TestSession signedIn(session, QStringLiteral("ann"), 5000);
    ymrtest::LengthServer server(1000, 600);
    ASSERT_GT(server.port(), 0);
    AccessInfo access(QStringLiteral("Test Town"), QStringLiteral("127.0.0.1:%1").arg(server.port()),
                      QStringLiteral("0123456789abcdef0123456789abcdef"));
    access.SetGroupId(7);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OpGetScenarioResource get(dir.filePath("local"));
    get.Initialize(access, true,
                   QStringLiteral("0123456789abcdef0123456789abcdef/group/7/scenario/S1/tiles/a.sff"));
    EXPECT_FALSE(get.Execute());
    EXPECT_TRUE(get.GetWrittenFile().isEmpty());
    EXPECT_FALSE(get.GetErrorMessage().isEmpty());
    const QDir tiles(dir.filePath("local/S1/tiles"));
    EXPECT_TRUE(tiles.entryList(QDir::Files | QDir::Hidden).isEmpty())
        << tiles.entryList().join(' ').toStdString();
}

} // namespace
