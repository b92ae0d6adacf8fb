/*
 * Keeps the one open city model and connects it to the application, the main window and the
 * settings. The constructor gives the application handlers that capture this object, so its
 * requests to open, create, delete or close a model arrive at the methods here, and the destructor
 * takes the handlers back. Create ends in Open, and Open calls Close once the new model has proved
 * usable. Progress takes a separate path: each report is copied on the thread that makes it and
 * queued to showProgress, which drives the status bar.
 */
#include "host/HostDocuments.h"
#include "host/DocumentView.h"

#include "host/LogSources.h"

#include "core_api/Data/CoreCityModel.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Git/DbVersions.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QSettings>
#include <QStatusBar>

namespace ymr::host {

namespace {

const QString kRecentFilesKey = QStringLiteral("RecentFiles");

// Scales progress to the bar's range of 0 to 1000. A value of 3 out of 8 gives 3000 / 8 = 375;
// without a total the value counts as a percentage, so 50 gives 500. A negative value counts as 0,
// and one at or past the total gives 1000.
int progressPermille(const kvo::Progress& progress)
{
    // The total is at least 1 from here on, so the division below has no zero divisor.
    const long long total = progress.total() > 0 ? progress.total() : 100;
    const long long value = progress.value() < 0 ? 0 : progress.value();
    return static_cast<int>(value >= total ? 1000 : value * 1000 / total);
}

} // namespace

HostDocuments::HostDocuments(kvo::api::CoreCityModelManager& manager, kvo::KvoApplication& application,
                             kvo::KvoMainWindow& window, QSettings& settings)
    : m_manager(manager), m_application(application), m_window(window), m_settings(settings),
      m_progress(new QProgressBar)
{
    m_progress->setRange(0, 1000);
    m_progress->setMaximumWidth(200);
    m_progress->hide();
    // The status bar becomes the bar's parent and deletes it, so the destructor here does not. A
    // permanent widget also stays visible while showMessage displays a text.
    m_window.statusBar()->addPermanentWidget(m_progress);

    m_application.SetModelOpener([this](const QString& path) { return Open(path); });
    m_application.SetModelCreator(
        [this](const QString& name, const QString& path) { return Create(name, path); });
    m_application.SetModelDeleter([this](const QString& path) { return Delete(path); });
    // The argument can be ignored because there is at most one document to close.
    m_application.SetDocumentCloser([this](kvo::KvoDocument*) {
        Close();
        return true;
    });
    // Reports come from worker threads: the bar is updated through queued calls. An operation
    // with its own progress window takes the listener over while it runs.
    QPointer<HostDocuments> self(this);
    kvo::Progress::Listener listener;
    const auto report = [self](const kvo::Progress& progress) {
        // Text and number are taken out now, on the reporting thread, since the queued call runs
        // later, when the progress object may have moved on or ended.
        const QString description = QString::fromStdWString(progress.description());
        const int permille = progressPermille(progress);
        QMetaObject::invokeMethod(
            self.data(),
            [self, description, permille] {
                if (self) {
                    self->showProgress(description, permille);
                }
            },
            Qt::QueuedConnection);
    };
    listener.started = report;
    listener.changed = report;
    // The end of an operation is passed on as -1, which showProgress takes as the order to hide
    // the bar.
    listener.finished = [self](const kvo::Progress&) {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) {
                    self->showProgress(QString(), -1);
                }
            },
            Qt::QueuedConnection);
    };
    kvo::Progress::SetListener(listener);

    m_window.SetRecentFiles(RecentFiles());
    m_window.ShowStartPage(true);
}

// The handlers and the listener refer to this object, so they are cleared before anything is torn
// down. The application lets go of the document before it is destroyed, and the model goes last.
// Unlike Close, this leaves the window's start page alone.
HostDocuments::~HostDocuments()
{
    kvo::Progress::SetListener({});
    m_application.SetModelOpener(nullptr);
    m_application.SetModelCreator(nullptr);
    m_application.SetModelDeleter(nullptr);
    m_application.SetDocumentCloser(nullptr);
    m_application.SetActiveDocument(nullptr);
    m_document.reset();
    m_model.reset();
}

// Any negative permille ends the display and clears the message; 0 is a real value and shows an
// empty bar.
void HostDocuments::showProgress(const QString& description, int permille)
{
    if (permille < 0) {
        m_progress->hide();
        m_window.statusBar()->clearMessage();
        return;
    }
    m_progress->setValue(permille);
    m_progress->show();
    m_window.statusBar()->showMessage(description);
}

QStringList HostDocuments::RecentFiles() const
{
    return m_settings.value(kRecentFilesKey).toStringList();
}

// Moves the path to the front instead of listing it twice: with A, B, C stored, remembering B
// gives B, A, C. A ninth path pushes out the oldest. Paths are compared as text, which works
// because Open passes the absolute form.
void HostDocuments::remember(const QString& path)
{
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > MaxRecentFiles) {
        files.removeLast();
    }
    m_settings.setValue(kRecentFilesKey, files);
    m_window.SetRecentFiles(files);
}

