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

} // namespace
