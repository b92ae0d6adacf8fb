// The operation frame against nimbra-local: every row of the reply and error mapping, replies in
// waiting and non-waiting mode, the request data and URL; answers that break off after their status.

#include "support/LengthServer.h"
#include "support/LogCapture.h"
#include "support/NimbraLocal.h"
#include "support/SignedIn.h"
#include "support/TestOperation.h"
#include "support/TestSession.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Operations/Http/Raster/OpPutRasterFile.h"
#include "service_plugin/Operations/Http/Scenario/OpListGroupScenario.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ymrtest::NimbraLocal;
using ymrtest::TestOperation;

const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");

class HttpOperationFrame : public ymrtest::NimbraLocalTest
{
protected:
    // Built anew at each call and not stored, so that a test can ask again after the sign-on state
    // has changed. The 401 test depends on this.
    kvo::AccessInfo Access() const
    {
        return kvo::AccessInfo(QStringLiteral("Test Town"), Server().Host(), kAccount);
    }
    NimbraLocal::Session Ann() const
    {
        return Server().SignIn(QStringLiteral("admin.ann"), QStringLiteral("ann-pass"));
    }
};

// Every row runs the same GET on /dev/echo in waiting mode. The fault decides what the server
// sends, and the remaining columns say what the operation must make of it.
TEST_F(HttpOperationFrame, MapsEveryKindOfReply)
{
    const QString generic = QStringLiteral("encountered a network/service error");
    const struct
    {
        const char* name;
        QJsonObject fault; // on GET /dev/echo; none: the route answers
        bool ok;
        // The status the operation reports, which can differ from the one sent. A 200 with plain
        // text that mentions 500 or "failed" in any case turns into 500, unless the text also has
        // "Scenario", and so does a 200 whose JSON does not parse. It is 0 when no answer arrived.
        int status;
        // Values of QNetworkReply::NetworkError: 203 is ContentNotFoundError, for example, 2 is
        // RemoteHostClosedError and 5 is OperationCanceledError, which the transfer timeout leads
        // to.
        int networkError;
        // A reply that was read as JSON gives its own code, and a code of 12 does not make a 200
        // fail. In the other rows 65535 remains, even in the plain text row that succeeds.
        int errorCode;
        // For an error page the heading and the paragraph are joined with " - ", inner tags are
        // dropped and entities are decoded, which gives "Not here - Model & group <x>". A heading
        // alone is enough, and a page with neither falls back to the generic text.
        QString message; // exact, or a part of it when partial
        bool partial = false;
        // In milliseconds. The last row sets 300 against a delay of 2000, so the timeout strikes
        // well before the answer.
        int timeout = 20000;
    } cases[] = {
        {"200 JSON", {}, true, 200, 0, 0, QString()},
        {"200 JSON with an error code",
         {{"Status", 200}, {"ContentType", "application/json"}, {"Body", R"({"ErrorCode": 12})"}},
         true,
         200,
         0,
         12,
         QString()},
        {"error JSON with a code",
         {{"Status", 500},
          {"ContentType", "application/json"},
          {"Body", R"({"ErrorCode": 7, "Message": ""})"}},
         false,
         500,
         203,
         7,
         QString()},
        {"error JSON with code 0 and a message",
         {{"Status", 409},
          {"ContentType", "application/json; charset=utf-8"},
          {"Body", R"({"ErrorCode": 0, "Message": "Das Modell ist gesperrt – später"})"}},
         false,
         409,
         206,
         0,
         QStringLiteral("Das Modell ist gesperrt – später")},
        {"error HTML page",
         {{"Status", 404},
          {"ContentType", "text/html"},
          {"Body", "<html><body><h2>Not <b>here</b></h2><p>Model &amp; group &lt;x&gt;</p></body></html>"}},
         false,
         404,
         203,
         65535,
         QStringLiteral("Not here - Model & group <x>")},
        {"error page without the tags",
         {{"Status", 502}, {"ContentType", "text/html"}, {"Body", "Bad gateway, try later"}},
         false,
         502,
         499,
         65535,
         generic,
         true},
        {"error plain text with a heading only",
         {{"Status", 503}, {"ContentType", "text/plain"}, {"Body", "<h1>Maintenance</h1>"}},
         false,
         503,
         403,
         65535,
         QStringLiteral("Maintenance")},
        {"error without body",
         {{"Status", 500}},
         false,
         500,
         401,
         65535,
         QStringLiteral("Internal Server Error")},
        {"200 text holding 500",
         {{"Status", 200}, {"ContentType", "text/plain"}, {"Body", "code 500"}},
         false,
         500,
         203,
         65535,
         QStringLiteral("Failed to parse json data.")},
        {"200 text holding 500 and Scenario",
         {{"Status", 200}, {"ContentType", "text/plain"}, {"Body", "Scenario 500 kept"}},
         true,
         200,
         0,
         65535,
         QString()},
        {"200 text saying FaIlEd",
         {{"Status", 200}, {"ContentType", "text/plain"}, {"Body", "upload FaIlEd"}},
         false,
         500,
         203,
         65535,
         QStringLiteral("Failed to parse json data.")},
        {"200 JSON that does not parse",
         {{"Status", 200}, {"ContentType", "application/json"}, {"Body", "<html>not JSON</html>"}},
         false,
         500,
         299,
         65535,
         QStringLiteral("Failed to parse json data.")},
        {"dropped connection", {{"Drop", true}}, false, 0, 2, 65535, generic, true},
        {"no answer within the transfer timeout",
         {{"DelayMs", 2000}},
         false,
         0,
         5,
         65535,
         generic,
         true,
         300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fault from the row before would otherwise still answer, also in a row that sets none.
        Server().ClearFaults();
        if (!c.fault.isEmpty()) {
            QJsonObject fault = c.fault;
            // Bound to this path, so that the sign-in below, which happens after the fault is
            // added, is not hit by it.
            fault.insert(QStringLiteral("Path"), QStringLiteral("/dev/echo"));
            Server().AddFault(fault);
        }
        // The timeout is handed over with the session, which is why each row needs one of its own.
        ymrtest::TestSession session(Ann(), QStringLiteral("admin.ann"), c.timeout);
        TestOperation op;
        op.Initialize(Access(), true, QStringLiteral("/dev/echo"));
        EXPECT_EQ(op.Execute(), c.ok);
        EXPECT_FALSE(op.IsRunning());
        EXPECT_EQ(op.GetHttpStatus(), c.status);
        EXPECT_EQ(op.GetError(), c.networkError);
        EXPECT_EQ(op.GetErrorCode(), c.errorCode);
        if (c.partial) {
            EXPECT_TRUE(op.GetErrorMessage().contains(c.message)) << op.GetErrorMessage().toStdString();
            // The generic text names the host, so a user can tell which service did not answer.
            EXPECT_TRUE(op.GetErrorMessage().contains(Server().Host())) << op.GetErrorMessage().toStdString();
        } else {
            EXPECT_EQ(op.GetErrorMessage(), c.message);
        }
        // The body of a failed reply is not kept as data. What is worth reading in it has gone
        // into the error message.
        EXPECT_EQ(op.GetReplyData().isEmpty(), !c.ok);
        // After a waiting Execute, Terminate repeats the same outcome, so callers may rely on
        // either of the two.
        EXPECT_EQ(op.Terminate(), c.ok);
        // None of these failures, not even a lost connection, may sign the user out. That is left
        // to the 401 in the next test.
        EXPECT_EQ(session.ExpiredMarks(), 0);
    }
}

TEST_F(HttpOperationFrame, A401MarksTheSessionExpired)
{
    ymrtest::TestSession session(Ann(), QStringLiteral("admin.ann"));
    Server().AddFault({{"Path", "/dev/echo"}, {"ExpireSession", true}, {"Count", 1}});
    TestOperation op;
    op.Initialize(Access(), true, QStringLiteral("/dev/echo"));
    EXPECT_FALSE(op.Execute());
    EXPECT_EQ(op.GetHttpStatus(), 401);
    EXPECT_EQ(op.GetError(), QNetworkReply::AuthenticationRequiredError);
    EXPECT_EQ(op.GetErrorMessage(), QStringLiteral("Your session has expired or you do not have permissions. "
                                                   "Login again or contact your administrator."));
    // Exactly one mark: a second one for the same reply would report the expiry twice.
    EXPECT_EQ(session.ExpiredMarks(), 1);
    // Signed out: the access has no URL any more.
    EXPECT_FALSE(Access().IsValid());
}

TEST_F(HttpOperationFrame, NotWaitingProcessesEachReplyOnce)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "succeeding");
        Server().ClearFaults();
        if (failing) {
            Server().AddFault({{"Path", "/dev/echo"},
                               {"Status", 404},
                               {"ContentType", "text/html"},
                               {"Body", "<body><h1>Gone</h1><p>away</p></body>"}});
        }
        ymrtest::TestSession session(Ann(), QStringLiteral("admin.ann"));
        TestOperation op;
        op.Initialize(Access(), false, QStringLiteral("/dev/echo"));
        // Connected before the request is sent, so the signal cannot be missed.
        QSignalSpy finished(&op, &kvo::HttpOperation::OperationFinished);
        // Without waiting, true just means that the request has started, so it is also true in the
        // failing round. The outcome is known after OperationFinished and comes from Terminate.
        ASSERT_TRUE(op.Execute());
        EXPECT_TRUE(op.IsRunning());
        ASSERT_TRUE(finished.wait(10000));
        // Anything left for the reply (its deletion, a late signal) runs; no second processing.
        QTest::qWait(100);
        EXPECT_EQ(finished.count(), 1);
        // The reply has been processed, but the operation counts as running until the caller ends
        // it with Terminate.
        EXPECT_TRUE(op.IsRunning());
        EXPECT_EQ(op.Terminate(), !failing);
        EXPECT_FALSE(op.IsRunning());
        EXPECT_EQ(op.GetErrorMessage(), failing ? QStringLiteral("Gone - away") : QString());
    }
}

