/*
 * Checks the table layout of a QMX store and the classes that read and write its resource tables,
 * against a real SQLite file made afresh for each test. Schema::Setup has to run before those
 * classes can be used; without it they report themselves invalid. Reading goes through Query and
 * then Next, which moves to a row before its columns are fetched.
 */
#include "QMX/Materials.h"
#include "QMX/Models.h"
#include "QMX/Schema.h"
#include "QMX/Textures.h"

#include "FdoBridge/DatabaseSqlite.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Leaves Setup to the tests, because one of them needs a store without the layout.
class QmxSchema : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = kvo::fromQ(dir.filePath("model.qmx"));
        ASSERT_TRUE(fdo::DatabaseSqlite::CreateStore(file));
        db = fdo::DatabaseSqlite::Open(file, true, false);
        ASSERT_TRUE(db);
    }

    const fdo::CoordSys cs{L"", L"UTM84-32N", L""};
    // Members are destroyed in reverse order: db goes before dir removes the folder with the file
    // in it.
    QTemporaryDir dir;
    std::wstring file;
    std::unique_ptr<fdo::DatabaseSqlite> db;
};

TEST_F(QmxSchema, SetupLaysOutTheFeatureAndResourceTables)
{
    ASSERT_TRUE(qmx::Schema::Setup(db.get(), cs));
    int count = 0;
    const qmx::Schema::FeatureTable* tables = qmx::Schema::FeatureTables(count);
    // The loop below follows whatever count it is given, so a table added or dropped shows up only
    // here.
    ASSERT_EQ(count, 10);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(kvo::W2U(tables[i].name));
        const fdo::TableDef* def = db->Schema()[tables[i].name];
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->ClassType(), tables[i].classType);
        ASSERT_NE(def->Geom(), nullptr);
        EXPECT_EQ(def->Geom()->GetCoordSys().Code(), L"UTM84-32N");
        for (const wchar_t* column : {L"ID", L"NAME", L"EXTERNAL_ID", L"MODEL_URI", L"MODEL_XFORM"}) {
            EXPECT_GE(def->IndexOf(column), 0) << kvo::W2U(column);
        }
    }
    EXPECT_GE(db->Schema()[L"COVERAGES"]->IndexOf(L"PARENT_ID"), 0);
    EXPECT_GE(db->Schema()[L"STRUCTS"]->IndexOf(L"ST_HEIGHT"), 0);
    // The resource tables have no geometry, the TIN storage is named so that it is never
    // offered as a feature table.
    for (const wchar_t* name : {L"TEXTURES", L"MODELS", L"MATERIALS", L"QMX_VERSION"}) {
        ASSERT_NE(db->Schema()[name], nullptr) << kvo::W2U(name);
        EXPECT_EQ(db->Schema()[name]->Geom(), nullptr);
    }
    EXPECT_NE(std::wstring(qmx::Schema::TinStorage()).find(L"__qcvl_"), std::wstring::npos);

    // A second setup keeps the rows and the columns that the file added of its own.
    ASSERT_TRUE(qmx::Schema::StampVersion(db.get()));
    fdo::DatabaseDef extra;
    // A copy of the present definition plus one column, so that the table keeps its own columns
    // when the change is applied.
    fdo::TableDef buildings = *db->Schema()[L"BUILDINGS"];
    buildings.AddColumn(fdo::ColumnDef(L"RoofType", fdo::DataType::Int64));
    extra.Add(buildings);
    ASSERT_TRUE(db->ApplySchema(extra));
    ASSERT_TRUE(qmx::Schema::Setup(db.get(), cs));
    EXPECT_GE(db->Schema()[L"BUILDINGS"]->IndexOf(L"RoofType"), 0);
    qmx::DbObject version(db.get(), qmx::Schema::VersionTable());
    ASSERT_TRUE(version.Query());
    ASSERT_TRUE(version.Next());
    EXPECT_EQ(version.GetText(L"VERSION"), L"2.0");
    // The single row was stamped before the second Setup, which must neither drop nor double it.
    EXPECT_FALSE(version.Next());
}

TEST_F(QmxSchema, ResourceTablesKeepNamesAndBytes)
{
    ASSERT_TRUE(qmx::Schema::Setup(db.get(), cs));
    // The zero and the 0xff inside catch any handling of the bytes as text, which could stop at
    // the zero.
    const std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0, 1, 2, 0xff};
    qmx::Textures textures(db.get());
    ASSERT_GT(textures.Add(L"walls/brick.png", png), 0);
    qmx::Models models(db.get());
    ASSERT_GT(models.Add(L"house.obj", {'v', ' ', '0'}, {}), 0);
    ASSERT_GT(models.Add(L"shed.obj", {'v'}, {'n', 'e', 'w'}), 0);
    qmx::Materials materials(db.get());
    const int64_t red = materials.Add(L"red", L"", L"1,0,0", 0.5);
    ASSERT_GT(red, 0);

    ASSERT_TRUE(textures.Query());
    ASSERT_TRUE(textures.Next());
    EXPECT_EQ(textures.Name(), L"walls/brick.png");
    EXPECT_EQ(textures.Data(), png);

    // The same object is queried again with another filter, and each filter must match exactly one
    // name.
    const fdo::Expression shed = qmx::DbObject::Equals(qmx::Models::_NAME(), fdo::Value(L"shed.obj"));
    ASSERT_TRUE(models.Query(&shed));
    ASSERT_TRUE(models.Next());
    EXPECT_EQ(models.Mtl(), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_FALSE(models.Next());
    const fdo::Expression house = qmx::DbObject::Equals(qmx::Models::_NAME(), fdo::Value(L"house.obj"));
    ASSERT_TRUE(models.Query(&house));
    ASSERT_TRUE(models.Next());
    EXPECT_TRUE(models.Mtl().empty());
    // The empty bytes given to Add are stored as null, which Mtl reads as an empty vector.
    EXPECT_TRUE(models.Get(qmx::Models::_MTL()).IsNull());

    ASSERT_TRUE(materials.Query());
    ASSERT_TRUE(materials.Next());
    EXPECT_EQ(materials.Id(), red);
    EXPECT_EQ(materials.Diffuse(), L"1,0,0");
    EXPECT_EQ(materials.Opacity(), 0.5);
}

// The class does not create its table on demand: Add gives -1 where a successful call gives a
// positive id.
TEST_F(QmxSchema, TablesOfAFileWithoutTheLayoutAreInvalid)
{
    qmx::Textures textures(db.get());
    EXPECT_FALSE(textures.IsValid());
    EXPECT_FALSE(textures.Query());
    EXPECT_EQ(textures.Add(L"a.png", {1}), -1);
    EXPECT_FALSE(qmx::Schema::StampVersion(db.get()));
}

} // namespace
