// Objects packed by the model repository itself, checked by git: a pack of many objects (several
// threads, sizes whose header takes one to three bytes, a duplicate, trees stored uncompressed)
// that git verifies and reads back under the names git gives them, a pack flushed on a thread of
// its own while the caller goes on, a first commit of a model whose tree git finds sound, and later
// commits that edit the trees of the last one.
#include "support/ModelCopy.h"

#include "YMR_Git/PackWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <sched.h>

#include <functional>
#include <string>
#include <vector>

namespace {

QString gitWithInput(const QString& dir, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start("git", QStringList{"-C", dir} + args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(PackWriterTest, GitVerifiesThePackAndReadsEveryObjectUnderItsOwnName)
{
    QTemporaryDir dir;
    ymrtest::runGit(dir.path(), {"init", "-q"});
    std::vector<std::string> contents;
    contents.push_back(std::string());
    contents.push_back(std::string(15, 'a'));
    contents.push_back(std::string(16, 'b'));
    contents.push_back(std::string(70000, 'c') + std::string(3000, '\n'));
    for (int i = 0; i < 1500; ++i) {
        contents.push_back("{\"Name\":\"Building " + std::to_string(i) + "\"}\n");
    }
    contents.push_back(contents[7]);
    std::vector<const std::string*> pointers;
    for (const std::string& c : contents) {
        pointers.push_back(&c);
    }
    kvo::PackWriter pack;
    std::vector<std::string> ids;
    pack.Add(kvo::PackWriter::Type::Blob, pointers, ids);
    ASSERT_EQ(ids.size(), contents.size());
    EXPECT_EQ(ids.back(), ids[7]);
    EXPECT_EQ(pack.Count(), contents.size() - 1);
    ASSERT_GE(ids.size(), 108u);
    const std::string emptyTree =
        QByteArray::fromHex("4b825dc642cb6eb9a060e54bf8d69288fbee4904").toStdString();
    const std::string tree =
        pack.Add(kvo::PackWriter::Type::Tree,
                 std::string("100644 a\0", 9) + ids[1] + std::string("40000 b\0", 8) + emptyTree);
    // Trees go in uncompressed: the empty one, and one past the 64 KB of a stored block.
    EXPECT_EQ(pack.Add(kvo::PackWriter::Type::Tree, std::string()), emptyTree);
    std::string bigTree;
    for (int i = 0; i < 4000; ++i) {
        bigTree += "100644 f" + std::to_string(10000 + i) + '\0' + ids[8 + i % 100];
    }
    ASSERT_GT(bigTree.size(), 2 * 65535u);
    const std::string big = pack.Add(kvo::PackWriter::Type::Tree, bigTree);
    QString error;
    ASSERT_TRUE(pack.Write(dir.filePath(".git/objects/pack"), error)) << error.toStdString();
    // Written again: the pack that is there serves.
    ASSERT_TRUE(pack.Write(dir.filePath(".git/objects/pack"), error)) << error.toStdString();
    const QStringList packs = QDir(dir.filePath(".git/objects/pack")).entryList({"*.idx"});
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(QDir(dir.filePath(".git/objects/pack")).entryList(QDir::Files).size(), 2);
    ymrtest::runGit(dir.path(), {"verify-pack", ".git/objects/pack/" + packs[0]});

    // git's names for the contents, and the objects it reads under them.
    QByteArray batch;
    for (size_t i = 0; i < contents.size(); ++i) {
        const QString path = dir.filePath("c" + QString::number(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents[i].data(), static_cast<qint64>(contents[i].size()));
        batch += path.toUtf8() + '\n';
    }
    const QStringList names = gitWithInput(dir.path(), {"hash-object", "--stdin-paths"}, batch).split('\n');
    ASSERT_EQ(names.size(), static_cast<int>(contents.size()));
    QByteArray wanted;
    for (size_t i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(names[static_cast<int>(i)].toStdString(), kvo::PackWriter::Hex(ids[i])) << i;
        wanted += names[static_cast<int>(i)].toUtf8() + '\n';
    }
    const QStringList found =
        gitWithInput(dir.path(), {"cat-file", "--batch-check=%(objecttype) %(objectsize)"}, wanted)
            .split('\n');
    ASSERT_EQ(found.size(), static_cast<int>(contents.size()));
    for (size_t i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(found[static_cast<int>(i)].toStdString(), "blob " + std::to_string(contents[i].size()))
            << i;
    }
    EXPECT_EQ(
        ymrtest::runGit(dir.path(), {"cat-file", "-p", QString::fromStdString(kvo::PackWriter::Hex(ids[3]))})
            .size(),
        70000);
    EXPECT_EQ(ymrtest::runGit(dir.path(), {"ls-tree", QString::fromStdString(kvo::PackWriter::Hex(tree))}),
              QString("100644 blob %1\ta\n040000 tree 4b825dc642cb6eb9a060e54bf8d69288fbee4904\tb")
                  .arg(QString::fromStdString(kvo::PackWriter::Hex(ids[1]))));
    const QStringList bigEntries =
        ymrtest::runGit(dir.path(), {"ls-tree", QString::fromStdString(kvo::PackWriter::Hex(big))})
            .split('\n');
    ASSERT_EQ(bigEntries.size(), 4000);
    EXPECT_EQ(bigEntries[3999], QString("100644 blob %1\tf13999")
                                    .arg(QString::fromStdString(kvo::PackWriter::Hex(ids[8 + 3999 % 100]))));
    EXPECT_EQ(
        ymrtest::runGit(dir.path(), {"cat-file", "-s", QString::fromStdString(kvo::PackWriter::Hex(big))}),
        QString::number(bigTree.size()));
}

// A pack written in two steps: Start writes the files and leaves their flush and renaming to a
// thread, Finish waits for it. The entries can be taken in between; the pack is whole and in place
// after Finish, and a writer dropped between the two leaves a whole pack or nothing, never a
// temporary file.
TEST(PackWriterTest, APackStartedIsWholeAndInPlaceAtItsFinish)
{
    QTemporaryDir dir;
    ymrtest::runGit(dir.path(), {"init", "-q"});
    const QString folder = dir.filePath(".git/objects/pack");
    QDir packs(folder);
    const auto fill = [](kvo::PackWriter& pack, const std::string& tag) {
        std::vector<std::string> rows;
        for (int i = 0; i < 300; ++i) {
            rows.push_back(tag + " row " + std::to_string(i) + "\n");
        }
        std::vector<const std::string*> pointers;
        for (const std::string& r : rows) {
            pointers.push_back(&r);
        }
        std::vector<std::string> ids;
        pack.Add(kvo::PackWriter::Type::Blob, pointers, ids);
        return pack.Add(kvo::PackWriter::Type::Tree, std::string("100644 r\0", 9) + ids[0]);
    };
    QString error;
    kvo::PackWriter unstarted;
    EXPECT_FALSE(unstarted.Finish(error));
    EXPECT_FALSE(error.isEmpty());

    kvo::PackWriter whole;
    const std::string tree = fill(whole, "first");
    std::vector<std::string> written;
    const std::string expected = [&] {
        kvo::PackWriter same;
        fill(same, "first");
        return same.Entries(written);
    }();
    ASSERT_TRUE(whole.Start(folder, error)) << error.toStdString();
    error.clear();
    EXPECT_FALSE(whole.Start(folder, error)) << "a second start while the first flushes";
    EXPECT_FALSE(error.isEmpty());
    std::vector<std::string> names;
    EXPECT_TRUE(whole.Entries(names) == expected);
    EXPECT_EQ(names, written);
    ASSERT_TRUE(whole.Finish(error)) << error.toStdString();
    ASSERT_EQ(packs.entryList({"*.idx"}).size(), 1);
    EXPECT_EQ(packs.entryList(QDir::Files).size(), 2) << packs.entryList(QDir::Files).join(' ').toStdString();
    ymrtest::runGit(dir.path(), {"verify-pack", ".git/objects/pack/" + packs.entryList({"*.idx"})[0]});
    EXPECT_EQ(
        ymrtest::runGit(dir.path(), {"cat-file", "-t", QString::fromStdString(kvo::PackWriter::Hex(tree))}),
        "tree");

    // Dropped after Start: its pack lands whole, and nothing temporary stays.
    std::string dropped;
    {
        kvo::PackWriter pack;
        dropped = fill(pack, "second");
        ASSERT_TRUE(pack.Start(folder, error)) << error.toStdString();
    }
    EXPECT_EQ(packs.entryList({"tmp_*"}, QDir::Files).size(), 0);
    EXPECT_EQ(packs.entryList(QDir::Files).size(), 4);
    EXPECT_EQ(ymrtest::runGit(dir.path(),
                              {"cat-file", "-t", QString::fromStdString(kvo::PackWriter::Hex(dropped))}),
              "tree");

    // A pack whose name is taken by a folder cannot be renamed into place: Finish says so, and
    // the temporary files go.
    QString taken;
    {
        QTemporaryDir scratch;
        kvo::PackWriter same;
        fill(same, "fourth");
        ASSERT_TRUE(same.Write(scratch.path(), error)) << error.toStdString();
        taken = QDir(scratch.path()).entryList({"*.pack"}).value(0);
    }
    ASSERT_FALSE(taken.isEmpty());
    ASSERT_TRUE(packs.mkdir(taken));
    kvo::PackWriter blocked;
    fill(blocked, "fourth");
    ASSERT_TRUE(blocked.Start(folder, error)) << error.toStdString();
    error.clear();
    EXPECT_FALSE(blocked.Finish(error));
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    EXPECT_EQ(packs.entryList({"tmp_*"}, QDir::Files).size(), 0);
    EXPECT_EQ(packs.entryList(QDir::Files).size(), 4);
    EXPECT_FALSE(blocked.Finish(error)) << "finished once only";

    // A folder that cannot be made: Start says so and nothing is flushed.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    kvo::PackWriter refused;
    fill(refused, "third");
    error.clear();
    EXPECT_FALSE(refused.Start(dir.filePath("file/pack"), error));
    EXPECT_TRUE(error.contains("file/pack")) << error.toStdString();
    EXPECT_FALSE(refused.Finish(error));
}

// The objects are compressed on as many threads as there are cores to use, and single objects
// only when the pack is written: the pack's entries are the same bytes on one core as on all.
TEST(PackWriterTest, OneCoreAndEveryCoreMakeTheSameEntries)
{
    std::vector<std::string> rows;
    for (int i = 0; i < 1000; ++i) {
        rows.push_back("{\"Name\":\"Building " + std::to_string(i) + "\",\"Height\":" +
                       std::to_string(i % 40) + "}\n" + std::string(static_cast<size_t>(i % 300), 'x'));
    }
    std::vector<const std::string*> pointers;
    for (const std::string& r : rows) {
        pointers.push_back(&r);
    }
    const auto pack = [&pointers](std::vector<std::string>& names) {
        kvo::PackWriter writer;
        std::vector<std::string> ids;
        writer.Add(kvo::PackWriter::Type::Blob, pointers, ids);
        std::vector<std::string> trees;
        for (size_t i = 0; i < ids.size(); i += 10) {
            trees.push_back(writer.Add(kvo::PackWriter::Type::Tree, std::string("100644 r\0", 9) + ids[i] +
                                                                        std::string("100644 s\0", 9) +
                                                                        ids[i + 1]));
        }
        writer.Add(kvo::PackWriter::Type::Blob, *pointers[5]); // a duplicate, stored once
        const std::string entries = writer.Entries(names);
        EXPECT_EQ(names.size(), ids.size() + trees.size());
        return entries;
    };
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<std::string> names;
    const std::string everyCore = pack(names);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    ASSERT_EQ(kvo::PackWriter::UsableCores(), 1u);
    std::vector<std::string> oneNames;
    const std::string oneCore = pack(oneNames);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_FALSE(everyCore.empty());
    EXPECT_TRUE(everyCore == oneCore);
    EXPECT_EQ(names, oneNames);
}

// A large batch is named and compressed during Add; smaller batches and single objects are
// compressed by background threads in runs of their own: every way gives the same entries, a
// pack git verifies, and a writer dropped while its threads work ends cleanly.
TEST(PackWriterTest, BatchesOfEverySizeMakeTheSameEntries)
{
    std::vector<std::string> rows;
    for (int i = 0; i < 5000; ++i) {
        rows.push_back("{\"GUID\":\"" + std::to_string(i * 7919) + "\",\"Name\":\"Building " +
                       std::to_string(i) + "\"}\n" + std::string(static_cast<size_t>(i % 500), 'y'));
    }
    std::vector<const std::string*> all;
    for (const std::string& r : rows) {
        all.push_back(&r);
    }
    std::vector<std::string> wholeNames;
    std::string whole;
    {
        kvo::PackWriter writer;
        std::vector<std::string> ids;
        writer.Add(kvo::PackWriter::Type::Blob, all, ids);
        whole = writer.Entries(wholeNames);
    }
    ASSERT_FALSE(whole.empty());
    ASSERT_EQ(wholeNames.size(), rows.size());

    kvo::PackWriter mixed;
    std::vector<std::string> names;
    size_t next = 0;
    for (const size_t size : {1, 63, 64, 65, 700, 1}) {
        std::vector<const std::string*> batch(all.begin() + static_cast<long>(next),
                                              all.begin() + static_cast<long>(next + size));
        std::vector<std::string> ids;
        mixed.Add(kvo::PackWriter::Type::Blob, batch, ids);
        ASSERT_EQ(ids.size(), size);
        for (size_t i = 0; i < size; ++i) {
            EXPECT_EQ(ids[i], wholeNames[next + i]) << next + i;
        }
        next += size;
    }
    for (; next < rows.size(); ++next) {
        EXPECT_EQ(mixed.Add(kvo::PackWriter::Type::Blob, rows[next]), wholeNames[next]) << next;
    }
    // Added again, stored once.
    mixed.Add(kvo::PackWriter::Type::Blob, rows[10]);
    EXPECT_EQ(mixed.Count(), rows.size());
    std::vector<std::string> mixedNames;
    EXPECT_TRUE(mixed.Entries(mixedNames) == whole);
    EXPECT_EQ(mixedNames, wholeNames);

    QTemporaryDir dir;
    ymrtest::runGit(dir.path(), {"init", "-q"});
    QString error;
    ASSERT_TRUE(mixed.Write(dir.filePath(".git/objects/pack"), error)) << error.toStdString();
    const QStringList packs = QDir(dir.filePath(".git/objects/pack")).entryList({"*.idx"});
    ASSERT_EQ(packs.size(), 1);
    ymrtest::runGit(dir.path(), {"verify-pack", ".git/objects/pack/" + packs[0]});
    EXPECT_EQ(ymrtest::runGit(dir.path(), {"cat-file", "-s",
                                           QString::fromStdString(kvo::PackWriter::Hex(wholeNames[4321]))}),
              QString::number(rows[4321].size()));

    // Dropped with jobs queued and running.
    {
        kvo::PackWriter dropped;
        for (const std::string& r : rows) {
            dropped.Add(kvo::PackWriter::Type::Blob, r);
        }
    }
}

// Objects taken over (no copy held) or handed with the names the caller worked out make the
// entries and names that Add makes, in small batches and in large ones.
TEST(PackWriterTest, TakenAndNamedObjectsMakeTheEntriesOfAdd)
{
    for (const size_t count : {100, 5000}) {
        std::vector<std::string> rows;
        for (size_t i = 0; i < count; ++i) {
            rows.push_back("100644 row" + std::to_string(i) + std::string(i % 300, 'z'));
        }
        std::vector<const std::string*> all;
        std::vector<std::string> named;
        for (const std::string& r : rows) {
            all.push_back(&r);
            named.push_back(kvo::PackWriter::Name(kvo::PackWriter::Type::Tree, r));
        }
        kvo::PackWriter added;
        std::vector<std::string> ids;
        added.Add(kvo::PackWriter::Type::Tree, all, ids);
        EXPECT_EQ(ids, named) << count;
        std::vector<std::string> addedNames;
        const std::string entries = added.Entries(addedNames);
        ASSERT_FALSE(entries.empty());

        kvo::PackWriter taken;
        std::vector<std::string> copies = rows;
        std::vector<std::string> takenIds;
        taken.Take(kvo::PackWriter::Type::Tree, copies, takenIds);
        EXPECT_EQ(takenIds, named) << count;
        std::vector<std::string> takenNames;
        EXPECT_TRUE(taken.Entries(takenNames) == entries) << count;
        EXPECT_EQ(takenNames, addedNames);

        kvo::PackWriter given;
        given.AddNamed(kvo::PackWriter::Type::Tree, all, named);
        std::vector<std::string> givenNames;
        EXPECT_TRUE(given.Entries(givenNames) == entries) << count;
        EXPECT_EQ(givenNames, addedNames);
        // Entries asked twice, and after one more object, stay whole.
        EXPECT_TRUE(given.Entries(givenNames) == entries) << count;
        given.Add(kvo::PackWriter::Type::Blob, std::string("one more"));
        EXPECT_EQ(given.Count(), count + 1);
    }
}

TEST(PackWriterTest, AFirstCommitIsSoundToGitAndHoldsRowsLayoutsAndResources)
{
    QTemporaryDir dir;
    ymrtest::ModelCopy copy(dir.path());
    ASSERT_TRUE(copy.Create());
    const std::vector<std::string> guids = copy.AddBuildings(700, "Block");
    // Names that sort differently as a file and as a folder ("a.b" before "a/").
    const QString files = kvo::toQ(copy.Files());
    QDir(files).mkpath("Resources/a");
    for (const QString& name :
         {QString("Resources/a.b"), QString("Resources/a/c"), QString("Resources/a-b")}) {
        QFile file(files + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    ASSERT_TRUE(copy.Repo().Commit(L"First")) << copy.Repo().LastError().toStdString();
    ymrtest::runGit(files, {"fsck", "--strict", "--no-dangling"});
    const QStringList tracked = ymrtest::runGit(files, {"ls-tree", "-r", "--name-only", "HEAD"}).split('\n');
    EXPECT_TRUE(tracked.contains("Resources/a.b"));
    EXPECT_TRUE(tracked.contains("Resources/a/c"));
    EXPECT_TRUE(tracked.contains("Resources/a-b"));
    EXPECT_TRUE(tracked.contains("exploded/Buildings/table.json"));
    EXPECT_EQ(tracked.filter("exploded/Buildings/").size(), 701);
    // The serialised form rebuilds the same rows.
    QDir(dir.path()).mkpath("again");
    const std::wstring rebuilt = kvo::fromQ(dir.filePath("again/Town.sqlite"));
    ymrtest::runGit(dir.path(), {"clone", "-q", files, dir.filePath("again/clone")});
    ASSERT_TRUE(kvo::DeserializeDatabase(rebuilt, kvo::fromQ(dir.filePath("again/clone/exploded"))));
    EXPECT_EQ(ymrtest::rowsByGuid(rebuilt, "Buildings"), copy.Buildings());
    EXPECT_EQ(copy.Buildings().size(), guids.size());
}

TEST(PackWriterTest, LaterCommitsEditTheLastTreeSoundlyAndLoseNothing)
{
    QTemporaryDir dir;
    ymrtest::ModelCopy copy(dir.path());
    ASSERT_TRUE(copy.Create());
    std::vector<std::string> guids = copy.AddBuildings(300, "Block");
    const QString files = kvo::toQ(copy.Files());
    int version = 0;
    const auto write = [&files, &version](const QString& name) {
        QDir(files).mkpath(QFileInfo(files + "/" + name).path());
        QFile file(files + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8() + QByteArray::number(++version));
    };
    write("Resources/a/c");
    write("Resources/a/d/e");
    ASSERT_TRUE(copy.Repo().Commit(L"First")) << copy.Repo().LastError().toStdString();

    // Each step: rows changed, added and removed beside resources changed; a folder emptied, a file
    // in the place of a folder, every row of a table gone, and rows again.
    const std::vector<std::function<void()>> steps{
        [&] {
            copy.Rename(guids[3], "Renamed");
            copy.Remove(guids[4]);
            copy.AddBuildings(5, "New");
            write("Resources/a/c");
            write("Resources/b");
        },
        [&] {
            QDir(files + "/Resources/a").removeRecursively();
            write("Resources/a");
            copy.Rename(guids[5], "Again");
        },
        [&] {
            ymrtest::execSql(copy.path, "DELETE FROM Buildings");
            QFile::remove(files + "/Resources/b");
        },
        [&] { guids = copy.AddBuildings(40, "Later"); },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i]();
        const QString before = ymrtest::runGit(files, {"rev-parse", "HEAD"});
        // Every other step by a new object on the same model: it knows none of the trees yet.
        if (i % 2) {
            kvo::DbVersions fresh(copy.path, copy.Files(), {"UndoSteps"}, {});
            ASSERT_TRUE(fresh.Commit(L"Step")) << fresh.LastError().toStdString();
        } else {
            ASSERT_TRUE(copy.Repo().Commit(L"Step")) << copy.Repo().LastError().toStdString();
        }
        EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "HEAD~1"}), before);
        ymrtest::runGit(files, {"fsck", "--strict", "--no-dangling"});
        // git's own listing of the resources against the files on disk.
        QStringList onDisk;
        QDirIterator it(files + "/Resources", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            onDisk << QDir(files).relativeFilePath(it.next());
        }
        onDisk.sort();
        EXPECT_EQ(ymrtest::runGit(files, {"ls-tree", "-r", "--name-only", "HEAD", "--", "Resources"})
                      .split('\n', Qt::SkipEmptyParts),
                  onDisk);
        // A clone rebuilds the same rows.
        const QString again = dir.filePath("again" + QString::number(i));
        QDir().mkpath(again);
        ymrtest::runGit(dir.path(), {"clone", "-q", files, again + "/clone"});
        const std::wstring rebuilt = kvo::fromQ(again + "/Town.sqlite");
        ASSERT_TRUE(kvo::DeserializeDatabase(rebuilt, kvo::fromQ(again + "/clone/exploded")));
        EXPECT_EQ(ymrtest::rowsByGuid(rebuilt, "Buildings"), copy.Buildings());
    }
    // Nothing changed: no commit.
    const QString head = ymrtest::runGit(files, {"rev-parse", "HEAD"});
    ASSERT_TRUE(copy.Repo().Commit(L"Nothing"));
    EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "HEAD"}), head);
}