TEST_F(HttpOperationFrame, ReadsJsonRepliesAsUtf8)
{
    ymrtest::TestSession session(Ann(), QStringLiteral("admin.ann"));
    TestOperation op(TestOperation::POST);
    op.Initialize(Access(), true, QStringLiteral("/dev/echo"));
    // The text crosses twice, in the request and in the echoed reply. Reading the UTF-8 bytes in a
    // one-byte encoding on either way would turn "ü" into two characters.
    op.AddPostData(QStringLiteral("Zürich – Ōsaka"));
    ASSERT_TRUE(op.Execute());
    const QMap<QString, QVariant> echo = op.JsonMap();
    EXPECT_EQ(echo.value(QStringLiteral("Body")).toString(), QStringLiteral("Zürich – Ōsaka"));
    EXPECT_TRUE(op.JsonList().isEmpty()); // an object, not a list
    EXPECT_TRUE(op.GetReplyDataAsString(false).startsWith(QLatin1Char('{')));
}

TEST_F(HttpOperationFrame, DebugLogShowsRequestsWithoutCredentials)
{
    const NimbraLocal::Session ann = Ann();
    ymrtest::TestSession session(ann, QStringLiteral("admin.ann"));
    ymrtest::LogCapture log;
    TestOperation json(TestOperation::POST);
    json.Initialize(Access(), true, QStringLiteral("/dev/echo"));
    json.AddPostData(QStringLiteral(R"({"Password": "pw-9", "AccessTokenSecret": "s-9"})"));
    ASSERT_TRUE(json.Execute());
    TestOperation signedOp(TestOperation::GET, QStringLiteral("text/plain"), true);
    signedOp.Initialize(Access(), true, QStringLiteral("/dev/echo"));
    ASSERT_TRUE(signedOp.Execute());
    // Added after two successful requests, so that running the same operation again also covers
    // what is logged for a failure.
    Server().AddFault({{"Path", "/dev/echo"}, {"Status", 500}});
    EXPECT_FALSE(json.Execute());

    std::string all;
    for (const auto& line : log.lines()) {
        all += line.message + "\n";
    }
    // Checked first, because a log without any request lines would pass the search for secrets and
    // prove nothing.
    EXPECT_NE(all.find("REQUEST:"), std::string::npos) << all;
    EXPECT_NE(all.find("REQUEST DATA:"), std::string::npos) << all;
    // The token and the secret belong to the session, the other two values to the posted body, so
    // both the signing and the logged request data are covered.
    for (const QByteArray& secret : {ann.token, ann.secret, QByteArray("pw-9"), QByteArray("s-9")}) {
        EXPECT_EQ(all.find(secret.constData()), std::string::npos) << secret.constData();
    }
}

