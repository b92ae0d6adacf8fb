/*
 * Checks how a CoreCityModelManager stores its folders and how it creates, opens, lists, deletes,
 * moves and copies model files. The folder tests build a bare manager, while the model tests work
 * through ModelFixture with its manager, log and folders. A model counts as open as long as a
 * CoreCityModelPtr to it is held, so the tests keep or reset pointers to choose between the open
 * and the closed case. Refusals are checked by return value, often also by log text and by what is
 * left on disk. Clearing the log before a call keeps an older message from satisfying the check.
 */
#include "support/CoreModelFixture.h"

#include "YMR_Data/Database.h"

#include <unistd.h>

#include <vector>

using kvo::api::CoreCityModelManager;
using kvo::api::CoreCityModelPtr;
using ymrtest::ModelFixture;

TEST(CoreCityModelManagerFolders, FreshManagerHasPlaceholders)
{
    CoreCityModelManager manager;
    // An unset folder reads as a marker text, not as an empty string, and that marker can turn up
    // inside later error messages.
    EXPECT_EQ(manager.getUserDataFolder(), L"<undefined user data folder>");
    EXPECT_EQ(manager.getResourceDataFolder(), L"<undefined resource data folder>");
    EXPECT_EQ(manager.getAssetsDataFolder(), L"<undefined assets data folder>");
}

TEST(CoreCityModelManagerFolders, SlashRuleAndErrors)
{
    QTemporaryDir tmp;
    const std::wstring dir = tmp.path().toStdWString();
    ymrtest::LogCapture log;
    struct Case
    {
        const wchar_t* name;
        std::wstring in;
        // The value the getter must return even when the setter reports failure: a path to a
        // folder that does not exist still replaces the old one, with the slash added.
        std::wstring stored;
        bool ok;
        // Null for the cases that succeed, where the log is not looked at.
        const char* error;
    } cases[] = {
        {L"no slash", dir, dir + L"/", true, nullptr},
        {L"slash kept", dir + L"/", dir + L"/", true, nullptr},
        {L"backslash is no separator", L"C:\\data\\", L"C:\\data\\/", false,
         "user data folder does not exists: C:\\data\\/"},
        {L"missing", L"/no/such/folder", L"/no/such/folder/", false,
         "user data folder does not exists: /no/such/folder/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.name));
        // A new manager for each case, so the stored path can only come from this case's call.
        CoreCityModelManager manager;
        log.clear();
        EXPECT_EQ(manager.setUserDataFolder(c.in.c_str()), c.ok);
        EXPECT_EQ(manager.getUserDataFolder(), c.stored);
        if (c.error) {
            EXPECT_TRUE(log.contains(40000, c.error));
        }
    }

    CoreCityModelManager manager;
    manager.setUserDataFolder(dir.c_str());
    // Unlike a missing folder, an empty or null path is refused before anything is stored, so the
    // folder set just above must still be there at the end.
    EXPECT_FALSE(manager.setUserDataFolder(L""));
    EXPECT_FALSE(manager.setUserDataFolder(nullptr));
    EXPECT_TRUE(log.contains(40000, "no empty user data folder allowed"));
    EXPECT_EQ(manager.getUserDataFolder(), dir + L"/");
}

TEST(CoreCityModelManagerFolders, ResourceFolderNeedsAssets)
{
    QTemporaryDir tmp;
    const std::wstring dir = tmp.path().toStdWString();
    ymrtest::LogCapture log;
    CoreCityModelManager manager;
    // The folder itself exists, but the call also derives the assets folder from it and fails
    // because that one is missing. Both paths are stored all the same.
    EXPECT_FALSE(manager.setResourceDataFolder(dir.c_str()));
    EXPECT_EQ(manager.getResourceDataFolder(), dir + L"/");
    EXPECT_EQ(manager.getAssetsDataFolder(), dir + L"/assets/");
    EXPECT_TRUE(log.contains(40000, "assets data folder does not exists: " + kvo::W2U(dir) + "/assets/"));
    // Creating the subfolder is the only change, so the same call now succeeding shows that the
    // assets folder decided the result.
    kvo::File::CheckCreateDirectory(dir + L"/assets");
    EXPECT_TRUE(manager.setResourceDataFolder(dir.c_str()));
    EXPECT_FALSE(manager.setResourceDataFolder(L""));
    EXPECT_TRUE(log.contains(40000, "no empty resource data folder allowed"));
}

TEST_F(ModelFixture, SamePathGivesSameModelWhileHeld)
{
    CoreCityModelPtr created = createModel();
    ASSERT_TRUE(created);
    const std::wstring path = modelPath();
    // Opening a path that is already open hands back the same object, not a second model on the
    // same database.
    CoreCityModelPtr again = manager.openCityModel(path.c_str(), nullptr);
    EXPECT_EQ(again.get(), created.get());
    EXPECT_TRUE(manager.isOpenCityModel(path.c_str()));

    // Kept only as an address and not dereferenced after the resets. The reopened model isn't
    // compared with it, since the allocator may reuse the same address for a new object.
    kvo::api::CoreCityModel* old = created.get();
    created.reset();
    // Both pointers share one model, so it closes only when the second one is released too.
    again.reset();
    EXPECT_FALSE(manager.isOpenCityModel(path.c_str()));
    CoreCityModelPtr reopened = manager.openCityModel(path.c_str(), nullptr);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->getCityUri(), path);
    (void)old;

    // Other spellings of the file and a link to it lead to the open model.
    ASSERT_EQ(symlink(kvo::W2U(path).c_str(), kvo::W2U(root + L"link.sqlite").c_str()), 0);
    // The manager has to match the file itself and not the text of the path. With a plain string
    // comparison, each of these four spellings would look like a closed model, and the delete or
    // move below could pull the files from under the open one.
    for (const std::wstring& other : {users + L"./Town.sqlite", root + L"users//Town.sqlite",
                                      users + L"../users/Town.sqlite", root + L"link.sqlite"}) {
        SCOPED_TRACE(kvo::W2U(other));
        EXPECT_EQ(manager.openCityModel(other.c_str(), nullptr).get(), reopened.get());
        EXPECT_TRUE(manager.isOpenCityModel(other.c_str()));
        log.clear();
        EXPECT_FALSE(manager.deleteCityModel(other.c_str()));
        EXPECT_TRUE(log.contains(40000, "cannot delete an open model: "));
        EXPECT_FALSE(manager.newCityModel({}, other.c_str()));
        EXPECT_FALSE(manager.moveCityModel(other.c_str(), (users + L"Moved.sqlite").c_str()));
        EXPECT_TRUE(log.contains(40000, "cannot move an open model: "));
    }
    // Four spellings have each tried a delete, a create and a move by now, and the database and
    // its data folder must both have survived.
    EXPECT_TRUE(kvo::File::IsFile(path));
    EXPECT_TRUE(kvo::File::IsDir(users + L"Town.files"));
    EXPECT_FALSE(manager.isOpenCityModel((users + L"Other.sqlite").c_str()));
    std::vector<CoreCityModelPtr> all;
    kvo::EnumerateIntoPushBackContainer<std::vector<CoreCityModelPtr>> into(all);
    manager.getOpenCityModels(into);
    // Opening the model under other names must not have registered it again, so the list holds one
    // entry and not five.
    EXPECT_EQ(all.size(), 1u);
}

