#pragma once
// What ymr-host gives the plug-ins about models: the active document (one model open at a time,
// opened through the application's model opener or from the start page's recent files), its
// proposal lister (the local branches of the model's repository), the recent files (settings
// "RecentFiles", newest first, at most 8), DBUpgraded when opening upgraded the model database,
// and a progress window: kvo::Progress reports that no operation's own window takes show in the
// main window's status bar. GUI thread.

#include "core_api/Data/CoreCityModelManager.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QProgressBar;
class QSettings;

namespace kvo {
class KvoApplication;
class KvoDocument;
class KvoMainWindow;
} // namespace kvo

namespace ymr::host {

class HostDocuments : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxRecentFiles = 8;

    // All must outlive this object. Sets the application's model opener, creator and deleter,
    // document closer and the progress listener, and shows the start page.
    HostDocuments(kvo::api::CoreCityModelManager& manager, kvo::KvoApplication& application,
                  kvo::KvoMainWindow& window, QSettings& settings);
    ~HostDocuments() override;

    // Opens the model database as the active document (closing the one open before); false, with
    // nothing changed, when the model does not open.
    bool Open(const QString& path);
    // Creates a new model of that name at the path (folders made) and opens it; false, with
    // nothing changed, when a file is there already or the creation fails.
    bool Create(const QString& name, const QString& path);
    // Deletes the model at the path (database and files folder), closing the active document
    // first when it is that model; false when the model stays open elsewhere or is no model.
    bool Delete(const QString& path);
    // Closes the active document and shows the start page again.
    void Close();
    kvo::KvoDocument* Active() const { return m_document.get(); }
    QStringList RecentFiles() const;

private:
    void remember(const QString& path);
    void showProgress(const QString& description, int permille);

    kvo::api::CoreCityModelManager& m_manager;
    kvo::KvoApplication& m_application;
    kvo::KvoMainWindow& m_window;
    QSettings& m_settings;
    kvo::api::CoreCityModelPtr m_model;
    std::unique_ptr<kvo::KvoDocument> m_document;
    QProgressBar* m_progress; // owned by the status bar
};

} // namespace ymr::host
