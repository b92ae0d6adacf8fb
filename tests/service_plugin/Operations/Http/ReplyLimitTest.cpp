// A service that never stops answering: each kind of operation stops reading at its cap and fails
// with a message that says so; a file download writes to disk as it goes and leaves no file.

#include "support/EndlessServer.h"
#include "support/NimbraLocal.h"
#include "support/TestOperation.h"
#include "support/TestSession.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Operations/Http/Raster/OpGetRasterFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using ymrtest::NimbraLocal;

TEST(ReplyLimit, AnEndlessReplyIsStoppedAtTheCapOfItsKind)
{
    const QString certificate = NimbraLocal::CertificatePath();
    const QString key = QFileInfo(certificate).absolutePath() + "/localhost.key";
    ymrtest::EndlessServer server(certificate.toStdString(), key.toStdString());
    ASSERT_GT(server.port(), 0);
    NimbraLocal::Session session;
    session.token = "token";
    session.secret = "secret";
    session.userId = "501";
    // A transfer timeout that never fires while bytes keep coming.
    ymrtest::TestSession signedIn(session, QStringLiteral("ann"), 5000);
    const kvo::AccessInfo access(QStringLiteral("Test Town"),
                                 QStringLiteral("127.0.0.1:%1").arg(server.port()),
                                 QStringLiteral("0123456789abcdef0123456789abcdef"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString textures = dir.filePath("Town.files/Resources/TerrainTextures");

    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<kvo::HttpOperation>()> make;
        qint64 cap;
        QString message;
    };
    const Case cases[] = {
        {"a JSON call",
         [&access] {
             auto op = std::make_unique<ymrtest::TestOperation>();
             op->Initialize(access, true, QStringLiteral("/api/account"));
             return op;
         },
         kvo::HttpOperation::DefaultReplyLimit,
         "The service's reply is larger than 16.00 MB and was stopped."},
        {"a texture of a listed size",
         [&access, &dir] {
             auto op = std::make_unique<kvo::OpGetRasterFile>();
             op->Initialize(access, QStringLiteral("/store/terrain"),
                            QStringLiteral("/0123456789abcdef0123456789abcdef/7/42/f1/a.dds"),
                            dir.filePath("Town.files"), QDateTime(), nullptr);
             op->SetExpectedSize(100000);
             return op;
         },
         100000, "The service's reply is larger than 97.66 KB and was stopped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<kvo::HttpOperation> op = c.make();
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(op->Execute());
        EXPECT_LT(timer.elapsed(), 20000);
        EXPECT_EQ(op->GetHttpStatus(), 0);
        EXPECT_EQ(op->GetErrorMessage().toStdString(), c.message.toStdString());
        EXPECT_TRUE(op->GetReplyData().isEmpty());
        // What the server got out before the client stopped: the cap and what the sockets hold.
        EXPECT_GT(server.sentToLatest(), c.cap);
        EXPECT_LT(server.sentToLatest(), c.cap + 16 * 1024 * 1024);
    }
    EXPECT_TRUE(QDir(textures + "/f1").entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "no file, and no partial file, of the stopped download";
}

} // namespace
