/*
 * Exercises the base behaviour of an import provider through a stub that records the files it is
 * asked to connect, and the static coordinate-system check on its own. The first test hands
 * filesConnect an empty list, three files, and three files with a cancel raised by a progress
 * listener, then reads the calls and their order from the stub. The second gives CheckCS pairs of
 * source and target systems and compares the returned text, and in the failing cases also the log.
 */
#include "support/LogCapture.h"

#include "core_api/Import/IDataProvider.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"

#include <gtest/gtest.h>

using kvo::api::IDataProvider;
using ymrtest::LogCapture;

namespace {

struct CountingProvider : IDataProvider
{
    // Mutable because fileConnect is const in the interface and still has to record its call.
    mutable std::vector<std::wstring> seen;
    int getType() const override { return FileFormat; }
    const wchar_t* getName() const override { return L"Counting"; }
    void fileConnect(kvo::api::CoreCityModel*, ConfigEnumerator&, const wchar_t* file,
                     MessageEnumerator&) const override
    {
        seen.push_back(file);
    }
};

} // namespace

TEST(DataProvider, FilesConnectVisitsEachFileUntilCancelled)
{
    CountingProvider provider;
    auto configs = kvo::enumerateWith<std::shared_ptr<kvo::api::DataImportConfig>>([](auto) {});
    auto messages = kvo::enumerateWith<const wchar_t*>([](const wchar_t*) {});
    // The stub overrides neither getter, so the base supplies both results: the friendly name
    // falls back to getName and the group is null.
    EXPECT_STREQ(provider.getFriendlyName(), L"Counting");
    EXPECT_EQ(provider.getGroup(), nullptr);

    provider.filesConnect(nullptr, configs, {}, messages);
    EXPECT_TRUE(provider.seen.empty());
    provider.filesConnect(nullptr, configs, {L"a.shp", L"b.shp", L"c.shp"}, messages);
    EXPECT_EQ(provider.seen, (std::vector<std::wstring>{L"a.shp", L"b.shp", L"c.shp"}));

    // The user cancels while the second file is announced.
    provider.seen.clear();
    kvo::Progress::Listener listener;
    // The listener receives a const Progress, hence the cast. By the time b.shp is announced a.shp
    // is already connected, so the cancel must stop b.shp itself and not just c.shp.
    listener.changed = [](const kvo::Progress& p) {
        if (p.description() == L"b.shp") {
            const_cast<kvo::Progress&>(p).requestCancel();
        }
    };
    kvo::Progress::SetListener(listener);
    provider.filesConnect(nullptr, configs, {L"a.shp", L"b.shp", L"c.shp"}, messages);
    // SetListener is static, so the cancelling listener would otherwise stay in force for later
    // tests.
    kvo::Progress::SetListener({});
    EXPECT_EQ(provider.seen, (std::vector<std::wstring>{L"a.shp"}));
}

TEST(DataProvider, CheckCSKeepsCodesThatReachTheModel)
{
    const auto ll84 = kvo::SRSCoordSys::Create(L"LL84");
    const auto utm = kvo::SRSCoordSys::Create(L"UTM84-32N");
    const auto local = kvo::SRSCoordSys::Create(L"XY-M");
    ASSERT_TRUE(ll84 && utm && local);
    EXPECT_EQ(IDataProvider::CheckCS(ll84.get(), utm.get()), L"LL84");
    // XY-M passes against itself because nothing has to be reprojected; against UTM84-32N below it
    // is refused.
    EXPECT_EQ(IDataProvider::CheckCS(local.get(), local.get()), L"XY-M");
    // The cast selects the overload, since a bare nullptr would fit the FDO pointer just as well.
    EXPECT_EQ(IDataProvider::CheckCS(static_cast<const kvo::SRSCoordSys*>(nullptr), utm.get()), L"");
    {
        LogCapture log;
        EXPECT_EQ(IDataProvider::CheckCS(local.get(), utm.get()), L"");
        EXPECT_TRUE(log.contains(kvo::log::Warn, "Incompatible coordinate systems: cannot reproject from "
                                                 "datasource CS 'XY-M' into the DB CS 'UTM84-32N'"));
    }
    // FDO coordinate systems: WKT first, then the code.
    const fdo::CoordSys byWkt(L"", L"", ll84->GetWkt().c_str());
    EXPECT_EQ(IDataProvider::CheckCS(&byWkt, utm.get()), L"LL84");
    const fdo::CoordSys byCode(L"", L"EPSG:32632", L"");
    EXPECT_EQ(IDataProvider::CheckCS(&byCode, ll84.get()), L"UTM84-32N");
    // A national grid keeps its authority code; a system PROJ cannot name keeps its WKT.
    const fdo::CoordSys grid(L"", L"", kvo::SRSCoordSys::Create(L"EPSG:27700")->GetWkt().c_str());
    EXPECT_EQ(IDataProvider::CheckCS(&grid, ll84.get()), L"EPSG:27700");
    // A central meridian of 9.5 lies off the UTM zone meridians (zone 32 has 9), so no standard
    // zone matches.
    const auto custom = kvo::SRSCoordSys::Create(
        L"PROJCS[\"own\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
        L"PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
        L"PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",9.5],"
        L"PARAMETER[\"scale_factor\",1],PARAMETER[\"false_easting\",0],PARAMETER[\"false_northing\",0],"
        L"UNIT[\"metre\",1]]");
    ASSERT_TRUE(custom);
    const std::wstring kept = IDataProvider::CheckCS(custom.get(), ll84.get());
    ASSERT_FALSE(kept.empty());
    // The kept text may differ in form from the input, so it is parsed again and compared as a
    // system.
    EXPECT_TRUE(kvo::SRSCoordSys::Create(kept)->IsSame(*custom));

    // Opened only here, so the check for no lines is not disturbed by warnings from the calls
    // above.
    LogCapture log;
    // No coordinate system at all is no error here: the provider tells the user.
    const fdo::CoordSys none;
    EXPECT_EQ(IDataProvider::CheckCS(&none, utm.get()), L"");
    EXPECT_TRUE(log.lines().empty());
    const fdo::CoordSys nothing(L"x", L"nonsense", L"not wkt");
    EXPECT_EQ(IDataProvider::CheckCS(&nothing, utm.get()), L"");
    EXPECT_TRUE(log.contains(kvo::log::Warn,
                             "Invalid coordinate system encountered: code: 'nonsense'; WKT: 'not wkt'"));
}
