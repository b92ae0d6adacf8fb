// The requests of the frame as nimbra-local sees them: headers by content type and signing,
// bodies on every method, the client-info record, and the traffic capture of the same exchanges.

#include "support/NimbraLocal.h"
#include "support/TestOperation.h"
#include "support/TestSession.h"

#include "service_plugin/Frame/NetworkModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

using ymrtest::NimbraLocal;
using ymrtest::TestOperation;

const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");

QString header(const QJsonObject& entry, const QString& name)
{
    for (const QJsonValue& h : entry.value(QStringLiteral("Headers")).toArray()) {
        if (h.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0) {
            return h.toArray().at(1).toString();
        }
    }
    return QString();
}

class RequestHandlerOnTheWire : public ymrtest::NimbraLocalTest
{
protected:
    void SetUp() override
    {
        NimbraLocalSuite::SetUp();
        m_ann = Server().SignIn(QStringLiteral("admin.ann"), QStringLiteral("ann-pass"));
        m_session = std::make_unique<ymrtest::TestSession>(m_ann, QStringLiteral("admin.ann"));
        Server().ClearLog();
    }
    void TearDown() override { m_session.reset(); }

    bool Run(TestOperation& op, const QByteArray& body = QByteArray(),
             const QString& path = QStringLiteral("/dev/echo"))
    {
        op.Initialize(kvo::AccessInfo(QStringLiteral("Test Town"), Server().Host(), kAccount), true, path);
        if (!body.isEmpty()) {
            op.AddPostData(QString::fromUtf8(body));
        }
        return op.Execute();
    }

    NimbraLocal::Session m_ann;
    std::unique_ptr<ymrtest::TestSession> m_session;
};

TEST_F(RequestHandlerOnTheWire, JsonRequestsCarryTheClientInfoAndTheirBody)
{
    for (const auto method : {TestOperation::GET, TestOperation::DELETE}) {
        SCOPED_TRACE(method);
        Server().ClearLog();
        TestOperation op(method);
        ASSERT_TRUE(Run(op, R"({"Ids": [1, 2]})")) << op.GetErrorMessage().toStdString();

        const QJsonArray log = Server().RequestLog();
        ASSERT_EQ(log.size(), 1);
        const QJsonObject entry = log[0].toObject();
        EXPECT_EQ(entry.value(QStringLiteral("Method")).toString(),
                  method == TestOperation::GET ? "GET" : "DELETE");
        EXPECT_EQ(entry.value(QStringLiteral("Body")).toString(), QStringLiteral(R"({"Ids": [1, 2]})"));
        EXPECT_EQ(entry.value(QStringLiteral("Via")).toString(), QStringLiteral("ClientInfo"));
        EXPECT_EQ(entry.value(QStringLiteral("CallerId")).toInt(), 501);
        EXPECT_EQ(header(entry, QStringLiteral("Content-Type")), QStringLiteral("application/json"));

        // All nine members, the tokens hidden by the service's log; the locale is the host's.
        const QJsonObject info =
            QJsonDocument::fromJson(header(entry, QStringLiteral("X-YMR-ClientInfo")).toUtf8()).object();
        const QJsonObject expected{
            {"Locale", QLocale().name()}, {"TokenKey", "***"},  {"TokenSecret", "***"},
            {"AccountId", kAccount},      {"UserEmail", ""},    {"HelixidId", "501"},
            {"QuorvaneId", "admin.ann"},  {"OpName", "testop"}, {"OpVersion", "2.0.0"}};
        EXPECT_EQ(info, expected);
    }
}

