// Consent to reach the network comes from the caller alone: a model JSON cannot give it, and a
// source that is not confirmed sends no byte anywhere, whatever it names.

#include "VectorFixture.h"

#include "support/NetworkListeners.h"

#include "core_api/Import/ImportConsent.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/DataSource.h"

#include <QFile>

using namespace ymrtest;
using kvo::api::DataImportConfig;
using kvo::api::FdoDataImportConfig;

namespace {

// Two buildings near 9 E, 45 N, as a server would give them.
const char* const kTown = R"({"type": "FeatureCollection", "name": "town", "features": [
  {"type": "Feature", "properties": {"code": "a"},
   "geometry": {"type": "Polygon", "coordinates": [[[9.0, 45.0], [9.001, 45.0], [9.001, 45.001], [9.0, 45.0]]]}},
  {"type": "Feature", "properties": {"code": "b"},
   "geometry": {"type": "Polygon", "coordinates": [[[9.01, 45.0], [9.011, 45.0], [9.011, 45.001], [9.01, 45.0]]]}}]})";

class NetworkConsentTest : public VectorFixture
{
protected:
    // A model JSON holding one FDO data source of the class "Default:town".
    kvo::Dom document(const std::wstring& provider, const std::wstring& connection)
    {
        FdoDataImportConfig c(model.get());
        c.name = L"town";
        c.connectionString = connection;
        c.sourceFdoProviderName = provider;
        c.sourceFdoFeatureClassName = L"Default:town";
        c.targetClassName = L"Buildings";
        c.sourceCoordSys = L"LL84";
        c.propertyMappings[L"ExternalID"].setAttribute(L"code");
        kvo::Dom json;
        c.toJson(json[L"DataSources"].append());
        return json;
    }
    std::wstring file(const char* name, const std::string& content)
    {
        QFile f(QString::fromStdString(path(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.c_str());
        return kvo::U2W(path(name));
    }
};

TEST_F(NetworkConsentTest, OnlyTheCallerLetsAnImportReachTheNetwork)
{
    Listener web(kTown);
    Listener bare;
    ASSERT_TRUE(web.port() > 0 && bare.port() > 0);
    ASSERT_TRUE(ogrtest::write(path("local.shp"), "ESRI Shapefile",
                               {{"town", 4326, wkbPoint, {{"code", OFTString}}, {{"POINT (9 45)", {"l"}}}}}));
    const std::wstring url = kvo::U2W(web.url("/town.geojson"));
    const std::wstring pg =
        L"PG:host=127.0.0.1 port=" + std::to_wstring(bare.port()) + L" dbname=town user=u";
    struct Case
    {
        const char* name;
        std::wstring provider;
        std::wstring connection;
        bool asks = true; // the text names the network, so the caller is asked
    } cases[] = {
        {"the document claims the confirmation", L"OGR: ",
         L"DefaultFileLocation=\"" + kvo::U2W(path("local.shp")) + L"\";File=" + url +
             L";RemoteConfirmed=true"},
        {"a url as the file", L"OGR: ", L"File=" + url},
        {"a local VRT that reads the server", L"OGR: ",
         L"File=" + file("town.vrt", "<OGRVRTDataSource><OGRVRTLayer name=\"town\"><SrcDataSource>/vsicurl/" +
                                         web.url("/town.geojson") +
                                         "</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>"),
         false},
        {"a database", L"OGR: PostgreSQL", L"File=" + pg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kvo::Dom json = document(c.provider, c.connection);
        log.clear();
        EXPECT_FALSE(model->importFromJson(json));
        EXPECT_TRUE(log.contains(kvo::log::Error, "did not confirm")) << "no message that says why";
        int asked = 0;
        EXPECT_FALSE(model->importFromJson(json, [&](const DataImportConfig&) { return ++asked, false; }));
        EXPECT_EQ(asked, c.asks ? 1 : 0);
    }
    EXPECT_TRUE(rows(L"Buildings", L"ExternalID").empty());
    EXPECT_EQ(web.connections() + bare.connections(), 0);
    EXPECT_EQ(web.bytes() + bare.bytes(), 0);

    // The caller's yes: the server is asked and its buildings arrive.
    EXPECT_TRUE(model->importFromJson(document(L"OGR: ", L"File=" + url), [](const DataImportConfig& c) {
        return c.connectionString.find(L"127.0.0.1") != std::wstring::npos;
    }));
    EXPECT_GT(web.connections(), 0);
    EXPECT_EQ(rows(L"Buildings", L"ExternalID").size(), 2u);
    EXPECT_EQ(bare.connections(), 0);
}

TEST_F(NetworkConsentTest, PasswordsInUrlsReachTheServerOnlyAsCredentials)
{
    Listener web("this is no feature service", "text/plain");
    FdoDataImportConfig c(model.get());
    c.name = L"wfs";
    c.connectionString =
        L"FeatureServer=http://alice:s3cret@127.0.0.1:" + std::to_wstring(web.port()) + L"/wfs";
    c.sourceFdoProviderName = L"OSGeo.WFS";
    c.sourceFdoFeatureClassName = L"Default:town";
    c.targetClassName = L"Buildings";
    c.sourceCoordSys = L"LL84";
    {
        kvo::api::ImportConsent consent;
        EXPECT_FALSE(c.import(nullptr, nullptr, nullptr, nullptr, true)); // the listener speaks no WFS
    }
    // GDAL sent the user name and password as credentials, not in the address.
    const std::string request = web.received();
    EXPECT_NE(request.find("Authorization: Basic YWxpY2U6czNjcmV0"), std::string::npos) << request;
    EXPECT_EQ(request.find("s3cret"), std::string::npos);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.message.find("s3cret"), std::string::npos) << line.message;
    }
    // The row and the document hold the password sentinel; the running process keeps the real one.
    kvo::DataSource row(model->Db());
    ASSERT_TRUE(row.queryAndRead(c.id()));
    EXPECT_EQ(row.getConnectionString(),
              L"FeatureServer=http://alice:*withheld*@127.0.0.1:" + std::to_wstring(web.port()) + L"/wfs");
    kvo::Dom json;
    c.toJson(json);
    EXPECT_EQ(json[L"ConnectionString"].asString(), row.getConnectionString());
    const auto back = model->getDataImportConfig(c.id());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->connectionString, c.connectionString);
}

} // namespace