TEST_F(ModelFixture, NewModelRefusesOpenPathAndExistingFile)
{
    CoreCityModelPtr model = createModel();
    ASSERT_TRUE(model);
    // Refused while the model is open. After the reset below the path is free in the manager, but
    // the file on disk still blocks a new model, and that is the message checked.
    EXPECT_FALSE(createModel());
    model.reset();
    log.clear();
    EXPECT_FALSE(createModel());
    EXPECT_TRUE(log.contains(40000, "Model database already exists at the given location: "));
    EXPECT_FALSE(manager.openCityModel(nullptr, nullptr));
    EXPECT_FALSE(manager.newCityModel({}, nullptr));
    EXPECT_FALSE(manager.isOpenCityModel(nullptr));
}

TEST_F(ModelFixture, OpenModelsInPathOrderAndEarlyStop)
{
    // Created out of alphabetical order on purpose: Beta, Alpha, Gamma. A list in creation order
    // would start with Beta and fail the checks below.
    CoreCityModelPtr b = createModel(L"Beta");
    CoreCityModelPtr a = createModel(L"Alpha");
    CoreCityModelPtr c = createModel(L"Gamma");
    ASSERT_TRUE(a && b && c);
    // A closed model must drop out of the list, which leaves Alpha and Beta.
    c.reset();

    std::vector<CoreCityModelPtr> all;
    kvo::EnumerateIntoPushBackContainer<std::vector<CoreCityModelPtr>> into(all);
    manager.getOpenCityModels(into);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].get(), a.get());
    EXPECT_EQ(all[1].get(), b.get());

    std::vector<CoreCityModelPtr> got;
    auto first = kvo::enumerateWith<CoreCityModelPtr>([&got](CoreCityModelPtr m) {
        got.push_back(m);
        // Returning false ends the enumeration, so only Alpha arrives although Beta is open as
        // well.
        return false;
    });
    manager.getOpenCityModels(first);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].get(), a.get());
}

