// nimbra-local as a process, over HTTPS: identification, refusals, error forms, bodies on every
// method, fault switches, the request log and its masking, state across restarts, and a stop that waits for
// no idle client.

#include "support/NimbraLocal.h"
#include "support/OAuthTestSigner.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace {

using ymrtest::NimbraLocal;

// The 32-digit id of the account that the tests work in. kNote spells the same id out in its path,
// so the two have to change together.
const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kNote = QStringLiteral("/dev/account/0123456789abcdef0123456789abcdef/note");

// Signs callers in and sends requests in their name for the tests below. Ann is user 501 and may
// change the note; Rob may read it but gets 403 when he tries to change it.
class NimbraLocalService : public ymrtest::NimbraLocalTest
{
protected:
    // Signs in through the service itself, so each call puts a /sso/token entry in the request
    // log. RequestLogKeepsNoSecret counts on there being exactly one.
    NimbraLocal::Session Ann() const
    {
        return Server().SignIn(QStringLiteral("admin.ann"), QStringLiteral("ann-pass"));
    }
    NimbraLocal::Session Rob() const
    {
        return Server().SignIn(QStringLiteral("reader.rob"), QStringLiteral("rob-pass"));
    }

    // Identifies the caller by the X-YMR-ClientInfo header, which /dev/echo reports back as
    // "ClientInfo". The content type is JSON whatever the body holds, so a test that needs another
    // way to identify itself calls Server().Call directly.
    NimbraLocal::Reply As(const NimbraLocal::Session& s, const QByteArray& verb, const QString& path,
                          const QByteArray& body = QByteArray()) const
    {
        return Server().Call(
            verb, path, body,
            {{"Content-Type", "application/json"}, {"X-YMR-ClientInfo", NimbraLocal::ClientInfo(s)}});
    }
};