bool HostDocuments::Open(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    bool upgraded = false;
    const std::wstring file = kvo::fromQ(absolute);
    // The new model is opened while the old document is still in place, so a failure can return
    // without having touched it.
    kvo::api::CoreCityModelPtr model = m_manager.openCityModel(file.c_str(), &upgraded);
    if (!model || !model->Db()) {
        KVO_LOG_WARN(logsrc::HostDocuments,
                     (QStringLiteral("The model does not open: ") + absolute).toStdWString());
        return false;
    }
    // From here on the open has succeeded, and the old document and model make room for the new
    // ones.
    Close();
    m_model = model;
    // The document's database shares the model's lifetime.
    const std::shared_ptr<kvo::Database> database(m_model, m_model->Db());
    m_document = std::make_unique<kvo::KvoDocument>(kvo::toQ(m_model->getName()), absolute);
    m_document->SetCityModel(std::make_unique<kvo::ModelCity>(database));
    AttachDocumentView(*m_document, *m_model, m_settings);
    // The repository is looked up at each call, through the document's present city model, because
    // the reload action below replaces that model. A database or repository held from now would be
    // out of date after a reload.
    m_document->GetProposalHandler().SetLister([this](QStringList& names, QString& error) {
        const kvo::ModelCity* city = m_document ? m_document->GetCityModel() : nullptr;
        const std::shared_ptr<kvo::Database> current = city ? city->GetDatabase() : nullptr;
        kvo::DbVersions* repository = current ? current->FeatureRepo() : nullptr;
        if (!repository || !repository->IsValid()) {
            error = QStringLiteral("The model has no repository.");
            return false;
        }
        std::vector<std::wstring> branches;
        std::wstring currentBranch;
        if (!repository->ListBranches(branches, currentBranch)) {
            error = repository->LastError();
            return false;
        }
        for (const std::wstring& branch : branches) {
            names << kvo::toQ(branch);
        }
        return true;
    });
    // The path is captured by value because the action runs after Open has returned.
    m_document->SetReloadAction([this, file] {
        // The file changed underneath (a synchronisation): open it again. Another holder of the
        // model keeps the same one open; it follows the repository's changes itself.
        m_model.reset();
        m_model = m_manager.openCityModel(file.c_str(), nullptr);
        if (!m_model || !m_model->Db()) {
            return false;
        }
        m_document->SetCityModel(
            std::make_unique<kvo::ModelCity>(std::shared_ptr<kvo::Database>(m_model, m_model->Db())));
        // The document's city model held the model through the reopen, so this is the same one
        // that plug-ins were given (the scenario store stays bound to it).
        m_document->GetCityModel()->SetCoreCityModel(m_model);
        return true;
    });
    // Plug-ins keep their files beside the model (the scenario store): they need the model as the
    // core API sees it.
    m_document->GetCityModel()->SetCoreCityModel(m_model);
    // The document becomes active only after it has its city model, view, lister and reload
    // action, so whoever reacts to the change finds it complete.
    m_application.SetActiveDocument(m_document.get());
    remember(absolute);
    m_window.ShowStartPage(false);
    m_window.RefreshCommands();
    // Sent last, when the upgraded document is already the active one.
    if (upgraded) {
        emit m_application.DBUpgraded(m_document.get());
    }
    return true;
}

bool HostDocuments::Create(const QString& name, const QString& path)
{
    const QFileInfo file(path);
    // An existing file is refused before any folder is made. mkpath also succeeds when the folder
    // is already there.
    if (file.exists() || !QDir().mkpath(file.absolutePath())) {
        return false;
    }
    kvo::api::NewCityModelConfig config;
    config.name = kvo::fromQ(name);
    // Held until the document has it: opening finds the model the registry knows.
    const kvo::api::CoreCityModelPtr created =
        m_manager.newCityModel(config, kvo::fromQ(file.absoluteFilePath()).c_str());
    if (!created || !created->Db()) {
        KVO_LOG_WARN(
            logsrc::HostDocuments,
            (QStringLiteral("The model cannot be created: ") + file.absoluteFilePath()).toStdWString());
        return false;
    }
    return Open(file.absoluteFilePath());
}

bool HostDocuments::Delete(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Both sides are made absolute, so a relative path still matches the open document. Closing
    // first drops the references held here, which would otherwise keep the model open during its
    // own deletion.
    if (m_document && QFileInfo(m_document->GetFilePath()).absoluteFilePath() == absolute) {
        Close();
    }
    return m_manager.deleteCityModel(kvo::fromQ(absolute).c_str());
}

// Does nothing without a document, so Open can call it every time. The application forgets the
// document before it is destroyed, and the document goes before the model whose database it uses.
void HostDocuments::Close()
{
    if (!m_document) {
        return;
    }
    m_application.SetActiveDocument(nullptr);
    m_document.reset();
    m_model.reset();
    m_window.ShowStartPage(true);
    m_window.RefreshStartPage();
    m_window.RefreshCommands();
}

} // namespace ymr::host
