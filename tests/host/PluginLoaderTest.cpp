/*
 * Runs the plug-in loader on real libraries copied into a temporary folder and checks what starts,
 * what stops and what is logged. The test plug-ins record their calls in a file, as a name
 * followed by 0 for a start or 1 for a stop, so one list shows both the order and the absence of a
 * call. The fixture prepares the folder and the record before a loader exists and captures the log
 * for the whole test.
 */
#include "host/PluginLoader.h"

#include "QtPrinters.h"
#include "TestPlugins.h"
#include "support/LogCapture.h"

#include "YMR_Core/Log.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ymr::host::PluginLoader;

namespace {

class PluginLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-made folder.
        ASSERT_TRUE(m_dir.isValid());
        m_plugins = m_dir.filePath(QStringLiteral("plugins"));
        ASSERT_TRUE(QDir().mkpath(m_plugins));
        // The record lies beside the plug-in folder, not in it, so loadFolder sees only what a
        // test put there.
        m_calls = ymrtest::recordPluginCallsIn(m_dir.path());
    }
    QStringList calls() const { return ymrtest::recordedCalls(m_calls); }
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(QDir(m_plugins).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The QFile destructor flushes and closes the file when the helper returns, so the bytes
        // are on disk before loadFolder looks.
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    QString m_plugins;
    QString m_calls;
    ymrtest::LogCapture m_log;
};

TEST_F(PluginLoaderTest, StartsInNameOrderAndStopsInReverse)
{
    // Gamma answers 3 when stopped: logged, and the others still stop.
    ASSERT_TRUE(ymrtest::copyTestPlugins({"PluginGamma", "PluginAlpha", "PluginBeta"}, m_plugins));
    PluginLoader loader;
    // The files were copied as Gamma, Alpha, Beta, so name order cannot come from the copying
    // order.
    EXPECT_EQ(loader.loadFolder(m_plugins), 3);
    const QStringList loaded = loader.loaded();
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_TRUE(loaded[0].endsWith("PluginAlpha.ymrplugin"));
    EXPECT_TRUE(loaded[2].endsWith("PluginGamma.ymrplugin"));
    EXPECT_EQ(calls(), QStringList({"PluginAlpha 0", "PluginBeta 0", "PluginGamma 0"}));

    loader.unloadAll();
    // The record is cumulative: the three starts stay in front of the three stops.
    EXPECT_EQ(calls(), QStringList({"PluginAlpha 0", "PluginBeta 0", "PluginGamma 0", "PluginGamma 1",
                                    "PluginBeta 1", "PluginAlpha 1"}));
    EXPECT_TRUE(loader.loaded().isEmpty());
    EXPECT_TRUE(m_log.contains(kvo::log::Error, "plug-in answered 3 when stopped"));

    loader.unloadAll(); // nothing left to stop
    EXPECT_EQ(calls().size(), 6);
}

TEST_F(PluginLoaderTest, SkipsWhatDoesNotStartAndGoesOn)
{
    ASSERT_TRUE(ymrtest::copyTestPlugins({"PluginAlpha", "PluginNoEntry", "PluginRefuses"}, m_plugins));
    writeFile("Broken.ymrplugin", "this is no shared object\n");
    writeFile("Empty.ymrplugin", "");
    // Only "*.ymrplugin" files are plug-ins: a library under another name stays untouched.
    ASSERT_TRUE(QFile::copy(QDir(m_plugins).filePath("PluginAlpha.ymrplugin"),
                            QDir(m_plugins).filePath("PluginAlpha.so")));

    {
        PluginLoader loader;
        // Five files match the pattern, and four of them fail in their own way without ending the
        // loop.
        EXPECT_EQ(loader.loadFolder(m_plugins), 1);
        ASSERT_EQ(loader.loaded().size(), 1);
        EXPECT_TRUE(loader.loaded()[0].endsWith("PluginAlpha.ymrplugin"));
    } // the destructor stops what started

    struct Case
    {
        const char* file;
        const char* message;
    } cases[] = {
        {"Broken.ymrplugin", "plug-in could not be loaded"},
        {"Empty.ymrplugin", "plug-in could not be loaded"},
        {"PluginNoEntry.ymrplugin", "plug-in has no entry YMR_PluginEntryPoint"},
        {"PluginRefuses.ymrplugin", "plug-in did not start (answer 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        bool found = false;
        for (const auto& line : m_log.lines()) {
            // Level, source, message and file name must meet in one line. Broken and Empty share a
            // message, so without the file name one line would satisfy both cases.
            found = found || (line.level == kvo::log::Error && line.file == "Host\\PluginLoader" &&
                              line.message.find(c.message) != std::string::npos &&
                              line.message.find(c.file) != std::string::npos);
        }
        EXPECT_TRUE(found);
    }
    // The refusing plug-in was asked to start but is never asked to stop.
    EXPECT_EQ(calls(), QStringList({"PluginAlpha 0", "PluginRefuses 0", "PluginAlpha 1"}));
}

TEST_F(PluginLoaderTest, MissingFolderLoadsNothing)
{
    PluginLoader loader;
    EXPECT_EQ(loader.loadFolder(m_dir.filePath("nowhere")), 0);
    EXPECT_TRUE(m_log.contains(kvo::log::Error, "plug-in folder cannot be read"));
    EXPECT_FALSE(loader.load(m_dir.filePath("nowhere/Ghost.ymrplugin")));
}

} // namespace
