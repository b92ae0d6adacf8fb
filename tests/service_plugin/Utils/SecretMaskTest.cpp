#include "service_plugin/Utils/SecretMask.h"

#include <gtest/gtest.h>

namespace {

using kvo::SecretMask;

TEST(SecretMask, HidesCredentialsAndKeepsTheRest)
{
    const struct
    {
        const char* name;
        const char* in;
        const char* out;
    } cases[] = {
        {"url user info in a message",
         "Error transferring https://a1..7.tok:sec@127.0.0.1:9/x - server replied",
         "Error transferring https://***@127.0.0.1:9/x - server replied"},
        {"json credential members",
         R"({"TokenKey":"k1","TokenSecret": "s\"2","Locale":"en","AccessToken" : "t"})",
         R"({"TokenKey":"***","TokenSecret": "***","Locale":"en","AccessToken" : "***"})"},
        {"json inside a json string", R"({"Body":"{\"Password\": \"p\\\"w\", \"Name\": \"n\"}"})",
         R"({"Body":"{\"Password\": \"***\", \"Name\": \"n\"}"})"},
        {"form fields", "user=bob&password=p%26q&oauth_token=t1&x=1",
         "user=bob&password=***&oauth_token=***&x=1"},
        {"nothing to hide", R"({"GroupName":"Tokens and secrets"})", R"({"GroupName":"Tokens and secrets"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SecretMask::Body(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

TEST(SecretMask, HeadersAndUrls)
{
    EXPECT_EQ(SecretMask::HeaderValue("Authorization", "OAuth oauth_token=\"t\", oauth_signature=\"s\""),
              QByteArray("OAuth ***"));
    EXPECT_EQ(SecretMask::HeaderValue("authorization", "Basic dXNlcjpwYXNz"), QByteArray("Basic ***"));
    EXPECT_EQ(SecretMask::HeaderValue("Cookie", "sid"), QByteArray("***"));
    EXPECT_EQ(SecretMask::HeaderValue("X-YMR-ClientInfo", R"({"TokenKey":"k","OpName":"x"})"),
              QByteArray(R"({"TokenKey":"***","OpName":"x"})"));
    EXPECT_EQ(SecretMask::HeaderValue("Content-Type", "application/json"), QByteArray("application/json"));
    EXPECT_EQ(SecretMask::Url(QUrl(QStringLiteral("https://u:p@h:8443/a?b=1"))),
              QStringLiteral("https://h:8443/a?b=1"));
}

} // namespace
