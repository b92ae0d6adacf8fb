// The run folders of publishing: made fresh under the host's temporary folder with the process
// id in their name, and swept by a later run only once their process has ended (a host killed
// in the middle of an upload leaves its folder behind).

#include "scenario_plugin/Core/ScenarioWorkFolder.h"

#include "YMR_Core/File.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The id of a process that has ended.
qint64 endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(ScenarioWorkFolder, ANewFolderCarriesItsProcessAndIsKeptWhileThatRuns)
{
    const QString folder = QString::fromStdWString(kvo::ScenarioWorkFolder::create());
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.endsWith('/'));
    const QFileInfo info(folder.chopped(1));
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(QDir(QString::fromStdWString(kvo::File::TempPath())).absolutePath(), info.absolutePath());
    EXPECT_TRUE(
        info.fileName().startsWith(QStringLiteral("scenario-%1-").arg(QCoreApplication::applicationPid())))
        << info.fileName().toStdString();
    kvo::ScenarioWorkFolder::sweep();
    EXPECT_TRUE(info.isDir()) << "this process still runs";
    const QString second = QString::fromStdWString(kvo::ScenarioWorkFolder::create());
    EXPECT_NE(folder, second) << "fresh every time";
    QDir(folder).removeRecursively();
    QDir(second).removeRecursively();
}

TEST(ScenarioWorkFolder, SweepsOnlyTheFoldersOfEndedProcesses)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString ended = QStringLiteral("scenario-%1-aB3xYz").arg(endedProcess());
    const QString running = QStringLiteral("scenario-%1-Qw9pLm").arg(QCoreApplication::applicationPid());
    // Not ours to judge: names without a process, and other files.
    const QStringList foreign = {"scenario-Harbour", "scenario-12x-abcdef", "DemoTown", "scenario-1-abc"};
    for (const QString& name : QStringList{ended, running} + foreign) {
        ASSERT_TRUE(QDir(root.path()).mkpath(name + "/DemoTown/DemoTown"));
    }
    QFile half(root.filePath(ended + "/DemoTown/DemoTown.zip"));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write("PK half a package");
    half.close();

    EXPECT_EQ(1, kvo::ScenarioWorkFolder::sweep(root.path().toStdWString()));
    EXPECT_FALSE(QFileInfo::exists(root.filePath(ended)));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(running)));
    for (const QString& name : foreign) {
        EXPECT_TRUE(QFileInfo::exists(root.filePath(name))) << name.toStdString();
    }
    EXPECT_EQ(0, kvo::ScenarioWorkFolder::sweep(root.path().toStdWString()));

    // A link of a run folder's name is no run folder: it is left, and so is what it points to.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath("kept"));
    const QString link = root.filePath(QStringLiteral("scenario-%1-link00").arg(endedProcess()));
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));
    EXPECT_EQ(0, kvo::ScenarioWorkFolder::sweep(root.path().toStdWString()));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("kept")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// What a run brings into a target it made: copied entry by entry or moved, never through a link
// put in the target, or in place of it, after it was made; links in what is brought are refused.
TEST(ScenarioTargetFolder, BringsFoldersInWithoutFollowingLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + "/";
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    };
    QByteArray large(300000, '\0');
    for (int i = 0; i < large.size(); ++i) {
        large[i] = char(i * 7);
    }
    ASSERT_TRUE(QDir().mkpath(root + "source/data/rev"));
    ASSERT_TRUE(write(root + "source/scenario.json", "{}"));
    ASSERT_TRUE(write(root + "source/data/rev/tile.bin", large));
    ASSERT_TRUE(QDir().mkpath(root + "elsewhere"));

    kvo::ScenarioTargetFolder target;
    ASSERT_TRUE(target.make((root + "made/web").toStdWString()));
    ASSERT_TRUE(target.copyIn((root + "source/").toStdWString(), L"Copy"));
    EXPECT_EQ("{}", read(root + "made/web/Copy/scenario.json"));
    EXPECT_EQ(large, read(root + "made/web/Copy/data/rev/tile.bin"));
    EXPECT_TRUE(QFileInfo::exists(root + "source/scenario.json")) << "a copy keeps its source";

    // A name taken already, by a folder or by a link to one elsewhere.
    EXPECT_FALSE(target.copyIn((root + "source").toStdWString(), L"Copy"));
    ASSERT_TRUE(QFile::link(root + "elsewhere", root + "made/web/Linked"));
    EXPECT_FALSE(target.copyIn((root + "source").toStdWString(), L"Linked"));
    EXPECT_FALSE(target.moveIn((root + "source").toStdWString(), L"Linked"));
    EXPECT_TRUE(QDir(root + "elsewhere").isEmpty());

    // A link in what is brought in.
    ASSERT_TRUE(QDir().mkpath(root + "linked"));
    ASSERT_TRUE(QFile::link(root + "elsewhere", root + "linked/assets"));
    EXPECT_FALSE(target.copyIn((root + "linked").toStdWString(), L"Other"));

    // The target put aside and a link to elsewhere put in its place: what comes in goes to the
    // folder made, wherever it is now.
    ASSERT_TRUE(QDir().rename(root + "made/web", root + "made/aside"));
    ASSERT_TRUE(QFile::link(root + "elsewhere", root + "made/web"));
    ASSERT_TRUE(target.moveIn((root + "source").toStdWString(), L"Moved"));
    EXPECT_FALSE(QFileInfo::exists(root + "source"));
    EXPECT_EQ(large, read(root + "made/aside/Moved/data/rev/tile.bin"));
    EXPECT_TRUE(QDir(root + "elsewhere").isEmpty());

    // Removing what was made takes the links with it, not what they point to.
    target.removeMade();
    EXPECT_FALSE(QFileInfo::exists(root + "made"));
    EXPECT_TRUE(QFileInfo::exists(root + "elsewhere"));
}

} // namespace
