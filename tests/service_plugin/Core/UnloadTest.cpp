// The service plug-in's library loaded and unloaded as the host does, after batches of texture
// downloads: none of the threads their commits shared is left to run the library's code.

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <set>
#include <string>

namespace {

// The threads of this process, by id.
std::set<std::string> Threads()
{
    std::set<std::string> ids;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) {
        return ids;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ids.insert(entry->d_name);
        }
    }
    ::closedir(dir);
    return ids;
}

std::string Listed(const std::set<std::string>& ids)
{
    std::string text;
    for (const std::string& id : ids) {
        text += id + ' ';
    }
    return text;
}

TEST(ServicePluginUnload, NoThreadOfTheBatchesOutlivesTheLibrary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    void* probe = ::dlopen(YMR_UNLOAD_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(probe) << ::dlerror();
    using Commit = int (*)(const char*, int);
    using Entry = int (*)(unsigned);
    const auto commit = reinterpret_cast<Commit>(::dlsym(probe, "ymrtest_CommitTextureBatch"));
    const auto entry = reinterpret_cast<Entry>(::dlsym(probe, "YMR_PluginEntryPoint"));
    ASSERT_TRUE(commit && entry);
    // With the threads the loaded libraries started.
    const std::set<std::string> loaded = Threads();

    // A commit's flushes leave threads waiting for the next batch; the plug-in's unload, which
    // the host sends before it unloads the library, ends them. Loaded again in the same process
    // (the library and its state stay), the plug-in's batches start new ones.
    for (const char* round : {"first", "again"}) {
        SCOPED_TRACE(round);
        ASSERT_EQ(commit(QDir(dir.path()).filePath(round).toLocal8Bit().constData(), 64), 0);
        EXPECT_GT(Threads().size(), loaded.size());
        EXPECT_EQ(entry(1), 0);
        EXPECT_EQ(Threads(), loaded) << Listed(Threads());
    }
    EXPECT_EQ(::dlclose(probe), 0);
    EXPECT_EQ(Threads(), loaded) << Listed(Threads());
}

} // namespace
