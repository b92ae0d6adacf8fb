#pragma once
// The host program's parts and their order: settings, the model manager with its folders,
// the main window, the plug-ins and the script engine. Needs a QApplication.

#include "host/HostOptions.h"
#include "host/PluginLoader.h"

#include <QString>

#include <memory>

class QMainWindow;
class QScriptEngine;
class QSettings;

namespace kvo {
class KvoApplication;
class KvoMainWindow;
} // namespace kvo
namespace kvo::api {
class CoreCityModelManager;
}

namespace ymr::host {

class HostDocuments;
class ScriptHost;

class Host
{
public:
    // The settings key of a user data folder that replaces the platform's default.
    static constexpr const char* UserDataFolderKey = "Paths/UserDataFolder";
    // What the application object tells the plug-ins about the host.
    static constexpr const char* ProductName = "Zenolith Velmora";
    static constexpr const char* Version = "2013.2.1.100";

    explicit Host(HostOptions options);
    // Releases the script engine (and the models only it held), stops the plug-ins in reverse
    // order, then closes the window and the manager.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Opens the settings, makes the user data folder, sets the manager's folders, builds the
    // application object (interactive unless a script runs), the window and the script engine and
    // loads the plug-ins. False with error set when the user
    // data folder cannot be made; a missing resource folder is logged and start goes on.
    bool start(QString* error);

    // Runs a script file; 0 when it ran without an uncaught exception, else 1 with the
    // exception written to standard error.
    int runScript(const QString& path);

    // The resource folder beside the program: "<program folder>/resources/".
    static QString resourceFolder();

    QSettings& settings() const { return *m_settings; }
    kvo::api::CoreCityModelManager& modelManager() const { return *m_manager; }
    QMainWindow& mainWindow() const;
    kvo::KvoApplication& application() const { return *m_application; }
    QScriptEngine& scriptEngine() const { return *m_engine; }
    const PluginLoader& plugins() const { return m_plugins; }
    HostDocuments& documents() const { return *m_documents; }

private:
    QString userDataFolder() const;

    HostOptions m_options;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<kvo::KvoApplication> m_application;
    std::unique_ptr<kvo::api::CoreCityModelManager> m_manager;
    std::unique_ptr<kvo::KvoMainWindow> m_window;
    std::unique_ptr<HostDocuments> m_documents;
    PluginLoader m_plugins;
    std::unique_ptr<ScriptHost> m_scriptHost;
    std::unique_ptr<QScriptEngine> m_engine;
};

} // namespace ymr::host
