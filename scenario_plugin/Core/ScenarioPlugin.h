#pragma once
// The scenario plug-in inside the host: a hidden dock "Scenarios" (object name
// "ScenarioExplorer"), the toggle action "Scenarios.Action" with its ribbon button in
// "ID_Tab_Present", the action "Scenarios.ActionManager" ("Manage Online Scenarios", enabled while
// the service plug-in reports a valid sign-in and access) with its button, added once, in
// "ID_Tab_Collaborate", and the binding of the scenario store to the active document's model.
//
// The dock, its scroll area and both actions belong to the host's main window and stay there
// when the plug-in object goes; the object owns nothing but itself. Deleting it unbinds the store
// (which saves the scenarios of the bound model). One object at a time (Instance); GUI thread.

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QDockWidget;
class QScriptEngine;

namespace kvo {

class KvoDocument;
class ScenarioExplorer;

class ScenarioPlugin : public QObject
{
    Q_OBJECT
public:
    ScenarioPlugin();
    ~ScenarioPlugin() override;

    // The loaded plug-in's object; null while none is loaded.
    static ScenarioPlugin* Instance();
    // Entry messages: 0 loads (1 when already loaded), 1 unloads; others do nothing. Answers 0.
    static unsigned int Entry(unsigned int message);

    QAction* scenariosAction() const;
    QAction* manageAction() const;
    QDockWidget* dock() const;
    ScenarioExplorer* explorer() const;

protected slots:
    void onScriptEngineInitialized(QScriptEngine* engine);
    void onActiveDocumentChanged(KvoDocument* document);
    void onVisibilityChanged(bool visible);
    void onUpdateScenarioManager();
    void onShowScenarioManager();
    void OnUpdateRibbonTab(const QString& tabId);

private:
    void onScenariosActionTriggered();

    QPointer<QAction> m_scenariosAction;
    QPointer<QAction> m_manageAction;
    QPointer<QDockWidget> m_dock;
    QPointer<ScenarioExplorer> m_explorer;
    bool m_collaborateButtonAdded = false;
};

} // namespace kvo