TEST_F(ModelFixture, DeleteRemovesOnlyTheModel)
{
    CoreCityModelPtr model = createModel();
    ASSERT_TRUE(model);
    const std::wstring path = modelPath();
    const std::wstring files = users + L"Town.files";
    // Shares the base name with the model, so a delete that removed everything called Town.* would
    // be caught.
    ymrtest::writeFile(users + L"Town.txt", "neighbour");
    EXPECT_FALSE(manager.deleteCityModel(path.c_str()));
    EXPECT_TRUE(log.contains(40000, "cannot delete an open model: " + kvo::W2U(path)));
    // This was the only pointer to the model, so from here on the delete is allowed.
    model.reset();

    EXPECT_TRUE(manager.deleteCityModel(path.c_str()));
    EXPECT_FALSE(kvo::File::Exists(path));
    EXPECT_FALSE(kvo::File::Exists(files));
    // SQLite's companion files for the write-ahead log, its shared memory and the rollback
    // journal. A leftover one could be taken for part of a new database of the same name.
    for (const wchar_t* suffix : {L"-wal", L"-shm", L"-journal"}) {
        EXPECT_FALSE(kvo::File::Exists(path + suffix)) << "nothing of the database stays beside it";
    }
    EXPECT_TRUE(kvo::File::IsFile(users + L"Town.txt"));
    // The file is gone now, and deleting a path without a model reports failure.
    EXPECT_FALSE(manager.deleteCityModel(path.c_str()));
    EXPECT_FALSE(manager.deleteCityModel(nullptr));
}

TEST_F(ModelFixture, DeleteRefusesFilesThatAreNoModel)
{
    // A text file with a ".files" folder beside it: neither may go.
    const std::wstring notes = users + L"notes.txt";
    ymrtest::writeFile(notes, "keep me");
    kvo::File::CheckCreateDirectory(users + L"notes.files");
    ymrtest::writeFile(users + L"notes.files/inner", "keep me too");
    // The refusal must come before anything is removed, which is why the folder's content is
    // checked along with the file.
    EXPECT_FALSE(manager.deleteCityModel(notes.c_str()));
    EXPECT_TRUE(kvo::File::IsFile(notes));
    EXPECT_TRUE(kvo::File::IsFile(users + L"notes.files/inner"));
}

TEST_F(ModelFixture, MoveAndCopyRefuseAndTouchNothing)
{
    CoreCityModelPtr open = createModel(L"Open");
    CoreCityModelPtr closed = createModel(L"Closed");
    ASSERT_TRUE(open && closed);
    closed.reset();
    // Open has a held model, Closed exists only on disk, and New is never created.
    const std::wstring o = modelPath(L"Open"), c = modelPath(L"Closed"), n = modelPath(L"New");
    struct Case
    {
        bool move;
        std::wstring from, to;
        // Null marks the rows where the call returns false without logging anything, here a closed
        // source with a free target.
        const char* error;
    } cases[] = {
        {true, o, n, "cannot move an open model: "},
        {true, c, o, "cannot move to an open model: "},
        {false, o, n, "cannot copy an open model: "},
        {false, c, o, "cannot copy into an open model: "},
        {true, c, n, nullptr},
        {false, c, n, nullptr},
    };
    for (const auto& cs : cases) {
        log.clear();
        const bool result = cs.move ? manager.moveCityModel(cs.from.c_str(), cs.to.c_str())
                                    : manager.copyCityModel(cs.from.c_str(), cs.to.c_str());
        EXPECT_FALSE(result);
        if (cs.error) {
            EXPECT_TRUE(log.contains(40000, cs.error)) << cs.error;
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }
    // The source was used by both a move and a copy, and the target by four calls, yet neither has
    // changed on disk.
    EXPECT_TRUE(kvo::File::IsFile(c));
    EXPECT_FALSE(kvo::File::Exists(n));
    EXPECT_FALSE(manager.moveCityModel(nullptr, n.c_str()));
}

TEST(CoreCityModelManagerFolders, ModelsOpenedBeforeFoldersAreSetFail)
{
    QTemporaryDir tmp;
    CoreCityModelManager manager;
    kvo::api::NewCityModelConfig config;
    config.name = L"Town";
    const std::wstring path = tmp.path().toStdWString() + L"/Town.sqlite";
    ymrtest::LogCapture log;
    EXPECT_FALSE(manager.newCityModel(config, path.c_str()));
    // The marker text of the unset resource folder shows up in the message. The check runs before
    // the database is created, so no file is left at the path.
    EXPECT_TRUE(log.contains(40000, "resource data folder is not valid: <undefined resource data folder>"));
    EXPECT_FALSE(kvo::File::Exists(path));
}
