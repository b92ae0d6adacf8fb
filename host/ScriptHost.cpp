/*
 * Gives scripts a view of the running host: documents, ribbon, start page, pictures, commands and
 * widgets. install places this object and its helpers in the engine's global object, and script
 * calls then arrive at the methods here, which pass them on to HostDocuments, the main window or a
 * child helper. runCommand and the item view methods let a script act as a user would, with
 * DialogAnswers replying to the dialogs that appear. The application is looked up at each call, so
 * most queries give an empty result when there is none.
 */
#include "host/ScriptHost.h"

#include "host/ScriptThemes.h"
#include "host/ScriptTimeline.h"

#include "host/Camera/ScriptCamera.h"

#include "host/DialogAnswers.h"
#include "host/HostDocuments.h"
#include "host/ScriptModelManager.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/ScriptGeometry.h"
#include "YMR_Framework/UiManager.h"
#include "YMR_Framework/WidgetScreenshots.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScriptContext>
#include <QScriptEngine>
#include <QStringList>
#include <QTimer>
#include <QWebView>

#include <cstdio>

namespace ymr::host {

// The helpers are children of this object and are deleted with it.
ScriptHost::ScriptHost(kvo::api::CoreCityModelManager& manager, HostDocuments* documents, QObject* parent)
    : QObject(parent), m_manager(manager), m_documents(documents),
      m_models(new ScriptModelManager(manager, this)), m_timeline(new ScriptTimeline(this)),
      m_themes(new ScriptThemes(this)), m_camera(new ScriptCamera(this)), m_dialogs(new DialogAnswers(this))
{
    m_models->setObjectName(QStringLiteral("models"));
}

ScriptHost::~ScriptHost() = default;

// QtOwnership keeps the engine's garbage collector from deleting these objects. The models and
// timeline helpers get no global of their own; scripts reach them as properties of host. print is
// a plain function, so it receives this object as its extra argument.
void ScriptHost::install(QScriptEngine& engine)
{
    QScriptValue global = engine.globalObject();
    global.setProperty(QStringLiteral("print"), engine.newFunction(printFunction, this));
    global.setProperty(QStringLiteral("host"), engine.newQObject(this, QScriptEngine::QtOwnership));
    global.setProperty(QStringLiteral("themes"), engine.newQObject(m_themes, QScriptEngine::QtOwnership));
    global.setProperty(QStringLiteral("camera"), engine.newQObject(m_camera, QScriptEngine::QtOwnership));
    qvne::js::installGeometry(engine);
}

// Every argument is turned into text, so print(1, "a") writes "1 a", and print() writes an empty
// line.
QScriptValue ScriptHost::printFunction(QScriptContext* context, QScriptEngine* engine, void* self)
{
    QStringList parts;
    for (int i = 0; i < context->argumentCount(); ++i) {
        parts << context->argument(i).toString();
    }
    static_cast<const ScriptHost*>(self)->print(parts.join(QLatin1Char(' ')));
    return engine->undefinedValue();
}

void ScriptHost::setPrinter(Printer printer)
{
    m_printer = std::move(printer);
}

QString ScriptHost::userDataFolder() const
{
    return kvo::toQ(m_manager.getUserDataFolder());
}

QString ScriptHost::resourceDataFolder() const
{
    return kvo::toQ(m_manager.getResourceDataFolder());
}

QStringList ScriptHost::ribbonTabs() const
{
    const kvo::KvoApplication* app = kvo::KvoApplication::Instance();
    return app && app->GetMainWindow() ? app->GetMainWindow()->RibbonTabIds() : QStringList();
}

QStringList ScriptHost::ribbonCommands(const QString& tab) const
{
    const kvo::KvoApplication* app = kvo::KvoApplication::Instance();
    return app && app->GetMainWindow() ? app->GetMainWindow()->RibbonTabCommands(tab) : QStringList();
}

// Reads the action's state as it stands, without running its enable rule first as runCommand does.
bool ScriptHost::commandEnabled(const QString& id) const
{
    const kvo::KvoApplication* app = kvo::KvoApplication::Instance();
    const QAction* action = app && app->GetMainWindow() ? app->GetMainWindow()->FindCommand(id) : nullptr;
    return action && action->isEnabled();
}

QObject* ScriptHost::models() const
{
    return m_models;
}

QObject* ScriptHost::timeline() const
{
    return m_timeline;
}

void ScriptHost::print(const QString& line) const
{
    if (m_printer) {
        m_printer(line);
        return;
    }
    // Written by length as UTF-8 and flushed for each line, so the output appears at once even
    // when standard output is a pipe or a file.
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString ScriptHost::activeDocument() const
{
    const kvo::KvoDocument* document = m_documents ? m_documents->Active() : nullptr;
    return document ? document->GetFilePath() : QString();
}

bool ScriptHost::openDocument(const QString& path)
{
    return m_documents && m_documents->Open(path);
}

void ScriptHost::closeDocument()
{
    if (m_documents) {
        m_documents->Close();
    }
}

QString ScriptHost::startPage() const
{
    const kvo::KvoApplication* app = kvo::KvoApplication::Instance();
    return app && app->GetMainWindow() ? app->GetMainWindow()->GetStartPageHtml() : QString();
}

void ScriptHost::refreshStartPage()
{
    const kvo::KvoApplication* app = kvo::KvoApplication::Instance();
    if (app && app->GetMainWindow()) {
        app->GetMainWindow()->RefreshStartPage();
    }
}

// A negative time counts as 0 and 100000 is cut to 60000. The local loop handles all events
// meanwhile, so other code, user input included, can run before this returns.
void ScriptHost::processEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(qBound(0, ms, 60000), &loop, &QEventLoop::quit);
    loop.exec();
}

bool ScriptHost::saveWindowImage(const QString& path)
{
    const kvo::KvoApplication* app = kvo::KvoApplication::Instance();
    kvo::KvoMainWindow* window = app ? app->GetMainWindow() : nullptr;
    if (!window) {
        return false;
    }
    window->resize(1280, 800);
    window->show();
    // The page's pictures load after its text; give them a moment once the page is there.
    QWebView* page = window->GetStartPage();
    // The wait ends with whichever comes first, the page's loadFinished or the limit of 5 seconds,
    // so a page that does not report back cannot hang the script. The connections are made before
    // the refresh so that the signal is not missed.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(page, &QWebView::loadFinished, &loop, &QEventLoop::quit);
    limit.start(5000);
    window->RefreshStartPage();
    loop.exec();
    processEvents(500);
    return window->grab().save(path, "PNG");
}

QStringList ScriptHost::screenshotNames() const
{
    return kvo::WidgetScreenshots::Names();
}

bool ScriptHost::screenshot(const QString& name, const QString& path)
{
    QString error;
    if (!kvo::WidgetScreenshots::Write(name, path, error)) {
        print(QStringLiteral("screenshot: ") + error);
        return false;
    }
    return true;
}

// Looks the id up in three steps: as a command id, as the object name of an action anywhere in the
// main window, and, when it holds a slash, as an action inside a named window. Errors go through
// QScriptable's context(), which exists only while a script is making the call.
void ScriptHost::runCommand(const QString& id)
{
    kvo::KvoApplication* app = kvo::KvoApplication::Instance();
    kvo::KvoMainWindow* main = app ? app->GetMainWindow() : nullptr;
    QAction* action = main ? main->FindCommand(id) : nullptr;
    if (main && !action) {
        // For "layers/add" the window is "layers" and the action "add". Without a slash the index
        // is -1, so mid(0) gives the whole id and the search covers the main window.
        const int slash = id.indexOf(QLatin1Char('/'));
        QObject* within = slash < 0 ? main : window(id.left(slash));
        const QList<QAction*> found =
            within ? within->findChildren<QAction*>(id.mid(slash + 1)) : QList<QAction*>();
        if (found.size() > 1) {
            // throwError only records the exception in the engine and the C++ code runs on, so a
            // return has to follow.
            context()->throwError(QStringLiteral("runCommand: \"%1\" names %2 actions; name the window too "
                                                 "(\"window/action\")")
                                      .arg(id)
                                      .arg(found.size()));
            return;
        }
        // value(0) gives null for an empty list, which leads to the "no command" error below. An
        // unknown window ends there too.
        action = found.value(0);
    }
    if (!action) {
        context()->throwError(QStringLiteral("runCommand: there is no command \"%1\"").arg(id));
        return;
    }
    // The enable rule runs first because the action may still carry the state of an earlier
    // moment. The application exists here, since an action can only have come from its main
    // window.
    app->GetUiManager()->UpdateAction(action);
    if (!action->isEnabled()) {
        context()->throwError(QStringLiteral("runCommand: the command \"%1\" is disabled").arg(id));
        return;
    }
    // Discards failures left from before, so that those collected below belong to this command
    // alone.
    m_dialogs->takeFailures();
    // With answers to give, the command meets the script as it would meet a user: its message
    // boxes are shown (and answered) rather than logged and declined.
    const bool interactive = app->IsInteractive();
    app->SetInteractive(interactive || m_dialogs->active());
    // Slots connected directly run inside trigger, including the dialogs they open, so the
    // failures are complete when it returns.
    action->trigger();
    // Restored before an error can be thrown, so the script's answers do not change the mode for
    // later work.
    app->SetInteractive(interactive);
    const QStringList failures = m_dialogs->takeFailures();
    if (!failures.isEmpty()) {
        context()->throwError(
            QStringLiteral("runCommand \"%1\": %2").arg(id, failures.join(QStringLiteral("; "))));
    }
}

// Searches the main window's descendants at any depth, but not the window itself. An empty name is
// refused because findChild could then return some unnamed or arbitrary widget.
QObject* ScriptHost::window(const QString& name) const
{
    const kvo::KvoApplication* app = kvo::KvoApplication::Instance();
    kvo::KvoMainWindow* main = app ? app->GetMainWindow() : nullptr;
    return main && !name.isEmpty() ? main->findChild<QWidget*>(name) : nullptr;
}

void ScriptHost::answerDialogs(const QScriptValue& answers)
{
    m_dialogs->setAnswers(answers);
}

// Reads the model the view shows, so a sorting or filtering proxy gives its own order and rows.
// Only top-level rows are read; the children in a tree are left out. A table of 2 rows and 3
// columns gives two lists of three texts.
QVariantList ScriptHost::itemTexts(QObject* view)
{
    auto* items = qobject_cast<QAbstractItemView*>(view);
    const QAbstractItemModel* model = items ? items->model() : nullptr;
    if (!model) {
        context()->throwError(QScriptContext::TypeError, QStringLiteral("itemTexts: no item view given"));
        return {};
    }
    QVariantList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column) {
            cells << model->index(row, column).data(Qt::DisplayRole).toString();
        }
        rows << QVariant(cells);
    }
    return rows;
}

void ScriptHost::setItemChecked(QObject* view, int row, int column, bool checked)
{
    auto* items = qobject_cast<QAbstractItemView*>(view);
    QAbstractItemModel* model = items ? items->model() : nullptr;
    // A missing model gives an invalid index, so one check covers a wrong object, a cell out of
    // range and, through the flags, a cell without a check box.
    const QModelIndex cell = model ? model->index(row, column) : QModelIndex();
    if (!cell.isValid() || !(model->flags(cell) & Qt::ItemIsUserCheckable)) {
        context()->throwError(QScriptContext::TypeError,
                              QStringLiteral("setItemChecked: no cell with a check box at row %1, column %2")
                                  .arg(row)
                                  .arg(column));
        return;
    }
    // Going through setData with the check state role lets the model apply its own rules and send
    // its change signals.
    model->setData(cell, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

} // namespace ymr::host
