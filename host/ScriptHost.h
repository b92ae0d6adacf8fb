#pragma once
// What the host puts into its script engine: a global print(...), the object "host" with
// userDataFolder, resourceDataFolder, models (ScriptModelManager) and the ribbon (ribbonTabs,
// ribbonCommands(tab), commandEnabled(id)), "themes" (ScriptThemes) and "camera" (ScriptCamera).
// Plug-ins add their own objects (the service plug-in "service").

#include "core_api/Data/CoreCityModelManager.h"

#include <QObject>
#include <QScriptValue>
#include <QString>
#include <QStringList>

#include <functional>

class QScriptContext;
class QScriptEngine;

namespace ymr::host {

class ScriptModelManager;

class ScriptHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userDataFolder READ userDataFolder)
    Q_PROPERTY(QString resourceDataFolder READ resourceDataFolder)
    Q_PROPERTY(QObject* models READ models)
    Q_PROPERTY(QStringList ribbonTabs READ ribbonTabs)

public:
    using Printer = std::function<void(const QString& line)>;

    // manager must outlive this object.
    explicit ScriptHost(kvo::api::CoreCityModelManager& manager, QObject* parent = nullptr);
    ~ScriptHost() override;

    // Adds print and host to the engine's global object. This object must outlive the engine's
    // use of them; it stays owned by its creator.
    void install(QScriptEngine& engine);
    // Where print writes its line (its arguments as text, joined by blanks); standard output
    // by default.
    void setPrinter(Printer printer);

    QString userDataFolder() const;
    QString resourceDataFolder() const;
    QObject* models() const;
    // The ids of the main window's ribbon tabs; empty without a host application.
    QStringList ribbonTabs() const;
    // The command ids of the tab's buttons.
    Q_INVOKABLE QStringList ribbonCommands(const QString& tab) const;
    // Whether the action of the command id is enabled (false for an unknown id).
    Q_INVOKABLE bool commandEnabled(const QString& id) const;

private:
    static QScriptValue printFunction(QScriptContext* context, QScriptEngine* engine, void* self);
    void print(const QString& line) const;

    kvo::api::CoreCityModelManager& m_manager;
    ScriptModelManager* m_models; // child object
    QObject* m_themes;            // child object: the global "themes"
    QObject* m_camera;            // child object: the global "camera"
    Printer m_printer;
};

} // namespace ymr::host
