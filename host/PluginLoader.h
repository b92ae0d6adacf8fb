#pragma once
// Loads the host's plug-ins: shared objects named "*.ymrplugin" that export
// extern "C" unsigned YMR_PluginEntryPoint(unsigned message).
//
// Message 0 starts a plug-in and message 1 stops it; a plug-in that answers 0 with anything
// but 0 did not start. A file that does not load, has no entry or does not start is logged
// (source "Host\PluginLoader") and skipped; loading goes on with the next file.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLibrary;

namespace ymr::host {

class PluginLoader
{
public:
    using EntryPoint = unsigned (*)(unsigned);
    enum Message : unsigned
    {
        Load = 0,
        Unload = 1
    };

    static constexpr const char* EntryPointName = "YMR_PluginEntryPoint";
    static constexpr const char* FilePattern = "*.ymrplugin";

    PluginLoader();
    // Stops the plug-ins that are still started (unloadAll).
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Loads the plug-in files of folder in file-name order; returns how many started.
    // A folder that cannot be read is logged and gives 0.
    int loadFolder(const QString& folder);
    // Loads one file and calls its entry with 0; true when the plug-in started.
    bool load(const QString& path);
    // Calls the entry of every started plug-in with 1, the last started first, then unloads
    // its library. A non-zero answer is logged; the library is unloaded all the same.
    void unloadAll();

    // Paths of the started plug-ins in the order they started.
    QStringList loaded() const;

private:
    struct Plugin
    {
        std::unique_ptr<QLibrary> library;
        EntryPoint entry = nullptr;
    };
    std::vector<Plugin> m_plugins;
};

} // namespace ymr::host
