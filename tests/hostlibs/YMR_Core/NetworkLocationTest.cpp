#include "YMR_Core/NetworkLocation.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using kvo::NetworkLocation;

TEST(NetworkLocation, RemoteIsAnyUrlServerConnectionOrNetworkFileSystem)
{
    struct Case
    {
        const wchar_t* location;
        bool remote;
    } cases[] = {
        {L"/data/a.shp", false},
        {L"C:/data/a.shp", false},
        {L"c:\\data\\a.shp", false},
        {L"relative/a.geojson", false},
        {L"/vsizip//data/a.zip/a.shp", false},
        {L"/vsimem/x.geojson", false},
        {L"", false},
        {L"http://example.com/a.geojson", true},
        {L"HTTPS://example.com/a.geojson", true},
        {L"ftp://host/a.gml", true},
        {L"http://127.0.0.1:8080/wfs", true}, // loopback is no exception
        {L"http://[::1]/wfs", true},
        {L"http://localhost/wfs", true},
        {L"/vsicurl/a.shp", true},
        {L"/vsicurl_streaming/http://h/a", true},
        {L"/vsis3/bucket/a.shp", true},
        {L"/VSIZIP//VSICURL/x.zip", true},
        {L"/vsinewfilesystem/x", true}, // not on the local list
        {L"PG:host=db user=u", true},
        {L"MySQL:town,host=db", true},
        {L"postgresql://u@db/town", true},
        {L"WFS:http://h/wfs", true},
        {L"ODBC:dsn", true},
        {L"//server/share/a.shp", true},
        {L"\\\\server\\share\\a.shp", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.location));
        EXPECT_EQ(NetworkLocation::IsRemote(c.location), c.remote);
    }
}

TEST(NetworkLocation, UserInformationOfUrlsIsMaskedReadAndReplaced)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* masked;
    } cases[] = {
        {L"http://alice:s3cret@host/wfs", L"http://***@host/wfs"},
        {L"FeatureServer=https://tok@maps.example/wfs;Timeout=5",
         L"FeatureServer=https://***@maps.example/wfs;Timeout=5"},
        {L"/vsizip//vsicurl/http://a:b@h/x.zip and ftp://c@d/e",
         L"/vsizip//vsicurl/http://***@h/x.zip and ftp://***@d/e"},
        {L"mail me at alice@example.com, see http://host/a@b",
         L"mail me at alice@example.com, see http://host/a@b"},
        {L"no url here", L"no url here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.text));
        EXPECT_EQ(NetworkLocation::MaskCredentials(std::wstring(c.text)), c.masked);
        EXPECT_EQ(NetworkLocation::MaskCredentials(kvo::W2U(c.text)), kvo::W2U(c.masked));
    }

    std::wstring user, password;
    bool hasPassword = false;
    ASSERT_TRUE(
        NetworkLocation::UserInfo(L"FeatureServer=http://al%40ice:p%3Bw@h/wfs", user, hasPassword, password));
    EXPECT_EQ(user, L"al@ice");
    EXPECT_TRUE(hasPassword);
    EXPECT_EQ(password, L"p;w");
    EXPECT_FALSE(NetworkLocation::UserInfo(L"http://h/wfs", user, hasPassword, password));

    const std::wstring url = L"http://alice:s3cret@h/wfs";
    EXPECT_EQ(NetworkLocation::ReplaceUserInfo(url, nullptr, L"*withheld*"),
              L"http://alice:*withheld*@h/wfs");
    EXPECT_EQ(NetworkLocation::ReplaceUserInfo(url, nullptr, L""), L"http://alice@h/wfs");
    EXPECT_EQ(NetworkLocation::ReplaceUserInfo(url, L"", L""), L"http://h/wfs");
    EXPECT_EQ(NetworkLocation::ReplaceUserInfo(url, L"bob", L"a;b"), L"http://bob:a%3Bb@h/wfs");
    EXPECT_EQ(NetworkLocation::ReplaceUserInfo(L"http://h/wfs", L"bob", L"x"), L"http://h/wfs");
}

TEST(NetworkLocation, LogLinesNeverHoldAPasswordOfAUrl)
{
    ymrtest::LogCapture capture;
    KVO_LOG_ERROR("Import\\DataImporter", L"Cannot open http://alice:s3cret@host/a.geojson: 401");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message, "Cannot open http://***@host/a.geojson: 401");
}