TEST_F(NimbraLocalService, EveryReplyHasItsLengthAndOneOfTheErrorForms)
{
    const NimbraLocal::Session ann = Ann();
    ASSERT_TRUE(ann.IsValid());
    // The requests run while the array is built, in the order listed; the loop below only inspects
    // the stored replies. One failed expectation therefore does not keep the other cases from
    // being checked.
    const struct
    {
        const char* name;
        NimbraLocal::Reply reply;
        int status;
        const char* form; // text, json, html, empty
    } cases[] = {
        {"heartbeat", Server().Call("GET", QStringLiteral("/dev/heartbeat.py")), 200, "text"},
        {"anonymous caller", Server().Call("GET", QStringLiteral("/dev/echo")), 401, "empty"},
        {"unknown path", As(ann, "GET", QStringLiteral("/dev/nothing")), 404, "html"},
        {"wrong method", As(ann, "DELETE", QStringLiteral("/dev/heartbeat.py")), 405, "html"},
        {"malformed JSON", As(ann, "PUT", kNote, "{\"Note\": "), 400, "json"},
        {"no such account", As(ann, "GET", QStringLiteral("/dev/account/%1/note").arg(QString(32, 'f'))), 404,
         "json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reply.status, c.status);
        // Compared with the bytes that really arrived. For the 401 with no body the header must
        // still be there and say "0".
        EXPECT_EQ(c.reply.Header("Content-Length"), QByteArray::number(c.reply.body.size()));
        // Made a std::string so that == compares the text and not two pointers. "text" has no
        // branch of its own: the heartbeat is held to its status and length here, and its body is
        // checked in BodiesArriveOnEveryMethod.
        const std::string form = c.form;
        if (form == "empty") {
            EXPECT_TRUE(c.reply.body.isEmpty());
        } else if (form == "json") {
            const QJsonObject error = c.reply.Json().object();
            // QJsonValue reports whole numbers as doubles too, so this accepts any numeric code. A
            // missing ErrorCode is undefined and fails.
            EXPECT_TRUE(error.value(QStringLiteral("ErrorCode")).isDouble());
            EXPECT_FALSE(error.value(QStringLiteral("Message")).toString().isEmpty());
        } else if (form == "html") {
            EXPECT_TRUE(c.reply.Header("Content-Type").startsWith("text/html"));
            EXPECT_TRUE(c.reply.body.contains("<h1>") && c.reply.body.contains("<p>"));
        }
    }
}

TEST_F(NimbraLocalService, RefusesUnknownSessionsMissingRightsAndMalformedBodies)
{
    const NimbraLocal::Session ann = Ann();
    const NimbraLocal::Session rob = Rob();
    const NimbraLocal::Session olga =
        Server().SignIn(QStringLiteral("outsider.olga"), QStringLiteral("olga-pass"));
    ASSERT_TRUE(ann.IsValid() && rob.IsValid() && olga.IsValid());
    // Gives the note a known text before any refused request, so that the read at the end can tell
    // whether one of them got through.
    ASSERT_EQ(As(ann, "PUT", kNote, R"({"Note": "before"})").status, 200);

    // The user id is Ann's real one, 501, but the token was not handed out by a sign-in: naming a
    // known user is not enough to be let in.
    NimbraLocal::Session unknown{"feedfacefeedfacefeedfacefeedface", "x", "501"};
    // A copy of Ann's session with only the secret changed, so nothing but the secret can be the
    // cause of the 401.
    NimbraLocal::Session wrongSecret = ann;
    wrongSecret.secret = "not-the-secret";
    // 401 is for a caller who could not be identified, 403 for a known caller without the right,
    // and 400 for a request that cannot be read. Client info that is not JSON counts as
    // unreadable, hence 400 and not 401. The group id in the last path is larger than
    // 18446744073709551615, the highest unsigned 64-bit value, and must be refused rather than
    // wrapped round to some other group.
    const struct
    {
        const char* name;
        NimbraLocal::Reply reply;
        int status;
    } cases[] = {
        {"unknown token", As(unknown, "GET", kNote), 401},
        {"right token, wrong secret", As(wrongSecret, "GET", kNote), 401},
        {"reader may not change the note", As(rob, "PUT", kNote, R"({"Note": "rob"})"), 403},
        {"outsider may not read it", As(olga, "GET", kNote), 403},
        {"malformed JSON", As(ann, "PUT", kNote, R"({"Note": "half)"), 400},
        {"JSON without the note", As(ann, "PUT", kNote, R"({"Text": "x"})"), 400},
        {"malformed client info",
         Server().Call("GET", kNote, {},
                       {{"Content-Type", "application/json"}, {"X-YMR-ClientInfo", "{oops"}}),
         400},
        {"a path id beyond 64 bits",
         As(ann, "POST", QStringLiteral("/api/account/%1/group/99999999999999999999999/model").arg(kAccount),
            "{}"),
         400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reply.status, c.status) << c.reply.body.constData();
        // HTTP has a 401 name a way to identify oneself. The header is compared whole, so a
        // changed realm fails here.
        if (c.status == 401) {
            EXPECT_EQ(c.reply.Header("WWW-Authenticate"), QByteArray("Basic realm=\"nimbra-local\""));
        }
    }
    // Nothing of the refused requests changed the note; the reader may read it.
    const NimbraLocal::Reply read = As(rob, "GET", kNote);
    EXPECT_EQ(read.status, 200);
    // The refused writes carried "rob", a text cut off in the middle and an object without "Note";
    // none of them may have replaced or emptied the stored text.
    EXPECT_EQ(read.Json().object().value(QStringLiteral("Note")).toString(), QStringLiteral("before"));
}

TEST_F(NimbraLocalService, BodiesArriveOnEveryMethod)
{
    const NimbraLocal::Session ann = Ann();
    for (const QByteArray verb : {"GET", "DELETE", "POST", "PUT"}) {
        SCOPED_TRACE(verb.constData());
        // %C3%A9 is the UTF-8 form of é. The query has to come back decoded, while the body has to
        // come back just as it was sent, also for GET and DELETE, which seldom carry one.
        const NimbraLocal::Reply reply = As(ann, verb, QStringLiteral("/dev/echo?x=%C3%A9"), "{\"n\":\"é\"}");
        ASSERT_EQ(reply.status, 200);
        const QJsonObject echo = reply.Json().object();
        EXPECT_EQ(echo.value(QStringLiteral("Method")).toString(), QString::fromLatin1(verb));
        EXPECT_EQ(echo.value(QStringLiteral("Body")).toString(), QStringLiteral("{\"n\":\"é\"}"));
        EXPECT_EQ(echo.value(QStringLiteral("Query")).toObject().value(QStringLiteral("x")).toString(),
                  QStringLiteral("é"));
        EXPECT_EQ(echo.value(QStringLiteral("Via")).toString(), QStringLiteral("ClientInfo"));
        EXPECT_EQ(echo.value(QStringLiteral("UserId")).toInt(), 501);
    }
    // A GET with a body on a kept-alive connection leaves the next request intact.
    EXPECT_EQ(As(ann, "GET", QStringLiteral("/dev/echo"), "abc").status, 200);
    // Had the service left "abc" unread, a request following on the same connection would begin
    // with "abcGET /dev/heartbeat.py" and could not be parsed.
    EXPECT_EQ(Server().Call("GET", QStringLiteral("/dev/heartbeat.py")).body, QByteArray("OK"));
}

TEST_F(NimbraLocalService, SignOnBasicAndSignedCallers)
{
    // A complete form with the wrong password is refused with 403, while a form without a password
    // is malformed and gets 400.
    EXPECT_EQ(Server().Call("POST", QStringLiteral("/sso/token"), "username=admin.ann&password=wrong").status,
              403);
    EXPECT_EQ(Server().Call("POST", QStringLiteral("/sso/token"), "username=admin.ann").status, 400);
    const NimbraLocal::Session ann = Ann();
    ASSERT_TRUE(ann.IsValid());
    EXPECT_EQ(ann.userId, QStringLiteral("501"));

    // The user name is the account id, two dots with nothing between them, the user id, a dot and
    // the token; the password is the secret. Before Base64 it reads
    // "<account>..501.<token>:<secret>".
    const QByteArray basic =
        "Basic " + (kAccount.toUtf8() + "..501." + ann.token + ':' + ann.secret).toBase64();
    const NimbraLocal::Reply viaBasic =
        Server().Call("POST", QStringLiteral("/dev/echo"), "b", {{"Authorization", basic}});
    EXPECT_EQ(viaBasic.Json().object().value(QStringLiteral("Via")).toString(), QStringLiteral("Basic"));

    ymrtest::OAuthTestSigner signer;
    signer.token = ann.token;
    signer.tokenSecret = ann.secret;
    // The signature covers the whole address, query included, so this has to name the same host,
    // path and query as the request sent below.
    const QUrl url(QStringLiteral("https://%1/dev/echo?q=1").arg(Server().Host()));
    const QByteArray header = signer.Sign("PUT", url).toLatin1();
    const NimbraLocal::Reply viaSignature =
        Server().Call("PUT", QStringLiteral("/dev/echo?q=1"), "x", {{"Authorization", header}});
    EXPECT_EQ(viaSignature.status, 200);
    EXPECT_EQ(viaSignature.Json().object().value(QStringLiteral("Via")).toString(), QStringLiteral("Signed"));
    // The same signed header again, or on another path, is refused.
    EXPECT_EQ(Server().Call("PUT", QStringLiteral("/dev/echo?q=1"), "x", {{"Authorization", header}}).status,
              403);
    // Signed anew, so this is not the header already used above. It was made for q=1 and is sent
    // with q=2, and that mismatch is what gets it refused.
    EXPECT_EQ(Server()
                  .Call("PUT", QStringLiteral("/dev/echo?q=2"), "x",
                        {{"Authorization", signer.Sign("PUT", url).toLatin1()}})
                  .status,
              403);

    // Sign-out ends the session for every form of identification.
    EXPECT_EQ(As(ann, "DELETE", QStringLiteral("/sso/token")).status, 200);
    // These checks have to stay at the end of the test. The Basic header holds the same token and
    // secret as the client info, so once the session is gone neither form is accepted.
    EXPECT_EQ(As(ann, "GET", QStringLiteral("/dev/echo")).status, 401);
    EXPECT_EQ(Server().Call("POST", QStringLiteral("/dev/echo"), "b", {{"Authorization", basic}}).status,
              401);
}

TEST_F(NimbraLocalService, FaultSwitches)
{
    const NimbraLocal::Session ann = Ann();
    // Count is the number of requests a switch acts on. With 1, the first GET gets the 503 and the
    // second reaches the real route.
    Server().AddFault({{"Path", "/dev/echo"},
                       {"Method", "GET"},
                       {"Status", 503},
                       {"ContentType", "text/plain"},
                       {"Body", "busy"},
                       {"Count", 1}});
    NimbraLocal::Reply faulted = As(ann, "GET", QStringLiteral("/dev/echo"));
    EXPECT_EQ(faulted.status, 503);
    EXPECT_EQ(faulted.body, QByteArray("busy"));
    EXPECT_EQ(As(ann, "GET", QStringLiteral("/dev/echo")).status, 200); // used up

    // The path pattern "/dev/e*" takes in /dev/echo. A client library may repeat a request on a
    // new connection after a drop, and a count of 4 has such repeats dropped as well. Uses left
    // over are cleared before the next switch is set.
    Server().AddFault({{"Path", "/dev/e*"}, {"Drop", true}, {"Count", 4}});
    EXPECT_EQ(As(ann, "POST", QStringLiteral("/dev/echo")).networkError,
              QNetworkReply::RemoteHostClosedError);
    Server().ClearFaults();

    // Without a Count the switch stays until it is cleared. The client gives up after 300 ms, long
    // before the 3000 ms delay ends, so the call ends as cancelled and not with the 401 an
    // anonymous caller would get.
    Server().AddFault({{"Path", "/dev/echo"}, {"DelayMs", 3000}});
    const NimbraLocal::Reply late = Server().Call("GET", QStringLiteral("/dev/echo"), {}, {}, 300);
    EXPECT_EQ(late.networkError, QNetworkReply::OperationCanceledError);
    Server().ClearFaults();

    // The switch is spent on the first request, so the second 401 can only come from the session
    // itself. Ann's session is of no use after this; the admin calls below go by the admin token
    // instead.
    Server().AddFault({{"Path", "/dev/echo"}, {"ExpireSession", true}, {"Count", 1}});
    EXPECT_EQ(As(ann, "GET", QStringLiteral("/dev/echo")).status, 401);
    EXPECT_EQ(As(ann, "GET", QStringLiteral("/dev/echo")).status, 401); // the session stays expired

    // A malformed switch is refused whole; admin routes need the token.
    const NimbraLocal::Reply refused =
        Server().Call("PUT", QStringLiteral("/admin/faults"),
                      R"([{"Path": "/dev/x", "Status": 500}, {"Path": "/dev/y", "Stat": 1}])",
                      {{"X-Nimbra-Admin-Token", Server().AdminToken()}});
    EXPECT_EQ(refused.status, 400);
    const NimbraLocal::Reply list = Server().Call("GET", QStringLiteral("/admin/faults"), {},
                                                  {{"X-Nimbra-Admin-Token", Server().AdminToken()}});
    // The first entry of the refused list was valid by itself, and only "Stat" in the second was
    // wrong, so an empty list shows that no part was taken over. It also shows that the
    // ExpireSession switch is no longer listed once used up.
    EXPECT_EQ(list.Json().array().size(), 0);
    EXPECT_EQ(Server().Call("GET", QStringLiteral("/admin/log")).status, 403);
    EXPECT_EQ(
        Server().Call("GET", QStringLiteral("/admin/log"), {}, {{"X-Nimbra-Admin-Token", "guess"}}).status,
        403);
}

TEST_F(NimbraLocalService, RequestLogKeepsNoSecret)
{
    const NimbraLocal::Session ann = Ann();
    As(ann, "POST", QStringLiteral("/dev/echo"),
       R"({"Password": "p1", "AccessTokenSecret": "s2", "Keep": "k"})");
    const QByteArray basic = "Basic " + ("a..501." + ann.token + ':' + ann.secret).toBase64();
    Server().Call("GET", QStringLiteral("/dev/echo?token=t3"), {}, {{"Authorization", basic}});

    const QJsonArray log = Server().RequestLog();
    // The whole log is searched as one text, so a secret is found in whichever field it turns up.
    const QByteArray text = QJsonDocument(log).toJson();
    // mid(6) cuts off "Basic " and leaves the Base64 part, because the encoded credentials give
    // the secret away as surely as the plain ones.
    for (const QByteArray& secret : {ann.token, ann.secret, QByteArray("ann-pass"), QByteArray("p1"),
                                     QByteArray("s2"), QByteArray("t3"), basic.mid(6)}) {
        EXPECT_FALSE(text.contains(secret)) << secret.constData();
    }
    // The entries still say who called, how, and what was sent.
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].toObject().value(QStringLiteral("Path")).toString(), QStringLiteral("/sso/token"));
    const QJsonObject echo = log[1].toObject();
    EXPECT_EQ(echo.value(QStringLiteral("Via")).toString(), QStringLiteral("ClientInfo"));
    EXPECT_EQ(echo.value(QStringLiteral("CallerId")).toInt(), 501);
    // Only the secret values are masked: the rest of the body stays as it was sent, down to the
    // space after the colon.
    EXPECT_TRUE(echo.value(QStringLiteral("Body")).toString().contains(QStringLiteral("\"Keep\": \"k\"")));
    EXPECT_EQ(log[2].toObject().value(QStringLiteral("Via")).toString(), QStringLiteral("Basic"));
}