TEST(HttpOperationRequest, BodiesOfTheRequestData)
{
    ymrtest::SignedIn signedIn;
    TestOperation op;
    EXPECT_TRUE(op.GetRequestData().isEmpty());
    // The value needs encoding at nearly every step: the space, "&" and "/" become %20, %26 and
    // %2F and "é" becomes its two UTF-8 bytes, while "~" stays as it is.
    op.AddQueryItem(QStringLiteral("a"), QStringLiteral("x y&z/é~"));
    // An item without a name is dropped, but one without a value is kept as "b=". A repeated name
    // is kept too, in the order of adding.
    op.AddQueryItem(QString(), QStringLiteral("ignored"));
    op.AddQueryItem(QStringLiteral("b"), QString());
    op.AddQueryItem(QStringLiteral("a"), QStringLiteral("2"));
    EXPECT_EQ(op.GetRequestData(), QByteArray("a=x%20y%26z%2F%C3%A9~&b=&a=2"));
    // Setting removes both earlier items named "a" and adds the new one at the end, which is why
    // "b=" now comes first.
    op.SetQueryItem(QStringLiteral("a"), QStringLiteral("3"));
    EXPECT_EQ(op.GetRequestData(), QByteArray("b=&a=3"));

    // Both texts end with the separator, so splitting leaves an empty last piece. Its empty name
    // adds no item, and p=1 and q=2 are what remains.
    op.AddQueryItems(QStringLiteral("p,q,"), QStringLiteral("1,2,"), QRegExp(QStringLiteral(",")));
    EXPECT_EQ(op.GetRequestData(), QByteArray("b=&a=3&p=1&q=2"));
    // One name and no values: lists of different length add nothing, so no name is paired with a
    // missing value.
    op.AddQueryItems(QStringList{QStringLiteral("r")}, QStringList{});
    EXPECT_EQ(op.GetRequestData(), QByteArray("b=&a=3&p=1&q=2"));

    // Once there is post data it forms the whole body, and the query items collected so far no
    // longer appear.
    op.AddPostData(QStringLiteral("{\"n\":\"Ōsaka\"}"));
    EXPECT_EQ(op.GetRequestData(), QStringLiteral("{\"n\":\"Ōsaka\"}").toUtf8());
    // Replaces the post data in turn. The leading "?" is removed and the percent codes are
    // decoded, so the result holds the two raw bytes of "é".
    op.AddQuery("?x=%C3%A9&y=1");
    EXPECT_EQ(op.GetRequestData(), QByteArray("x=\xC3\xA9&y=1"));
}

