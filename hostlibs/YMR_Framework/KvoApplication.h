#pragma once
// The host application object as the plug-ins see it: product name and version, the user's
// settings, whether a user is there to answer dialogs, the locale, the resource folder, the main
// window with its ribbon, the user-interface manager of actions, and the script engine.
//
// The host makes one and keeps it for its run; Instance() gives it (null before and after). The
// settings, window and engine are the host's, not owned here. GUI thread only, except the plain
// getters of texts and flags.

#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoMainWindow.h"

#include <QObject>
#include <QPointer>
#include <QScriptEngine>
#include <QString>

#include <functional>
#include <memory>

class QSettings;

namespace kvo {

class KvoDocument;
class UiManager;

class KvoApplication : public QObject
{
    Q_OBJECT
public:
    explicit KvoApplication(QObject* parent = nullptr);
    ~KvoApplication() override;

    static KvoApplication* Instance();

    const QString& GetProductName() const { return m_productName; }
    void SetProductName(const QString& name) { m_productName = name; }
    // The release and build, "2013.2.1.3045".
    const QString& GetVersion() const { return m_version; }
    void SetVersion(const QString& version) { m_version = version; }

    QSettings* GetSettings() const { return m_settings; }
    void SetSettings(QSettings* settings) { m_settings = settings; }

    // False while nobody can answer a dialog (scripts, test runs): plug-ins then log what they
    // would have shown and ask nothing.
    bool IsInteractive() const { return m_interactive; }
    void SetInteractive(bool interactive) { m_interactive = interactive; }

    // The user interface's locale name ("en_GB").
    QString GetLocaleName() const;
    // The folder of the host's resources (tab layouts, pages), ending with "/".
    const QString& GetResourceFolder() const { return m_resourceFolder; }
    void SetResourceFolder(const QString& folder) { m_resourceFolder = folder; }

    KvoMainWindow* GetMainWindow() const { return m_mainWindow; }
    void SetMainWindow(KvoMainWindow* window) { m_mainWindow = window; }
    UiManager* GetUiManager() const { return m_uiManager.get(); }

    // The document the user works on; null when no model is open. Not owned.
    KvoDocument* GetActiveDocument() const { return m_activeDocument; }
    // The active document's 3D view; null without one.
    KvoView* GetActiveView() const { return m_activeDocument ? m_activeDocument->GetView() : nullptr; }
    // Emits DocumentActivated when the document changes (null: none is active any more).
    void SetActiveDocument(KvoDocument* document);
    // Closes the active document through the host's closer (which may ask the user to save);
    // false when the user refused. True when nothing is open; without a closer the document is
    // only forgotten.
    bool CloseActiveDocument();
    void SetDocumentCloser(std::function<bool(KvoDocument*)> closer) { m_closer = std::move(closer); }
    // Opens a model database file as a document through the host's opener; false when the host
    // set none or the opener failed.
    bool OpenModelFile(const QString& databasePath);
    void SetModelOpener(std::function<bool(const QString&)> opener) { m_opener = std::move(opener); }
    // Creates a new model named name whose database is databasePath through the host's model
    // creator, which opens it as the active document; false when the host set none or the
    // creation failed (a file at that path among the reasons).
    bool NewCityModel(const QString& name, const QString& databasePath);
    void SetModelCreator(std::function<bool(const QString& name, const QString& databasePath)> creator)
    {
        m_creator = std::move(creator);
    }
    // Deletes a model (its database file and its files folder) through the host's model deleter,
    // which closes it first when it is the active document; false when the host set none or the
    // deleter refused (a model that stays open elsewhere, a file that is no model database).
    bool DeleteCityModel(const QString& databasePath);
    void SetModelDeleter(std::function<bool(const QString&)> deleter) { m_deleter = std::move(deleter); }
    // Where new models go: the setting "DefaultModelFolder", else "<home>/Documents/Models".
    QString GetDefaultModelFolder() const;
    // Where the host's logs and result files go: the setting "LogFolder", else
    // "<home>/Documents/Logs".
    QString GetLogFolder() const;
    // The build, the last number of the version ("2013.2.1.3045" gives 3045); 0 when it is none.
    int GetBuildNumber() const;

    QScriptEngine* GetScriptEngine() const { return m_engine; }
    // Emits ScriptEngineInitialized for a new engine; null forgets the engine (before the host
    // destroys it).
    void SetScriptEngine(QScriptEngine* engine);

signals:
    // A script engine is ready: plug-ins add their script objects to it.
    void ScriptEngineInitialized(QScriptEngine* engine);
    // The active document changed; null when none is active. A document that closes while
    // active is announced as null first, while its city model still lives.
    void DocumentActivated(KvoDocument* document);
    // The host upgraded the document's model database to the current layout while opening it.
    void DBUpgraded(kvo::KvoDocument* document);

private:
    QString m_productName;
    QString m_version;
    QSettings* m_settings = nullptr;
    bool m_interactive = true;
    QString m_resourceFolder;
    QPointer<KvoMainWindow> m_mainWindow;
    std::unique_ptr<UiManager> m_uiManager;
    QPointer<QScriptEngine> m_engine;
    QPointer<KvoDocument> m_activeDocument;
    std::function<bool(KvoDocument*)> m_closer;
    std::function<bool(const QString&)> m_opener;
    std::function<bool(const QString&, const QString&)> m_creator;
    std::function<bool(const QString&)> m_deleter;
};

} // namespace kvo
