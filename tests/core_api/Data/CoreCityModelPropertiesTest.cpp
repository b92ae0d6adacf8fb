/*
 * Checks that the properties of a CoreCityModel survive the way into the city row of its database
 * and back, and that each setter reports the column it changed. RecordingManager makes the manager
 * build RecordingModel objects, whose signal override collects column names. The Properties
 * fixture creates one such model and empties the list, so a test sees only its own changes. Some
 * tests edit or remove the city row directly through kvo::City to reach states the setters can't
 * produce.
 */
#include "support/CoreModelFixture.h"

#include "YMR_Data/City.h"
#include "YMR_Data/Database.h"

#include <cmath>
#include <limits>
#include <vector>

using kvo::api::CoreCityModel;
using kvo::api::CoreCityModelPtr;
using ymrtest::ModelFixture;

namespace {

// A host's model that records the property changes it is told of.
class RecordingModel : public CoreCityModel
{
public:
    // Holds copies of the names in the order they were signalled, so it doesn't depend on how long
    // the passed pointers stay valid.
    std::vector<std::wstring> columns;

protected:
    void signalPropertyUpdate(const wchar_t* column) override { columns.push_back(column); }
};

class RecordingManager : public kvo::api::CoreCityModelManager
{
protected:
    // The hook through which the manager obtains its model objects. The cast in the fixture's
    // SetUp relies on it.
    CoreCityModel* createCityModelInstance() const override { return new RecordingModel(); }
};

class Properties : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // This manager is separate from the fixture's own one and starts without folders. Creating
        // a model fails as long as the resource folder is unset.
        recording.setUserDataFolder(users.c_str());
        recording.setResourceDataFolder(resources.c_str());
        kvo::api::NewCityModelConfig config;
        config.name = L"Town";
        config.description = L"first";
        model = recording.newCityModel(config, modelPath().c_str());
        ASSERT_TRUE(model);
        recorder = dynamic_cast<RecordingModel*>(model.get());
        ASSERT_TRUE(recorder);
        // Drops whatever was signalled while the model was being created.
        recorder->columns.clear();
    }

    RecordingManager recording;
    CoreCityModelPtr model;
    // Points into the object that model owns, so it is valid only while model is held.
    RecordingModel* recorder = nullptr;
};

} // namespace

TEST_F(Properties, TextsRoundTripWithNullAndEmpty)
{
    EXPECT_EQ(model->getDescription(), L"first");
    model->setDescription(L"Altstadt \u00e4\u00f6\u00fc");
    EXPECT_EQ(model->getDescription(), L"Altstadt \u00e4\u00f6\u00fc");
    // Null is accepted and reads back as empty text, the same as an empty string does.
    model->setDescription(nullptr);
    EXPECT_EQ(model->getDescription(), L"");
    model->setDescription(L"");
    EXPECT_EQ(model->getDescription(), L"");

    model->setSkyTextureFileName(L"sky/blue.dds");
    EXPECT_EQ(model->getSkyTextureFileName(), L"sky/blue.dds");
    model->setSkyTextureFileName(nullptr);
    EXPECT_EQ(model->getSkyTextureFileName(), L"");

    EXPECT_EQ(model->getDefaultTerrainStyle(), L"");
    model->setDefaultTerrainStyle(L"Grass");
    EXPECT_EQ(model->getDefaultTerrainStyle(), L"Grass");
    model->setDefaultTerrainStyle(nullptr);
    EXPECT_EQ(model->getDefaultTerrainStyle(), L"");
}

TEST_F(Properties, NumbersAndEnumsRoundTrip)
{
    EXPECT_EQ(static_cast<int>(model->getUnitSystem()), 12); // a null length unit reads as 12, no unit
    model->setUnitSystem(kvo::Unit::Foot);
    EXPECT_EQ(model->getUnitSystem(), kvo::Unit::Foot);
    model->setSkyType(kvo::SkyType::Color);
    EXPECT_EQ(model->getSkyType(), kvo::SkyType::Color);
    // Zero, negative and very large sizes come back exactly as given: the setter neither clamps
    // nor rejects them.
    for (double size : {250.0, 0.0, -1.5, 1e12}) {
        model->setMaxTileSize(size);
        EXPECT_EQ(model->getMaxTileSize(), size);
    }
    model->setMaxTileSize(std::numeric_limits<double>::quiet_NaN());
    // NaN compares unequal even to itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(model->getMaxTileSize()));
}

TEST_F(Properties, GenerationTime)
{
    EXPECT_FALSE(model->hasGenerationTime());
    EXPECT_TRUE(model->getGenerationTime().IsEmpty());
    const kvo::DateTime when(std::wstring(L"2026-03-01T12:30:05"));
    // If the text failed to parse, the test would go on with an empty time, which is the value
    // that clears the property.
    ASSERT_FALSE(when.IsEmpty());
    model->setGenerationTime(when);
    EXPECT_TRUE(model->hasGenerationTime());
    EXPECT_EQ(model->getGenerationTime(), when);
    // An empty time removes the stored one, so there is no separate call for clearing it.
    model->setGenerationTime(kvo::DateTime());
    EXPECT_FALSE(model->hasGenerationTime());
}

