// A source that breaks while it is read fails the run, and a row the mapping refuses is skipped
// and reported: neither may make a re-import remove objects it did not read.

#include "VectorFixture.h"

#include "YMR_Core/Log.h"

#include <QFile>

using namespace ymrtest;

namespace {

// Sixteen buildings in UTM 32N with external ids b1 ... b16.
ogrtest::Layer sixteen()
{
    ogrtest::Layer l{"town", 32632, wkbPolygon, {{"code", OFTString}, {"floors", OFTInteger}}};
    for (int i = 1; i <= 16; ++i) {
        const double x = 500000 + 20 * i;
        const std::string ring = std::to_string(x) + " 5000000, " + std::to_string(x + 10) + " 5000000, " +
                                 std::to_string(x + 10) + " 5000010, " + std::to_string(x) + " 5000010, " +
                                 std::to_string(x) + " 5000000";
        l.features.push_back({"POLYGON ((" + ring + "))", {"b" + std::to_string(i), std::to_string(i)}});
    }
    return l;
}

class BrokenSourceTest : public VectorFixture
{
protected:
    std::shared_ptr<kvo::api::FdoDataImportConfig> importTown()
    {
        EXPECT_TRUE(ogrtest::write(path("town.shp"), "ESRI Shapefile", {sixteen()}));
        auto c = connect(L"OSGeo.SHP", path("town.shp")).at(0);
        c->targetClassName = L"Buildings";
        c->propertyMappings[L"ExternalID"].setAttribute(L"code");
        c->propertyMappings[L"RoofType"].setAttribute(L"floors");
        const Counts n = run(*c);
        EXPECT_TRUE(n.ok);
        EXPECT_EQ(n.inserted, 16u);
        return c;
    }
    static void cutInHalf(const std::string& file)
    {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
};

TEST_F(BrokenSourceTest, TruncatedFilesFailTheRunAndRemoveNothing)
{
    struct Case
    {
        const char* file;  // the part of the shape file cut in half
        const char* error; // what the failure says
    } cases[] = {
        {"town.shp", "reading feature 8 failed"},
        {"town.dbf", "reading feature 8 failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto config = importTown();
        const auto before = rows(L"Buildings", L"RoofType");
        ASSERT_EQ(before.size(), 16u);
        cutInHalf(path(c.file));

        Counts n = run(*config);
        EXPECT_FALSE(n.ok);
        EXPECT_NE(kvo::W2U(config->importError()).find(c.error), std::string::npos) << config->importError();
        EXPECT_NE(config->importError().find(L"failed after 7 rows"), std::wstring::npos)
            << kvo::W2U(config->importError());
        EXPECT_EQ(rows(L"Buildings", L"RoofType"), before);

        // A first import of the broken file brings in nothing either.
        MessageList messages;
        auto configs = connect(L"OSGeo.SHP", path("town.shp"), &messages);
        ASSERT_EQ(configs.size(), 1u) << (messages.messages.empty() ? "" : kvo::W2U(messages.messages[0]));
        auto fresh = configs[0];
        fresh->targetClassName = L"Buildings";
        n = run(*fresh);
        EXPECT_FALSE(n.ok);
        EXPECT_EQ(n.inserted, 0u);
        EXPECT_EQ(rows(L"Buildings", L"RoofType").size(), 16u);

        config->remove(nullptr, nullptr);
        fresh->remove(nullptr, nullptr);
        ASSERT_TRUE(rows(L"Buildings", L"RoofType").empty());
    }
}

TEST_F(BrokenSourceTest, RowsTheMappingRefusesAreSkippedReportedAndKeepTheirObjects)
{
    ensureApplication();
    auto config = importTown();
    // The script throws on one row: that row is skipped and named, its earlier object stays.
    config->propertyMappingJavaScript =
        L"if (source.code == 'b5') throw new Error('no floors for b5');\n"
        L"target.ExternalID = source.code; target.RoofType = source.floors * 10;";
    const Counts n = run(*config);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.updated, 15u);
    EXPECT_EQ(n.removed, 0u);
    const auto floors = rows(L"Buildings", L"RoofType");
    ASSERT_EQ(floors.size(), 16u);
    EXPECT_EQ(floors.at(L"b5"), L"5");
    EXPECT_EQ(floors.at(L"b6"), L"60");
    ASSERT_EQ(config->importNotes().size(), 2u);
    EXPECT_NE(config->importNotes()[0].find(L"Source row 4 of Default:town was skipped"), std::wstring::npos);
    EXPECT_NE(config->importNotes()[0].find(L"no floors for b5"), std::wstring::npos);
    EXPECT_NE(config->importNotes()[1].find(L"earlier objects"), std::wstring::npos);

    // The next run without a refused row removes what the source no longer holds again.
    config->propertyMappingJavaScript = L"if (source.code != 'b16') target.ExternalID = source.code;";
    const Counts m = run(*config);
    ASSERT_TRUE(m.ok);
    EXPECT_TRUE(config->importNotes().empty());
    EXPECT_EQ(m.updated, 15u);
    EXPECT_EQ(m.inserted, 1u); // b16 without its external id
    EXPECT_EQ(m.removed, 1u);
}

} // namespace
