/*
 * Starts plug-ins from shared libraries and stops them again. loadFolder passes each matching file
 * to load, which keeps a library only after its entry has answered 0; unloadAll, also run by the
 * destructor, works through the kept ones backwards. The list of plug-ins therefore holds started
 * ones only.
 */
#include "host/PluginLoader.h"

#include "YMR_Core/Log.h"
#include "host/LogSources.h"

#include <QDir>
#include <QLibrary>

namespace ymr::host {

namespace {

void logError(const QString& message)
{
    KVO_LOG_ERROR(logsrc::PluginLoader, message.toStdWString());
}

} // namespace

PluginLoader::PluginLoader() = default;

PluginLoader::~PluginLoader()
{
    unloadAll();
}

int PluginLoader::loadFolder(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable()) {
        logError(QStringLiteral("plug-in folder cannot be read: %1").arg(folder));
        return 0;
    }
    // Sorting by name makes the start order repeatable, and with it the stop order.
    const QStringList names =
        dir.entryList({QString::fromLatin1(FilePattern)}, QDir::Files | QDir::Readable, QDir::Name);
    int started = 0;
    for (const QString& name : names) {
        if (load(dir.absoluteFilePath(name))) {
            ++started;
        }
    }
    return started;
}

bool PluginLoader::load(const QString& path)
{
    // Destroying a QLibrary does not unload it, so the failure paths after a successful load call
    // unload themselves.
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load()) {
        logError(QStringLiteral("plug-in could not be loaded: %1: %2").arg(path, library->errorString()));
        return false;
    }
    auto entry = reinterpret_cast<EntryPoint>(library->resolve(EntryPointName));
    if (!entry) {
        logError(QStringLiteral("plug-in has no entry %1: %2").arg(QLatin1String(EntryPointName), path));
        library->unload();
        return false;
    }
    const unsigned result = entry(Load);
    if (result != 0) {
        // The plug-in refused to start and holds nothing that message 1 would have to undo.
        logError(QStringLiteral("plug-in did not start (answer %1): %2").arg(result).arg(path));
        library->unload();
        return false;
    }
    m_plugins.push_back({std::move(library), entry});
    return true;
}

// With A, B and C started, C stops first and A last, so a plug-in can still rely on those started
// before it. A second call finds the list empty and does nothing.
void PluginLoader::unloadAll()
{
    while (!m_plugins.empty()) {
        // Taken off the list before its entry runs, so loaded() no longer names a plug-in that is
        // being stopped.
        Plugin plugin = std::move(m_plugins.back());
        m_plugins.pop_back();
        const unsigned result = plugin.entry(Unload);
        if (result != 0) {
            logError(QStringLiteral("plug-in answered %1 when stopped: %2")
                         .arg(result)
                         .arg(plugin.library->fileName()));
        }
        // Must come after the entry call and the log line, since the entry's code lives in this
        // library.
        plugin.library->unload();
    }
}

QStringList PluginLoader::loaded() const
{
    QStringList paths;
    for (const Plugin& plugin : m_plugins) {
        paths << plugin.library->fileName();
    }
    return paths;
}

} // namespace ymr::host
