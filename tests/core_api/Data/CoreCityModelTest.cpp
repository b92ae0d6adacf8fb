/*
 * Drives the city model manager through creating and opening model databases on disk, then checks
 * the returned model, the log and what remains in the folders. ModelFixture supplies the manager,
 * the log and the users and resources folders. A database such as Town.sqlite has its data in a
 * sibling folder, Town.files, so the failure tests look at both paths. A failed create has to
 * remove what it made itself and leave older content alone. The open tests first create a model
 * where they need one, then damage it or open it twice.
 */
#include "support/CoreModelFixture.h"

#include "YMR_Data/City.h"
#include "YMR_Data/Database.h"

#include <sys/stat.h>

using kvo::api::CoreCityModel;
using kvo::api::CoreCityModelPtr;
using kvo::api::NewCityModelConfig;
using ymrtest::ModelFixture;

TEST(CoreCityModelName, ValidationTable)
{
    // Both overloads are run on each row: one returns the offending characters, the other passes a
    // readable message to a callback. The characters come back in a fixed order and without
    // repeats: "c:b/a" gives "/:" although the colon comes first, and "a/b:c/" lists its slash
    // once.
    struct Case
    {
        const wchar_t* name;
        bool ok;
        const wchar_t* invalid;
        const wchar_t* message;
    } cases[] = {
        {L"Main Street", true, L"", L""},
        {L"   ", false, L"", L"model name is empty"},
        {nullptr, false, L"", L"model name is empty"},
        {L"a/b:c/", false, L"/:", L"model name contains one or more invalid characters: /:"},
        {L"c:b/a", false, L"/:", L"model name contains one or more invalid characters: /:"},
        {L"|?*<>\"\\", false, L"\"\\*?<>|", L"model name contains one or more invalid characters: \"\\*?<>|"},
        {L"Stra\u00dfe 1", true, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? kvo::W2U(c.name) : "null");
        // Declared inside the loop so that it starts empty: for a valid name the expected result
        // is an empty string, which a value from the row before would spoil.
        std::wstring invalid;
        EXPECT_EQ(CoreCityModel::ValidateCityName(c.name, invalid), c.ok);
        EXPECT_EQ(invalid, c.invalid);
        std::wstring message;
        kvo::StoreIntoStdWString store(message);
        EXPECT_EQ(CoreCityModel::ValidateCityName(c.name, store), c.ok);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(ModelFixture, CreateMakesFoldersStylesAndCityRow)
{
    NewCityModelConfig config;
    // Set explicitly, so the check that the stored description is empty doesn't depend on the
    // default in the config.
    config.description = L"";
    CoreCityModelPtr model = createModel(L"Town", config);
    ASSERT_TRUE(model);
    const std::wstring data = users + L"Town.files/";
    EXPECT_EQ(model->getCityUri(), modelPath());
    EXPECT_EQ(model->getCityDataFolder(), data);
    EXPECT_EQ(model->getStylesDataFolder(), data + L"styles/");
    EXPECT_EQ(model->getSkiesDataFolder(), data + L"styles/Library/Skies/");
    EXPECT_TRUE(kvo::File::IsDir(model->getSkiesDataFolder()));
    EXPECT_TRUE(kvo::File::IsFile(data + L"styles/Library/Roads/asphalt.style"));
    EXPECT_EQ(model->getResourceDataFolder(), resources);
    EXPECT_EQ(model->getAssetsDataFolder(), resources + L"assets/");
    EXPECT_NE(model->getUnverDataFolder(), L"");
    EXPECT_EQ(model->getName(), L"Town");
    EXPECT_NE(model->tcStorage(), nullptr);

    // The City row as create writes it.
    EXPECT_EQ(model->getDescription(), L"");
    EXPECT_EQ(model->getSkyType(), kvo::SkyType::Texture);
    EXPECT_EQ(model->getSkyTextureFileName(), L":/Resources/DefaultSky.dds");
    EXPECT_FALSE(model->hasUserBoundary()); // the default box is empty: a null geometry
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_TRUE(model->getUserCS());
    EXPECT_EQ(model->getUserCS()->GetCode(), L"LL84");
    EXPECT_EQ(model->Db()->GetCoordinateSystem()->GetCode(), L"LL84");
}

TEST_F(ModelFixture, CreateWritesBoundaryOfZeroWidth)
{
    NewCityModelConfig config;
    // Minimum and maximum x are both 8.5, so the box has no area but is not empty. It must be
    // stored as a boundary, unlike the default box, which ends up as a null geometry.
    config.boundary = ymr::makeBox2d(8.5, 47.0, 8.5, 47.5);
    CoreCityModelPtr model = createModel(L"Line", config);
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->hasUserBoundary());
    const ymr::BBox2d box = model->getExtent(false);
    EXPECT_DOUBLE_EQ(box.min[0], 8.5);
    EXPECT_DOUBLE_EQ(box.max[0], 8.5);
    EXPECT_DOUBLE_EQ(box.min[1], 47.0);
    EXPECT_DOUBLE_EQ(box.max[1], 47.5);
    EXPECT_EQ(model->getExtent(true), box);
}

TEST_F(ModelFixture, CreateFailuresLeaveNothingBehind)
{
    // File and name are separate because the name under test may hold a slash, while the path must
    // be usable in each row. The first two rows fail on the name; the third has a valid name and
    // fails on its coordinate system.
    struct Case
    {
        const wchar_t* file;
        const wchar_t* name;
        const wchar_t* modelCS;
        const char* error;
    } cases[] = {
        {L"Bad", L"a/b", L"LL84",
         "invalid model name: a/b: model name contains one or more invalid characters: /"},
        {L"Empty", L"  ", L"LL84", "invalid model name:   : model name is empty"},
        {L"NoCS", L"NoCS", L"NOT-A-SYSTEM", "initialization of model coord system failed: NOT-A-SYSTEM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.file));
        // Without this, a message logged for an earlier row could satisfy the check for this one.
        log.clear();
        NewCityModelConfig config;
        config.name = c.name;
        config.modelCSCode = c.modelCS;
        const std::wstring path = modelPath(c.file);
        EXPECT_FALSE(manager.newCityModel(config, path.c_str()));
        EXPECT_TRUE(log.contains(40000, c.error));
        EXPECT_FALSE(kvo::File::Exists(path));
        EXPECT_FALSE(kvo::File::Exists(users + c.file + L".files"));
    }
}

TEST_F(ModelFixture, CreateWithoutStylesRemovesWhatItMade)
{
    // Takes away the source of the style copy, so the create fails after it has begun to make
    // files and folders.
    kvo::File::DeleteFolder(resources + L"styles", true);
    EXPECT_FALSE(createModel());
    EXPECT_TRUE(log.contains(40000, "styles could not be copied to the new model styles folder: "));
    EXPECT_FALSE(kvo::File::Exists(modelPath()));
    EXPECT_FALSE(kvo::File::Exists(users + L"Town.files"));

    // A ".files" folder left over from before keeps what it held; only what the create made goes.
    kvo::File::CheckCreateDirectory(users + L"Town.files/keep");
    ymrtest::writeFile(users + L"Town.files/keep/precious.txt", "mine");
    ymrtest::writeFile(users + L"Town.files/.hidden", "mine too");
    // Aims at the same Town path as the first attempt, but now Town.files already exists with
    // content of its own. The cleanup therefore can't simply delete the whole folder.
    EXPECT_FALSE(createModel());
    EXPECT_FALSE(kvo::File::Exists(modelPath()));
    EXPECT_TRUE(kvo::File::IsFile(users + L"Town.files/keep/precious.txt"));
    EXPECT_TRUE(kvo::File::IsFile(users + L"Town.files/.hidden"));
    EXPECT_FALSE(kvo::File::Exists(users + L"Town.files/Unversioned"));
    EXPECT_FALSE(kvo::File::Exists(users + L"Town.files/styles"));

    // The path is free again for the next attempt.
    kvo::File::CheckCreateDirectory(resources + L"styles");
    EXPECT_TRUE(createModel());
}

TEST_F(ModelFixture, CreateWhereNothingCanBeWrittenFailsCleanly)
{
    ymrtest::writeFile(users + L"plainfile", "x");
    const std::wstring locked = users + L"locked/";
    // The folder has to exist before its mode is set. 0500 lets the owner list and enter it but
    // not add entries; the write permission is given back after the loop.
    kvo::File::CheckCreateDirectory(locked);
    ::chmod(kvo::W2U(locked).c_str(), 0500);
    struct Case
    {
        const char* name;
        // Holds its own string because the paths are put together at run time from the users
        // folder; the other tables can point at literals.
        std::wstring path;
        bool needsNonRoot;
    } cases[] = {
        {"missing folder", users + L"no/such/folder/Town.sqlite", false},
        {"folder is a file", users + L"plainfile/Town.sqlite", false},
        {"read-only folder", locked + L"Town.sqlite", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::getuid() == 0) {
            continue; // root writes into read-only folders
        }
        log.clear();
        NewCityModelConfig config;
        config.name = L"Town";
        EXPECT_FALSE(manager.newCityModel(config, c.path.c_str()));
        EXPECT_TRUE(log.contains(40000, "Unable to create DB: "));
        EXPECT_FALSE(kvo::File::Exists(c.path));
        // The data folder is checked as well as the database: for locked/Town.sqlite that is
        // locked/Town.files.
        EXPECT_FALSE(kvo::File::Exists(kvo::File::ReplaceExtensionName(c.path, L".files")));
    }
    ::chmod(kvo::W2U(locked).c_str(), 0700);
}

TEST_F(ModelFixture, CreateGoesOnPastMissingTemplateAndUnknownUserSystem)
{
    // None of these three settings stops the create. An unknown user system is only logged,
    // whereas an unknown model system makes the create fail, as the NoCS row above shows; an empty
    // model code is accepted.
    NewCityModelConfig config;
    config.schemaTemplateFile = root + L"no-such-template.json";
    config.userCSCode = L"NOT-A-SYSTEM";
    config.modelCSCode = L"";
    CoreCityModelPtr model = createModel(L"Town", config);
    ASSERT_TRUE(model);
    EXPECT_TRUE(
        log.contains(30000, "Schema template file not found: " + kvo::W2U(config.schemaTemplateFile)));
    EXPECT_TRUE(log.contains(20000, "initialization of UCS coord system failed: NOT-A-SYSTEM"));
    // No user system stored: the database's own (LL84 for an empty code) stands in.
    EXPECT_EQ(model->getUserCS()->GetCode(), L"LL84");
}

TEST_F(ModelFixture, OpenRefusesMissingCorruptAndRowlessDatabases)
{
    const std::wstring missing = users + L"missing.sqlite";
    EXPECT_FALSE(manager.openCityModel(missing.c_str(), nullptr));

    const std::wstring corrupt = users + L"corrupt.sqlite";
    // 4096 bytes of the letter Z, so the file exists and has a plausible size but lacks the SQLite
    // header.
    ymrtest::writeFile(corrupt, std::string(4096, '\x5a'));
    EXPECT_FALSE(manager.openCityModel(corrupt.c_str(), nullptr));
    // A refused open must leave the file where it is, in contrast to a failed create, which
    // removes its database.
    EXPECT_TRUE(kvo::File::IsFile(corrupt));

    // A model database whose City row is gone does not open.
    {
        // The inner scope ends the use of this model and of the City object before the manager is
        // asked to open the same path again.
        CoreCityModelPtr model = createModel();
        ASSERT_TRUE(model);
        kvo::City city(model->Db());
        ASSERT_TRUE(city.querySequential(nullptr, L"", true) && city.readNext());
        // The id has to be read while the query stands on the row, and the query is ended before
        // that row is removed.
        const int64_t id = city.getID();
        city.endQuery();
        EXPECT_EQ(city.remove(id), 1);
        // With the row gone, the getter has to throw instead of returning an empty description,
        // which would look like a valid value.
        EXPECT_THROW(model->getDescription(), std::runtime_error);
    }
    EXPECT_FALSE(manager.openCityModel(modelPath().c_str(), nullptr));
}

TEST_F(ModelFixture, OpenChecksFoldersInOrder)
{
    ASSERT_TRUE(createModel());
    // Only the styles folder is removed; the database and the rest of Town.files stay, so the
    // error must name that folder.
    kvo::File::DeleteFolder(users + L"Town.files/styles", true);
    EXPECT_FALSE(manager.openCityModel(modelPath().c_str(), nullptr));
    EXPECT_TRUE(
        log.contains(40000, "styles data folder is not valid: " + kvo::W2U(users) + "Town.files/styles/"));
}

TEST_F(ModelFixture, EachOpenHasItsOwnPrivateTempFolder)
{
    ASSERT_TRUE(createModel());
    // A second manager opens the same database while the first still has it open. It needs its own
    // resource folder setting before the open.
    kvo::api::CoreCityModelManager other;
    other.setResourceDataFolder(resources.c_str());
    CoreCityModelPtr a = manager.openCityModel(modelPath().c_str(), nullptr);
    CoreCityModelPtr b = other.openCityModel(modelPath().c_str(), nullptr);
    ASSERT_TRUE(a && b);
    ASSERT_NE(a->getTempDataFolder(), b->getTempDataFolder());
    EXPECT_TRUE(kvo::File::IsDir(a->getTempDataFolder()));
    EXPECT_TRUE(kvo::File::IsDir(b->getTempDataFolder()));
    EXPECT_TRUE(kvo::StringUtils::StartsWith(a->getTempDataFolder(), kvo::File::TempPath()));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(kvo::W2U(kvo::File::TempPath()).c_str(), &st), 0);
    // The mask 077 covers the permission bits of group and others: a mode of 0700 gives 0, while
    // 0755 would give 055. It is the common parent of the temp folders that is tested here.
    EXPECT_EQ(st.st_mode & 077, 0u);

    // Both paths are copied first, since the folder of a can't be asked for once the pointer is
    // reset. Releasing a must delete its folder and leave that of b.
    const std::wstring aTemp = a->getTempDataFolder();
    const std::wstring bTemp = b->getTempDataFolder();
    a.reset();
    EXPECT_FALSE(kvo::File::Exists(aTemp));
    EXPECT_TRUE(kvo::File::IsDir(bTemp));
}