TEST(HttpOperationRequest, UrlStaysOnTheServiceHost)
{
    ymrtest::SignedIn signedIn(true, QStringLiteral("u"), QStringLiteral("p"));
    const kvo::AccessInfo access(QStringLiteral("A"), QStringLiteral("127.0.0.1:8443"), kAccount);
    TestOperation op;
    op.Initialize(access, true, QStringLiteral("/api/account/@me/group"));
    op.AddQueryItem(QStringLiteral("k"), QStringLiteral("v 1"));
    // The argument decides whether the query items are part of the URL. They are left out here and
    // appended, with the space as %20, in the next check.
    EXPECT_EQ(op.GetRequestUrl(false).toString(QUrl::FullyEncoded),
              QStringLiteral("https://u:p@127.0.0.1:8443/api/account/@me/group"));
    EXPECT_EQ(op.GetRequestUrl(true).toString(QUrl::FullyEncoded),
              QStringLiteral("https://u:p@127.0.0.1:8443/api/account/@me/group?k=v%201"));
    // None of these paths starts with a slash. Placed directly behind the host and port, the first
    // would turn them into user information and name another host, and the others would alter the
    // port. The URL has to be invalid so that no request goes there.
    for (const char* path : {"@evil.example/x", ":9999/x", "x"}) {
        SCOPED_TRACE(path);
        op.Initialize(access, true, QString::fromLatin1(path));
        EXPECT_FALSE(op.GetRequestUrl(false).isValid());
    }
}