TEST_F(RequestHandlerOnTheWire, HeadersFollowSigningAndContentType)
{
    const struct
    {
        const char* name;
        TestOperation::HttpMethod method;
        QString mimeType;
        bool sign;
        QString opName;
        bool clientInfo;
        QString via;
        QString encryption;
    } cases[] = {
        {"json", TestOperation::POST, "application/json", false, "testop", true, "ClientInfo", ""},
        // Exactly "application/json" only: anything else goes without client info and is
        // identified by the account credentials, sent with the request itself.
        {"json with a charset", TestOperation::POST, "application/json; charset=utf-8", false, "testop",
         false, "Basic", ""},
        {"form", TestOperation::POST, "application/x-www-form-urlencoded", false, "testop", false, "Basic",
         ""},
        {"octet stream", TestOperation::PUT, "application/octet-stream", false, "testop", false, "Basic", ""},
        {"signed text", TestOperation::GET, "text/plain", true, "testop", false, "Signed", ""},
        {"signed json", TestOperation::DELETE, "application/json", true, "testop", false, "Signed", ""},
        {"raster upload", TestOperation::PUT, "application/octet-stream", true, "putrasterfile", false,
         "Signed", "AES256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Server().ClearLog();
        TestOperation op(c.method, c.mimeType, c.sign, c.opName);
        ASSERT_TRUE(Run(op, "payload")) << op.GetErrorMessage().toStdString();
        const QJsonArray log = Server().RequestLog();
        ASSERT_FALSE(log.isEmpty());
        for (const QJsonValue& value : log) {
            const QJsonObject entry = value.toObject();
            EXPECT_EQ(header(entry, QStringLiteral("X-YMR-ClientInfo")).isEmpty(), !c.clientInfo);
            EXPECT_EQ(header(entry, QStringLiteral("x-amz-server-side-encryption")), c.encryption);
            EXPECT_EQ(header(entry, QStringLiteral("Content-Type")), c.mimeType);
            EXPECT_EQ(entry.value(QStringLiteral("Body")).toString().contains(QStringLiteral("payload")) ||
                          c.mimeType == QStringLiteral("application/octet-stream"),
                      true);
        }
        // One request each: none refused for want of credentials and sent again.
        ASSERT_EQ(log.size(), 1);
        const QJsonObject last = log.last().toObject();
        EXPECT_EQ(last.value(QStringLiteral("Status")).toInt(), 200);
        EXPECT_EQ(last.value(QStringLiteral("Via")).toString(), c.via);
        if (c.sign) {
            EXPECT_EQ(header(last, QStringLiteral("Authorization")), QStringLiteral("OAuth ***"));
        }
    }
}

TEST_F(RequestHandlerOnTheWire, TrafficCaptureHidesSecretsAndKeepsTextBodies)
{
    kvo::NetworkModel model;
    ASSERT_EQ(kvo::NetworkModel::Instance(), &model);

    TestOperation notCaptured;
    ASSERT_TRUE(Run(notCaptured, "{}"));
    EXPECT_EQ(notCaptured.GetTrafficRow(), -1);
    EXPECT_EQ(model.rowCount(), 0);

    model.SetStartCapturing(true);
    TestOperation json(TestOperation::GET);
    const QByteArray jsonBody = R"({"Password": "pw-123", "Name": "n"})";
    ASSERT_TRUE(Run(json, jsonBody));
    TestOperation signedOp(TestOperation::POST, QStringLiteral("text/plain"), true);
    ASSERT_TRUE(Run(signedOp, "text body"));
    Server().AddFault({{"Path", "/dev/bytes"},
                       {"Status", 200},
                       {"ContentType", "application/octet-stream"},
                       {"Body", "abcdef"}});
    TestOperation bytes(TestOperation::GET, QStringLiteral("application/octet-stream"));
    ASSERT_TRUE(Run(bytes, QByteArray(), QStringLiteral("/dev/bytes")));

    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(json.GetTrafficRow(), 0);
    const kvo::NetworkRecord first = model.GetRecord(0);
    EXPECT_EQ(first.url, QStringLiteral("https://%1/dev/echo").arg(Server().Host()));
    EXPECT_EQ(first.method, QStringLiteral("GET"));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.sentBytes, jsonBody.size());
    EXPECT_EQ(first.requestBody, QByteArray(R"({"Password": "***", "Name": "n"})"));
    EXPECT_TRUE(first.requestHeaders.value("X-YMR-ClientInfo").contains("\"TokenSecret\":\"***\""));
    EXPECT_TRUE(first.responseBody.contains("\"LoginName\":\"admin.ann\""));
    EXPECT_GT(first.receivedBytes, 0);
    EXPECT_TRUE(model.data(model.index(0, 5), Qt::DisplayRole).isValid());

    const kvo::NetworkRecord second = model.GetRecord(1);
    EXPECT_EQ(second.requestHeaders.value("Authorization"), QByteArray("OAuth ***"));
    EXPECT_EQ(second.requestBody, QByteArray("text body"));

    const kvo::NetworkRecord third = model.GetRecord(2);
    EXPECT_TRUE(third.responseBody.isEmpty());
    EXPECT_EQ(third.receivedBytes, 6);

    // Nothing of the session's secrets anywhere in the capture.
    for (int row = 0; row < 3; ++row) {
        const kvo::NetworkRecord r = model.GetRecord(row);
        QByteArray all = r.url.toUtf8() + r.requestBody + r.responseBody;
        for (auto it = r.requestHeaders.begin(); it != r.requestHeaders.end(); ++it) {
            all += it.value();
        }
        for (const QByteArray& secret : {QByteArray("pw-123"), m_ann.token, m_ann.secret}) {
            EXPECT_FALSE(all.contains(secret)) << row << " " << all.constData();
        }
        EXPECT_FALSE(all.contains("@127.0.0.1")) << row;
    }
}

} // namespace
