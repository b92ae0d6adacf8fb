/*
 * Builds the host's parts in order of dependence and takes them down in reverse. start() opens the
 * settings first, because the data folder may be named there, then makes the model manager, the
 * application object, the window, the documents and the script engine, and loads the plug-ins
 * last, when all of these exist. runScript() and the accessors dereference those parts, so they
 * need a start() that returned true.
 */
#include "host/Host.h"

#include "host/HostDocuments.h"
#include "host/ScriptHost.h"
#include "host/ScriptRunner.h"

#include "core_api/Data/CoreAPI.h"
#include "core_api/Data/CoreCityModelManager.h"
#include "core_api/Import/CityGml/FmeSession.h"
#include "core_api/Import/Vector/DefaultPropertyMapping.h"
#include "core_api/Import/Vector/PropertyMappingRegistry.h"

#include "YMR_Core/ApplicationSettings.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoMainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QScriptEngine>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

#include <cstdio>

namespace ymr::host {

Host::Host(HostOptions options) : m_options(std::move(options)) {}

Host::~Host()
{
    // The application holds a plain pointer to the engine; it is cleared before the engine goes,
    // so plug-ins do not find a dead one while they unload. After a failed start() there is no
    // application, and the resets below do nothing on null.
    if (m_application) {
        m_application->SetScriptEngine(nullptr);
    }
    m_engine.reset();
    m_scriptHost.reset();
    m_plugins.unloadAll();
    // The documents were given references to the manager, the application and the window, so they
    // go before all three.
    m_documents.reset();
    m_window.reset();
    m_manager.reset();
    m_application.reset();
    if (m_settings) {
        // Detached only after the parts that read settings are gone, and before m_settings itself
        // is destroyed as a member.
        kvo::ApplicationSettings::Detach();
        m_settings->sync();
    }
}

QString Host::resourceFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resources/");
}

QMainWindow& Host::mainWindow() const
{
    return *m_window;
}

QString Host::userDataFolder() const
{
    // The option wins over the settings key, and that over the platform's folder. Reads
    // m_settings, so start() must have opened the settings.
    if (!m_options.dataFolder.isEmpty()) {
        return m_options.dataFolder;
    }
    const QString configured = m_settings->value(QLatin1String(UserDataFolderKey)).toString();
    if (!configured.isEmpty()) {
        return configured;
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool Host::start(QString* error)
{
    // The host's property mapper serves every feature import.
    kvo::api::PropertyMappingRegistry::RegisterMapper(&kvo::api::DefaultPropertyMapping::Make);
    if (m_options.settingsFile.isEmpty()) {
        m_settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                 QCoreApplication::organizationName(),
                                                 QCoreApplication::applicationName());
    } else {
        m_settings = std::make_unique<QSettings>(m_options.settingsFile, QSettings::IniFormat);
    }
    // The plug-ins read the host's settings ("Light Look" and others) through this.
    kvo::ApplicationSettings::Attach(m_settings.get());

    // Made absolute so that a relative folder keeps its meaning if the working directory changes
    // later.
    const QString dataFolder = QDir(userDataFolder()).absolutePath();
    // mkpath also succeeds when the folder already exists. On failure only the settings are set
    // up, and the destructor copes with that.
    if (!QDir().mkpath(dataFolder)) {
        if (error) {
            *error = QStringLiteral("cannot make the user data folder %1").arg(dataFolder);
        }
        return false;
    }

    kvo::api::CoreAPI::Initialize();
    m_manager = std::make_unique<kvo::api::CoreCityModelManager>();
    const std::wstring data = kvo::fromQ(dataFolder);
    const std::wstring resources = kvo::fromQ(resourceFolder());
    m_manager->setUserDataFolder(data.c_str());
    // The conversion engine writes its log beside the user's data.
    kvo::api::FmeSession::SetLogPath(data);
    // The manager logs a missing resource tree; scripts that only open models still work.
    m_manager->setResourceDataFolder(resources.c_str());

    m_application = std::make_unique<kvo::KvoApplication>();
    m_application->SetProductName(QLatin1String(ProductName));
    m_application->SetVersion(QLatin1String(Version));
    m_application->SetSettings(m_settings.get());
    // Interactive only when no script file was given.
    m_application->SetInteractive(m_options.scriptFile.isEmpty());
    m_application->SetResourceFolder(resourceFolder());

    m_window = std::make_unique<kvo::KvoMainWindow>();
    m_window->setWindowTitle(QCoreApplication::applicationName());
    m_window->statusBar()->showMessage(QStringLiteral("Ready"));
    m_application->SetMainWindow(m_window.get());
    // Takes references to four parts, so it comes after all of them.
    m_documents = std::make_unique<HostDocuments>(*m_manager, *m_application, *m_window, *m_settings);

    m_engine = std::make_unique<QScriptEngine>();
    m_scriptHost = std::make_unique<ScriptHost>(*m_manager, m_documents.get());
    m_scriptHost->install(*m_engine);
    // Set before the plug-ins load, so the engine is already there for them.
    m_application->SetScriptEngine(m_engine.get());

    if (!m_options.noPlugins) {
        // Without a folder in the options, plug-ins are looked for beside the program.
        const QString folder = m_options.pluginFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                : m_options.pluginFolder;
        m_plugins.loadFolder(folder);
    }
    // The plug-ins fill their parts of the start page.
    m_window->RefreshStartPage();
    return true;
}

int Host::runScript(const QString& path)
{
    QString error;
    // The result can serve as the process's exit code: 0 for success, 1 for an error.
    if (ScriptRunner::runFile(*m_engine, path, &error)) {
        return 0;
    }
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
}

} // namespace ymr::host