TEST(NimbraLocalState, SessionsSurviveARestartAndResetClearsThem)
{
    NimbraLocal server;
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
    const NimbraLocal::Session ann = server.SignIn(QStringLiteral("admin.ann"), QStringLiteral("ann-pass"));
    // Built once and sent unchanged after both restarts, so a 200 later on means that the service
    // still knows this very token and secret.
    const NimbraLocal::Headers headers{{"Content-Type", "application/json"},
                                       {"X-YMR-ClientInfo", NimbraLocal::ClientInfo(ann)}};
    ASSERT_EQ(server.Call("GET", QStringLiteral("/dev/echo"), {}, headers).status, 200);

    ASSERT_TRUE(server.Restart(false)) << server.Error().toStdString();
    EXPECT_EQ(server.Call("GET", QStringLiteral("/dev/echo"), {}, headers).status, 200);
    // The restart that clears the state has to come second, since it ends the session that the
    // restart before it must preserve.
    ASSERT_TRUE(server.Restart(true)) << server.Error().toStdString();
    EXPECT_EQ(server.Call("GET", QStringLiteral("/dev/echo"), {}, headers).status, 401);

    // A service that cannot start does not make the constructor throw; it shows in IsRunning() and
    // Error().
    NimbraLocal broken(QStringLiteral("/nonexistent/fixture.json"));
    EXPECT_FALSE(broken.IsRunning());
    EXPECT_TRUE(broken.Error().contains(QStringLiteral("fixture"))) << broken.Error().toStdString();
}

