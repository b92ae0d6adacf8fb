/*
 * Keeps the ribbon and the start page, and links both to the plug-ins by signals. Each ribbon page
 * carries its tab id and command list as properties, so the tab widget itself is the record that
 * lookups scan. Commands have to be registered before InsertRibbonTab builds a tab from them, as
 * it resolves each id at that moment. The start page goes from template through recent file tiles
 * and the plug-ins' changes into the web view, and its clicked links come back through
 * onStartPageLink.
 */
#include "YMR_Framework/KvoMainWindow.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/LogSources.h"
#include "YMR_Framework/RibbonTabLayout.h"
#include "YMR_Framework/UiManager.h"

#include "YMR_Core/Log.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>
#include <cstdlib>

namespace kvo {

namespace {

// Properties set on each tab's page widget. Tabs are found by the id stored here, so a translated
// or changed title does not matter.
const char* const kTabIdProperty = "ribbonTabId";
const char* const kCommandsProperty = "ribbonCommands";

const QString kRecentFilesMarker = QStringLiteral("<!-- KVO:RECENTFILES -->");
const QString kOpenScheme = QStringLiteral("kvo-open");

// Used when the resource folder has no template: the markers the plug-ins and the host fill.
const char* const kDefaultStartPage = "<html><head><meta charset=\"utf-8\"></head><body>\n"
                                      "<div id=\"top-wrapper\"><h1>%1</h1></div>\n"
                                      "<div id=\"recent-files\">"
                                      "<!-- KVO:RECENTFILES -->"
                                      "</div>\n"
                                      "<div id=\"service-menu\">"
                                      "<!-- KVO:SERVICEMENU -->"
                                      "</div>\n"
                                      "</body></html>\n";

// The title a tab or group of the host's own shows for its id ("ID_Tab_Present", "ID_Storytelling"):
// the host's name for it, else the id without its prefix, its words apart ("ID_Tab_CityData" gives
// "City Data"). Any other text is a title already.
QString ribbonTitle(const QString& id)
{
    // Filled and translated on the first call and then kept, so a translator installed later does
    // not change these titles.
    static const QMap<QString, QString> known = {
        {QStringLiteral("ID_Tab_Home"), QObject::tr("Home")},
        {QStringLiteral("ID_Tab_Manage"), QObject::tr("Manage")},
        {QStringLiteral("ID_Tab_Present"), QObject::tr("Present")},
        {QStringLiteral("ID_Storytelling"), QObject::tr("Storytelling")},
    };
    const auto found = known.constFind(id);
    if (found != known.constEnd()) {
        return *found;
    }
    if (!id.startsWith(QLatin1String("ID_"))) {
        return id;
    }
    // 7 and 3 are the lengths of "ID_Tab_" and "ID_". The longer prefix is tested first, because
    // an id with it also starts with the shorter one.
    QString name = id.mid(id.startsWith(QLatin1String("ID_Tab_")) ? 7 : 3);
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    QString title;
    for (int i = 0; i < name.size(); ++i) {
        // A space goes only between a small letter and a capital after it, so a run of capitals
        // stays together: "ID_Tab_GISData" gives "GISData".
        if (i > 0 && name.at(i).isUpper() && name.at(i - 1).isLower()) {
            title += QLatin1Char(' ');
        }
        title += name.at(i);
    }
    // An id that is nothing but its prefix leaves no words, so the id itself is shown.
    return title.isEmpty() ? id : title;
}

// A button's label as the ribbon shows it: two lines, split at the space nearest the middle, when
// it has more than one word and more than ten characters ("Synchronize\nModel").
QString ribbonLabel(const QString& text)
{
    if (text.size() <= 10 || !text.contains(QLatin1Char(' '))) {
        return text;
    }
    int split = -1;
    for (int i = 0; i < text.size(); ++i) {
        // The strict comparison keeps the earlier of two spaces equally near. "Add New Road Map"
        // has 16 characters and its middle at 8; of the spaces at 3, 7 and 12 the one at 7 wins,
        // giving "Add New" over "Road Map".
        if (text.at(i) == QLatin1Char(' ') &&
            (split < 0 || std::abs(i - text.size() / 2) < std::abs(split - text.size() / 2))) {
            split = i;
        }
    }
    return text.left(split) + QLatin1Char('\n') + text.mid(split + 1);
}

// toHtmlEscaped leaves the apostrophe as it is; replacing it too lets the result stand in an
// attribute with either kind of quote.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

} // namespace

KvoMainWindow::KvoMainWindow(QWidget* parent)
    : QMainWindow(parent), m_ribbon(new QTabWidget(this)), m_pages(new QStackedWidget(this)),
      m_startPage(new QWebView(m_pages))
{
    m_ribbon->setDocumentMode(true);
    setMenuWidget(m_ribbon);

    m_startPage->setObjectName(QStringLiteral("StartPage"));
    QWebSettings* web = m_startPage->settings();
    web->setAttribute(QWebSettings::PluginsEnabled, false);
    web->setAttribute(QWebSettings::JavaEnabled, false);
    web->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    // Without delegation the view would follow links itself and linkClicked would not be emitted,
    // so onStartPageLink would never run.
    m_startPage->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(m_startPage, &QWebView::linkClicked, this, &KvoMainWindow::onStartPageLink);
    // One signal is connected straight to the other. The frame drops its script objects whenever a
    // new load clears the window object, so plug-ins have to add theirs each time, not once.
    connect(m_startPage->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &KvoMainWindow::RegisterServiceCallback);
    auto* modelView = new QLabel(tr("The open model"), m_pages);
    modelView->setAlignment(Qt::AlignCenter);
    // The order matters: ShowStartPage selects index 0 for the start page and index 1 for the
    // model view.
    m_pages->addWidget(m_startPage);
    m_pages->addWidget(modelView);
    setCentralWidget(m_pages);
    connect(m_ribbon, &QTabWidget::currentChanged, this, [this](int index) {
        // The index is -1 when the last tab has been removed; there is no page to read an id from
        // then.
        if (index >= 0) {
            emit UpdateTab(m_ribbon->widget(index)->property(kTabIdProperty).toString());
        }
    });
}

KvoMainWindow::~KvoMainWindow() = default;

void KvoMainWindow::RegisterCommand(const std::wstring& id, QAction* action, QObject* owner)
{
    Q_UNUSED(owner);
    const QString key = QString::fromStdWString(id);
    if (key.isEmpty() || !action) {
        return;
    }
    m_commands.insert(key, action);
}

QAction* KvoMainWindow::FindCommand(const QString& id) const
{
    // An unknown id gives a default, null pointer, and a destroyed action has turned its entry
    // null, so callers need only one null check for both.
    return m_commands.value(id).data();
}

int KvoMainWindow::tabIndex(const QString& id) const
{
    for (int i = 0; i < m_ribbon->count(); ++i) {
        if (m_ribbon->widget(i)->property(kTabIdProperty).toString() == id) {
            return i;
        }
    }
    return -1;
}

bool KvoMainWindow::InsertRibbonTab(const QString& layoutFile, const QString& nextTo)
{
    RibbonTabLayout layout;
    QString error;
    if (!RibbonTabLayout::Read(layoutFile, layout, &error)) {
        KVO_LOG_ERROR(logsrc::KvoMainWindow, error.toStdWString());
        return false;
    }
    auto* page = new QWidget;
    // Set before the page is inserted: the first tab of an empty ribbon becomes current during
    // insertTab, and the UpdateTab sent from there reads this id.
    page->setProperty(kTabIdProperty, layout.id);
    auto* row = new QHBoxLayout(page);
    QStringList commands;
    for (const RibbonTabLayout::Group& group : layout.groups) {
        auto* box = new QGroupBox(group.header, page);
        auto* buttons = new QHBoxLayout(box);
        for (const QString& command : group.commands) {
            QAction* action = FindCommand(command);
            if (!action) {
                KVO_LOG_WARN(logsrc::KvoMainWindow,
                             QStringLiteral("The tab %1 names the command %2, which is not registered.")
                                 .arg(layout.id, command)
                                 .toStdWString());
                continue;
            }
            auto* button = new QToolButton(box);
            button->setDefaultAction(action);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            // The label follows the action's text (the button resets it to the action's first).
            const auto label = [button, action] { button->setText(ribbonLabel(action->iconText())); };
            label();
            // The button is the connection's context, so the connection ends with the button and
            // the lambda does not run on a deleted one after the tab is removed.
            connect(action, &QAction::changed, button, label);
            buttons->addWidget(button);
            commands << command;
        }
        row->addWidget(box);
    }
    // Keeps the groups to the left. AddRibbonButton relies on this stretch being the row's last
    // item.
    row->addStretch();
    page->setProperty(kCommandsProperty, commands);

    // The old tab goes only now, so a layout that fails to load leaves it in place. It must also
    // go before nextTo is looked up, since removal shifts the indexes: with tabs A, B, C,
    // replacing A next to B finds B at 0 and inserts at 1, giving B, A, C. Taking B's old index 1
    // would put A after C.
    RemoveRibbonTab(layout.id);
    const int after = tabIndex(nextTo);
    m_ribbon->insertTab(after < 0 ? m_ribbon->count() : after + 1, page,
                        layout.header.isEmpty() ? ribbonTitle(layout.id) : layout.header);
    return true;
}

bool KvoMainWindow::AddRibbonButton(const QString& tabId, const QString& group, const QString& label,
                                    const QString& twoLineLabel, const QString& toolTip,
                                    const QString& keyTip, QAction* action, const QPixmap& icon,
                                    bool largeIcon)
{
    Q_UNUSED(largeIcon);
    if (!action) {
        return false;
    }
    int index = tabIndex(tabId);
    if (index < 0) {
        auto* page = new QWidget;
        page->setProperty(kTabIdProperty, tabId);
        auto* row = new QHBoxLayout(page);
        row->addStretch();
        index = m_ribbon->addTab(page, ribbonTitle(tabId));
    }
    QWidget* page = m_ribbon->widget(index);
    // The cast holds because the pages made here and in InsertRibbonTab both get a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    QGroupBox* box = nullptr;
    for (QGroupBox* candidate : page->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Groups made by this method carry their id as object name; groups from a layout file have
        // only their header as title, so both are compared.
        if (candidate->objectName() == group || candidate->title() == group) {
            box = candidate;
        }
    }
    if (!box) {
        box = new QGroupBox(ribbonTitle(group), page);
        box->setObjectName(group);
        new QHBoxLayout(box);
        // Before the stretch that closes the row.
        row->insertWidget(std::max(0, row->count() - 1), box);
    }
    auto* button = new QToolButton(box);
    button->setDefaultAction(action);
    // setDefaultAction has just copied the action's text, tool tip and icon to the button, so the
    // caller's own values must be set after it.
    button->setText(twoLineLabel.isEmpty() ? label : twoLineLabel);
    button->setToolTip(toolTip);
    button->setIcon(icon.isNull() ? action->icon() : QIcon(icon));
    button->setProperty("keyTip", keyTip);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    box->layout()->addWidget(button);
    QStringList commands = page->property(kCommandsProperty).toStringList();
    // This call takes no command id, so the tab's list gets the action's object name.
    commands << action->objectName();
    page->setProperty(kCommandsProperty, commands);
    return true;
}

void KvoMainWindow::RemoveRibbonTab(const QString& id)
{
    const int index = tabIndex(id);
    if (index >= 0) {
        QWidget* page = m_ribbon->widget(index);
        // removeTab only takes the page out of the ribbon and does not delete it. Deleting it also
        // destroys its groups and buttons, but not the actions, which the buttons do not own.
        m_ribbon->removeTab(index);
        delete page;
    }
}

QStringList KvoMainWindow::RibbonTabIds() const
{
    QStringList ids;
    for (int i = 0; i < m_ribbon->count(); ++i) {
        ids << m_ribbon->widget(i)->property(kTabIdProperty).toString();
    }
    return ids;
}

QStringList KvoMainWindow::RibbonTabCommands(const QString& id) const
{
    const int index = tabIndex(id);
    return index < 0 ? QStringList() : m_ribbon->widget(index)->property(kCommandsProperty).toStringList();
}

QString KvoMainWindow::CurrentRibbonTab() const
{
    QWidget* page = m_ribbon->currentWidget();
    return page ? page->property(kTabIdProperty).toString() : QString();
}

void KvoMainWindow::SetCurrentRibbonTab(const QString& id)
{
    const int index = tabIndex(id);
    if (index >= 0) {
        // Selecting the tab that is already current changes nothing, so UpdateTab is not emitted;
        // RefreshCommands emits it in that case.
        m_ribbon->setCurrentIndex(index);
    }
}

void KvoMainWindow::RefreshCommands()
{
    if (KvoApplication* app = KvoApplication::Instance()) {
        // The enable rules run first, so slots of UpdateTab find the actions already up to date.
        app->GetUiManager()->UpdateAll();
    }
    const QString current = CurrentRibbonTab();
    if (!current.isEmpty()) {
        emit UpdateTab(current);
    }
}

QString KvoMainWindow::startPageTemplate() const
{
    const KvoApplication* app = KvoApplication::Instance();
    const QString folder = app ? app->GetResourceFolder() : QString();
    if (!folder.isEmpty()) {
        // Read again at each refresh, so a changed template shows without a restart. A file that
        // cannot be opened leads to the built-in page below.
        QFile file(QDir(folder).filePath(QStringLiteral("html/startpage.html")));
        if (file.open(QIODevice::ReadOnly)) {
            return QString::fromUtf8(file.readAll());
        }
    }
    return QString::fromLatin1(kDefaultStartPage).arg(escaped(app ? app->GetProductName() : windowTitle()));
}

QString KvoMainWindow::recentFileTiles() const
{
    QString tiles;
    for (const QString& path : m_recentFiles) {
        // A comment cannot hold "--": such a path gets no marker for the plug-ins.
        const QString marker = path.contains(QLatin1String("--"))
                                   ? QString()
                                   : QStringLiteral("<!-- KVO:SERVICEOVERLAY %1 -->\n").arg(path);
        // All five texts go in with one arg call, which does not search inserted text for place
        // markers. Chained calls would: the path "C:/a b" is encoded as "C%3A%2Fa%20b", where "%3"
        // and "%2" look like markers.
        tiles +=
            QStringLiteral("<div class=\"mru-wrapper\">\n<a href=\"%1:%2\" title=\"%3\">\n"
                           "<div class=\"mru-item\">\n%4<img src=\"model_100.png\" width=100 height=100 />\n"
                           "</div>\n<p class=\"mru-filename\">%5</p>\n</a>\n</div>\n")
                .arg(kOpenScheme, QString::fromLatin1(QUrl::toPercentEncoding(path)), escaped(path), marker,
                     escaped(QFileInfo(path).completeBaseName()));
    }
    return tiles;
}

void KvoMainWindow::RefreshStartPage()
{
    QString html = startPageTemplate();
    // The tiles go in before the signal, so plug-ins also find the overlay marker inside each
    // tile, not just those of the template.
    html.replace(kRecentFilesMarker, recentFileTiles());
    // Slots change the text through the reference, so they must be connected directly; the stored
    // copy and the loaded page are taken after they return.
    emit FillZerodocMenu(html);
    m_startPageHtml = html;
    const KvoApplication* app = KvoApplication::Instance();
    const QString folder = app ? app->GetResourceFolder() : QString();
    // The closing slash makes "html" the folder that relative links start from: "model_100.png" is
    // then looked up inside it. Without the slash the last part of the base would be dropped and
    // the picture sought one folder higher.
    const QUrl base =
        folder.isEmpty()
            ? QUrl()
            : QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("html")) + QLatin1Char('/'));
    m_startPage->setHtml(html, base);
}

void KvoMainWindow::ShowStartPage(bool show)
{
    m_pages->setCurrentIndex(show ? 0 : 1);
}

void KvoMainWindow::onStartPageLink(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme == kOpenScheme) {
        // Undoes the encoding of recentFileTiles: "kvo-open:C%3A%2Fa%20b" loses its scheme and
        // becomes "C:/a b". The text is taken fully encoded so that it is decoded just once, and a
        // path with a real "%" in it comes back unchanged.
        const QString path =
            QUrl::fromPercentEncoding(url.toString(QUrl::RemoveScheme | QUrl::FullyEncoded).toLatin1());
        // The page may only open what the host listed on it.
        KvoApplication* app = KvoApplication::Instance();
        // The path must match an entry exactly. The current list counts, not the one the page was
        // built from, so a tile whose path has since been dropped opens nothing.
        if (app && m_recentFiles.contains(path)) {
            app->OpenModelFile(path);
        }
    } else if (scheme.startsWith(QLatin1String("kvo-"))) {
        // Reached only after "kvo-open" was ruled out, which has the same prefix and would
        // otherwise go to the plug-ins.
        emit ZerodocLinkClicked(url);
    } else if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
        QDesktopServices::openUrl(url);
    }
}

} // namespace kvo