TEST_F(Properties, UserCoordinateSystem)
{
    const kvo::SRSCoordSysPtr utm = kvo::SRSCoordSys::Create(L"UTM84-32N");
    ASSERT_TRUE(utm);
    model->setUserCS(utm);
    ASSERT_TRUE(model->getUserCS());
    EXPECT_TRUE(model->getUserCS()->IsSame(*utm));
    // Clearing the user's system doesn't make the getter return null: it falls back to the
    // coordinate system of the database.
    model->setUserCS(nullptr);
    EXPECT_TRUE(model->getUserCS()->IsSame(*model->Db()->GetCoordinateSystem()));

    // A stored text that is no usable WKT reads as the database's system too.
    kvo::City city(model->Db());
    // Written straight into the row, because setUserCS takes a coordinate system object and not a
    // text. The getter must see the change, so it can't answer from a value remembered earlier.
    city.setText(kvo::City::_CoordSysWkt(), L"PROJCS[garbage");
    EXPECT_EQ(city.update(nullptr), 1);
    EXPECT_TRUE(model->getUserCS()->IsSame(*model->Db()->GetCoordinateSystem()));
}

TEST_F(Properties, BoundaryAndExtent)
{
    EXPECT_FALSE(model->hasUserBoundary());
    // Without a boundary this extent is empty. Once one is set, both forms of the call return
    // exactly its box.
    EXPECT_TRUE(model->getExtent(false).isEmpty());
    const ymr::BBox2d box = ymr::makeBox2d(8.0, 47.0, 8.1, 47.2);
    model->setBoundary(kvo::GeometryBuffer::FromBBox(box));
    EXPECT_TRUE(model->hasUserBoundary());
    EXPECT_EQ(model->getExtent(false), box);
    EXPECT_EQ(model->getExtent(true), box);
    model->setBoundary(nullptr);
    EXPECT_FALSE(model->hasUserBoundary());
}

TEST_F(Properties, EverySetterSignalsItsColumnOnce)
{
    model->setDescription(L"d");
    // Passing null where nothing was set still counts as a change and is signalled, as with
    // setUserCS below.
    model->setBoundary(nullptr);
    model->setGenerationTime(kvo::DateTime::Now());
    model->setUserCS(nullptr);
    model->setUnitSystem(kvo::Unit::Meter);
    model->setSkyType(kvo::SkyType::Texture);
    model->setSkyTextureFileName(L"t");
    model->setMaxTileSize(100);
    model->setDefaultTerrainStyle(L"s");
    const std::vector<std::wstring> expected = {
        kvo::DatabaseObject::_Description(),
        kvo::City::_Geometry(),
        kvo::City::_GenerateDateTime(),
        kvo::City::_CoordSysWkt(),
        kvo::City::_LengthUnit(),
        kvo::City::_SkyType(),
        kvo::City::_SkyTex(),
        kvo::City::_MaxTileSize(),
        kvo::City::_DefaultTerrainStyle(),
    };
    // Comparing whole lists checks names, order and number together: nine calls must give nine
    // entries, so a setter that signals twice or not at all fails.
    EXPECT_EQ(recorder->columns, expected);
}

TEST_F(Properties, MissingCityRowThrowsAndSettersStayQuiet)
{
    kvo::City city(model->Db());
    ASSERT_TRUE(city.querySequential(nullptr, L"", true) && city.readNext());
    // The id is read while the query still stands on the row, and the query is ended before that
    // row is removed.
    const int64_t id = city.getID();
    city.endQuery();
    ASSERT_EQ(city.remove(id), 1);
    // Written out as try and catch because EXPECT_THROW checks the type of the exception but not
    // its text.
    try {
        model->getSkyType();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not access model item in database.");
    }
    EXPECT_THROW(model->hasUserBoundary(), std::runtime_error);
    EXPECT_THROW(model->getExtent(true), std::runtime_error);
    // With no row to update, the setter neither throws nor signals, so a host isn't told of a
    // change that was never stored.
    model->setDescription(L"nowhere");
    EXPECT_TRUE(recorder->columns.empty());
    EXPECT_EQ(model->getName(), L"Town"); // the name never touches the database
}

TEST_F(Properties, BytesOnDiskCountsDatabaseAndDataFolder)
{
    const int64_t before = model->bytesOnDisk();
    // At least the size of the database file, since the data folder may already hold files that
    // count too.
    EXPECT_GE(before, kvo::File::Size(modelPath()));
    kvo::File::CheckCreateDirectory(model->getCityDataFolder() + L"Resources/x");
    // Placed two levels down, so the sum must descend into subfolders. The exact difference of
    // 1000 also shows that the new folder itself adds nothing.
    ymrtest::writeFile(model->getCityDataFolder() + L"Resources/x/blob.bin", std::string(1000, 'b'));
    EXPECT_EQ(model->bytesOnDisk(), before + 1000);
}