// A service stopped in the middle of saving an upload (killed) leaves the unchecked package under
// a temporary name; the next start removes it, and the packages in place stay.
TEST(NimbraLocalState, AStartRemovesPackagesThatAStopCutShort)
{
    NimbraLocal server;
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
    const QDir group(server.StateDir() + QStringLiteral("/scenarios/7"));
    ASSERT_TRUE(group.mkpath(QStringLiteral(".")));
    for (const char* name : {"Walk.pkg.0123abcd.tmp", "Walk.pkg"}) {
        QFile file(group.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both files get the same two bytes, so only the name can tell the leftover from the
        // finished package. Each QFile closes at the end of its round, which puts the bytes on
        // disk before the restart.
        file.write("PK");
    }
    // Restarted without a reset, so the leftover can only have gone through the cleaning done at
    // start.
    ASSERT_TRUE(server.Restart(false)) << server.Error().toStdString();
    EXPECT_EQ(QStringList{QStringLiteral("Walk.pkg")}, group.entryList(QDir::Files));
}

// A client's idle keep-alive connection does not hold the service up: the stop signal ends it.
TEST(NimbraLocalState, AStopEndsIdleConnectionsToo)
{
    NimbraLocal server;
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
    QNetworkAccessManager client; // keeps its connection open after the reply
    QNetworkRequest request(QUrl(QStringLiteral("https://%1/sso/token").arg(server.Host())));
    request.setSslConfiguration(NimbraLocal::TrustingSsl());
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = client.post(request, QByteArray("username=admin.ann&password=ann-pass"));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished does not signal again, and exec() would then never return.
    if (!reply->isFinished()) {
        loop.exec();
    }
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete reply;
    // The client is still in scope here and deleting the reply did not close its connection, so
    // the service has an idle connection to end while it stops.
    EXPECT_TRUE(server.Stop());
}

} // namespace