// An answer that breaks off after its 2xx status (the connection ends, or the service falls silent
// for the transfer timeout, before its Content-Length) fails every kind of operation, whatever
// part of it would read as an answer: no partial listing, no empty or other success, the reason
// in the message.
TEST(HttpOperationBrokenAnswer, FailsEveryKindOfOperation)
{
    // Filled in by hand, because the server used here gives one fixed answer and has no sign-in.
    NimbraLocal::Session session;
    session.token = "token";
    session.secret = "secret";
    session.userId = "501";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString texture = dir.filePath("Town.files/Resources/TerrainTextures/f1/t.dds");
    // Opening a file for writing does not create its folders. The file has to be real, since the
    // upload reads it before any answer can break off.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(texture).path()));
    QFile file(texture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("texture bytes");
    file.close();
    enum Kind
    {
        Json,
        ScenarioListing,
        TextureUpload
    };
    const std::string json = "application/json; charset=utf-8";
    const struct
    {
        const char* name;
        Kind kind;
        ymrtest::LengthServer::Answer answer;
        // The Content-Length sent, larger than the body in every row. The listing with a whole
        // array has 16 bytes and announces 400, so its JSON parses and the length alone shows that
        // something is missing.
        qint64 announced;
        // When true, the connection stays open without further bytes and the transfer timeout ends
        // the wait. Otherwise the connection closes early.
        bool silent = false;
    } cases[] = {
        {"a listing cut mid-array",
         ScenarioListing,
         {"200 OK", json, R"([{"Name": "S1"}, {"Name": "S2")"},
         400},
        {"a listing cut after a whole array", ScenarioListing, {"200 OK", json, R"([{"Name": "S1"}])"}, 400},
        {"JSON cut before its body", Json, {"200 OK", json, ""}, 300},
        {"JSON whole but shorter than announced", Json, {"200 OK", json, R"({"ErrorCode": 0})"}, 100},
        {"JSON then silence", Json, {"200 OK", json, R"({"Items": [1, 2)"}, 100, true},
        {"201 JSON cut short", Json, {"201 Created", json, R"({"Id": 5})"}, 100},
        {"text cut short", Json, {"200 OK", "text/plain", "stored"}, 100},
        {"an upload's answer cut short", TextureUpload, {"200 OK", "application/xml", "<Put"}, 100},
        {"an upload's 201 cut before its body", TextureUpload, {"201 Created", "application/xml", ""}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The silent row has to sit out its timeout, so it gets 500 ms. The others end when the
        // connection closes and can afford a longer limit.
        ymrtest::TestSession signedIn(session, QStringLiteral("ann"), c.silent ? 500 : 5000);
        ymrtest::LengthServer server(c.answer, c.announced, c.silent);
        // The port is known once the server listens, so the access is built after this check.
        ASSERT_GT(server.port(), 0);
        kvo::AccessInfo access(QStringLiteral("Test Town"), QStringLiteral("127.0.0.1:%1").arg(server.port()),
                               kAccount);
        access.SetGroupId(7);
        std::unique_ptr<kvo::HttpOperation> op;
        // Does not own the operation, which op holds through its base class. It is kept beside op
        // because the list of scenarios can be read from this type alone, and it stays null for
        // the other kinds.
        kvo::OpListGroupScenario* listing = nullptr;
        if (c.kind == ScenarioListing) {
            listing = new kvo::OpListGroupScenario;
            op.reset(listing);
            listing->Initialize(access, true);
        } else if (c.kind == TextureUpload) {
            auto* put = new kvo::OpPutRasterFile;
            op.reset(put);
            put->Initialize(access, QStringLiteral("/store/terrain"), "/" + kAccount + "/7/42", texture,
                            nullptr);
        } else {
            auto* plain = new TestOperation;
            op.reset(plain);
            plain->Initialize(access, true, QStringLiteral("/api/answer"));
        }
        EXPECT_FALSE(op->Execute());
        EXPECT_FALSE(op->Terminate());
        // The server has sent 200 or 201, so the 500 is set by the operation. Callers that look at
        // the status alone will also see the failure.
        EXPECT_EQ(op->GetHttpStatus(), 500);
        EXPECT_NE(op->GetError(), QNetworkReply::NoError);
        EXPECT_TRUE(op->GetErrorMessage().contains("broke off")) << op->GetErrorMessage().toStdString();
        EXPECT_TRUE(op->GetErrorMessage().contains(access.GetServiceHost()))
            << op->GetErrorMessage().toStdString();
        // What did arrive is discarded, so a caller cannot take the first part for the whole
        // answer.
        EXPECT_TRUE(op->GetReplyData().isEmpty());
        if (listing) {
            // This also holds for the row whose array is complete, where one scenario could have
            // been read.
            EXPECT_TRUE(listing->GetGroupScenarios().isEmpty());
        }
    }
}

} // namespace
