// The texture object store of nimbra-local: who may list, read, write and delete a group's objects.
#include "support/NimbraLocal.h"

#include <gtest/gtest.h>

using ymrtest::NimbraLocal;

namespace {

const QString kStoreAccount = QStringLiteral("0123456789abcdef0123456789abcdef");

// The administration fixture: in group 7 of "Test Town" rob is a Reader, abe an Author, pia a
// Publisher, pat's invitation as Publisher is still pending; ida is a user of the account in no
// group; olga is in no group of it; ann administers the account.
class ObjectStoreRoutes : public ymrtest::NimbraLocalSuite<&NimbraLocal::AdministrationFixture>
{
protected:
    static NimbraLocal::Reply As(const QString& login, const QByteArray& verb, const QString& suffix,
                                 const QByteArray& body = QByteArray())
    {
        const NimbraLocal::Session session = Server().SignIn(login, login + "!");
        EXPECT_TRUE(session.IsValid()) << login.toStdString();
        NimbraLocal::Headers headers = {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(session)}};
        if (verb == "PUT") {
            headers.append(qMakePair(QByteArray("x-amz-server-side-encryption"), QByteArray("AES256")));
        }
        return Server().Call(verb, "/store/terrain" + suffix, body, headers);
    }
    // The path suffix of an object of model 11: "/" and its key "/<account>/7/11/f/<name>".
    static QString Key(const QString& name)
    {
        return QStringLiteral("//%1/7/11/f/%2").arg(kStoreAccount, name);
    }
};

TEST_F(ObjectStoreRoutes, ReadersReadAuthorsWriteAndNobodyElseTouchesAGroupsObjects)
{
    const QByteArray original(3000, 'o');
    ASSERT_EQ(As("publisher.pia", "PUT", Key("shared.dds"), original).status, 200);
    const QString listing = QStringLiteral("?prefix=/%1/7/11/").arg(kStoreAccount);

    const struct
    {
        const char* login;
        bool reads;
        bool writes;
    } cases[] = {
        {"admin.ann", true, true},       {"publisher.pia", true, true}, {"author.abe", true, true},
        {"reader.rob", true, false},     {"pending.pat", false, false}, {"invitee.ida", false, false},
        {"outsider.olga", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        const NimbraLocal::Reply list = As(c.login, "GET", listing);
        EXPECT_EQ(list.status, c.reads ? 200 : 403) << list.body.toStdString();
        EXPECT_EQ(list.body.contains("shared.dds"), c.reads);
        const NimbraLocal::Reply get = As(c.login, "GET", Key("shared.dds"));
        EXPECT_EQ(get.status, c.reads ? 200 : 403);
        EXPECT_EQ(get.body == original, c.reads);

        // A writer stores and removes its own object; anyone else tries to overwrite and delete the
        // shared one.
        const QString target = c.writes ? Key(QString(c.login) + ".dds") : Key("shared.dds");
        EXPECT_EQ(As(c.login, "PUT", target, "changed").status, c.writes ? 200 : 403);
        EXPECT_EQ(As(c.login, "DELETE", target).status, c.writes ? 204 : 403);
    }
    const NimbraLocal::Reply kept = As("reader.rob", "GET", Key("shared.dds"));
    EXPECT_EQ(kept.status, 200);
    EXPECT_TRUE(kept.body == original) << "no refused write or delete changed the object";

    // Listing across groups is for the account's administrators.
    const QString wide = QStringLiteral("?prefix=/%1/").arg(kStoreAccount);
    EXPECT_EQ(As("admin.ann", "GET", wide).status, 200);
    EXPECT_EQ(As("publisher.pia", "GET", wide).status, 403);
    EXPECT_EQ(As("publisher.pia", "GET", QStringLiteral("?prefix=/%1/7").arg(kStoreAccount)).status, 403);
}

} // namespace
