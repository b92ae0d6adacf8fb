#pragma once
// What the host puts into its script engine: a global print(...), the object "host" with
// userDataFolder, resourceDataFolder, models (ScriptModelManager), the ribbon (ribbonTabs,
// ribbonCommands(tab), commandEnabled(id)), the active document (openDocument(path),
// closeDocument(), activeDocument), the start page (startPage: its text, refreshStartPage()),
// the window's picture (saveWindowImage(path)), the plug-ins' windows' pictures
// (screenshotNames(), screenshot(name, path)), waiting for replies (processEvents(ms)), the
// commands and windows as a user meets them (runCommand(id), window(name), itemTexts(view)) with
// the script answering their dialogs (answerDialogs(answers), DialogAnswers),
// the active document's timeline storyboards (timeline: ScriptTimeline),
// "themes" (ScriptThemes), "camera" (ScriptCamera) and the namespace "qvne" with the geometry
// values qvne.Vec3d and qvne.FdoGeometry.
// Plug-ins add their own objects (the service plug-in "service").

#include "core_api/Data/CoreCityModelManager.h"

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QScriptContext;
class QScriptEngine;

namespace ymr::host {

class DialogAnswers;
class HostDocuments;
class ScriptModelManager;

class ScriptHost : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QString userDataFolder READ userDataFolder)
    Q_PROPERTY(QString resourceDataFolder READ resourceDataFolder)
    Q_PROPERTY(QObject* models READ models)
    Q_PROPERTY(QObject* timeline READ timeline)
    Q_PROPERTY(QStringList ribbonTabs READ ribbonTabs)
    Q_PROPERTY(QString activeDocument READ activeDocument)
    Q_PROPERTY(QString startPage READ startPage)

public:
    using Printer = std::function<void(const QString& line)>;

    // manager and documents (may be null: no documents) must outlive this object.
    explicit ScriptHost(kvo::api::CoreCityModelManager& manager, HostDocuments* documents = nullptr,
                        QObject* parent = nullptr);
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
    QObject* timeline() const;
    // The ids of the main window's ribbon tabs; empty without a host application.
    QStringList ribbonTabs() const;
    // The command ids of the tab's buttons.
    Q_INVOKABLE QStringList ribbonCommands(const QString& tab) const;
    // Whether the action of the command id is enabled (false for an unknown id).
    Q_INVOKABLE bool commandEnabled(const QString& id) const;

    // The model file of the active document; "" when none is open.
    QString activeDocument() const;
    // Opens the model as the active document; false when it does not open (or the host keeps no
    // documents).
    Q_INVOKABLE bool openDocument(const QString& path);
    Q_INVOKABLE void closeDocument();
    // The start page's text as last built.
    QString startPage() const;
    Q_INVOKABLE void refreshStartPage();
    // Runs the event loop for ms milliseconds (at most 60000), so that replies and page loads
    // arrive.
    Q_INVOKABLE void processEvents(int ms);
    // Shows the main window at 1280 by 800, waits for the start page to load and writes the
    // window's picture to path (PNG); false when it cannot be written.
    Q_INVOKABLE bool saveWindowImage(const QString& path);
    // The windows that plug-ins offer for pictures (WidgetScreenshots), and the picture of one
    // written to path (PNG); false, with the reason printed, when it is not written.
    Q_INVOKABLE QStringList screenshotNames() const;
    Q_INVOKABLE bool screenshot(const QString& name, const QString& path);

    // Runs a command as its ribbon or panel button would, after its enable rule: id is a command
    // id, the object name of an action of the main window, or "window/action" for an action inside
    // window(window). Returns when the command has ended, its dialogs answered (answerDialogs);
    // with answers set it runs as in an interactive host, so its message boxes are answered too.
    // Throws a script error for an unknown, ambiguous or disabled command and for every dialog
    // that was not answered well while it ran.
    Q_INVOKABLE void runCommand(const QString& id);
    // A widget of the main window (a docked panel) by object name; null when there is none.
    Q_INVOKABLE QObject* window(const QString& name) const;
    // Sets the answers to dialogs (DialogAnswers); null ends the answering.
    Q_INVOKABLE void answerDialogs(const QScriptValue& answers);
    // The display texts of an item view's cells (a table, a list), row by row; a script error for
    // anything else.
    Q_INVOKABLE QVariantList itemTexts(QObject* view);
    // Ticks or clears the check box of an item view's cell, as a user's click does (the view's
    // model is told, and its item-changed signals go out); a script error for anything but an
    // item view, a cell outside it or a cell without a check box.
    Q_INVOKABLE void setItemChecked(QObject* view, int row, int column, bool checked);

private:
    static QScriptValue printFunction(QScriptContext* context, QScriptEngine* engine, void* self);
    void print(const QString& line) const;

    kvo::api::CoreCityModelManager& m_manager;
    HostDocuments* m_documents;
    ScriptModelManager* m_models; // child object
    QObject* m_timeline;          // child object
    QObject* m_themes;            // child object: the global "themes"
    QObject* m_camera;            // child object: the global "camera"
    DialogAnswers* m_dialogs;     // child object
    Printer m_printer;
};

} // namespace ymr::host
