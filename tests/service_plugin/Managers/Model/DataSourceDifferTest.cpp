// The data-source differ over a real branch diff: which data-source GUIDs it collects.
#include "support/ModelCopy.h"

#include "service_plugin/Managers/Model/DataSourceDiffer.h"

#include <QDir>
#include <QTemporaryDir>

using ymrtest::ModelCopy;

namespace {

std::string dataSource(const std::string& guid, const std::string& target)
{
    return "INSERT INTO DataSource(GUID, Name, TargetClassName) VALUES ('" + guid + "', 'src', '" + target +
           "');";
}

} // namespace

TEST(DataSourceDifferTest, CollectsTheTerrainSourcesThatChangedOnTheOtherBranch)
{
    QTemporaryDir dir;
    ModelCopy model(dir.path());
    ASSERT_TRUE(model.Create());
    ASSERT_TRUE(ymrtest::execSql(model.path, dataSource("kept", "TerrainTextures") +
                                                 dataSource("gone", "TerrainSurfaces") +
                                                 dataSource("same", "TerrainTextures")));
    model.AddBuildings(3, "House");
    ASSERT_TRUE(model.Repo().Commit(L"Base"));

    kvo::DbVersions& repo = model.Repo();
    ASSERT_TRUE(repo.CreateBranch(L"P1", true));
    // Changes on P1: a new texture source, a building import, a removed surface source, a changed
    // texture source, and rows of other tables after the data sources.
    ASSERT_TRUE(ymrtest::execSql(model.path,
                                 dataSource("new-tex", "TerrainTextures") + dataSource("bld", "Buildings") +
                                     "DELETE FROM DataSource WHERE GUID = 'gone';"
                                     "UPDATE DataSource SET Name = 'renamed' WHERE GUID = 'kept';"));
    model.AddBuildings(2, "More");
    ASSERT_TRUE(repo.Commit(L"P1 work"));

    const QStringList classes{"TerrainTextures", "TerrainSurfaces"};
    kvo::DataSourceDiffer differ(model.path.c_str(), classes);
    ASSERT_EQ(repo.DiffBranches(L"P1", L"master", L"", &differ), 0) << repo.LastError().toStdString();
    QStringList guids = differ.GetGuids();
    // A changed row comes twice (its old and its new line); the caller removes the repeats.
    EXPECT_EQ(guids.count("kept"), 2);
    guids.removeDuplicates();
    guids.sort();
    EXPECT_EQ(guids, (QStringList{"gone", "kept", "new-tex"}));

    // A diff that touches no data source collects nothing.
    ASSERT_TRUE(repo.CreateBranch(L"P2", true));
    model.AddBuildings(1, "Only buildings");
    ASSERT_TRUE(repo.Commit(L"P2 work"));
    kvo::DataSourceDiffer none(model.path.c_str(), classes);
    ASSERT_EQ(repo.DiffBranches(L"P1", L"P2", L"", &none), 0);
    EXPECT_TRUE(none.GetGuids().isEmpty());
}
