#pragma once
// The host's main window with its ribbon: tabs built from layout files whose buttons show the
// actions registered under command ids. Plug-ins register their commands, insert their tabs and
// remove them again when they unload.
//
// Below the ribbon, the start page: an HTML page in a web view, built from the host's template
// "<resources>/html/startpage.html" with a tile per recent model file. Plug-ins fill their part of
// it (FillZerodocMenu), put their script objects into it (RegisterServiceCallback, on every load)
// and follow its links of the schemes "kvo-..." (ZerodocLinkClicked). The host's own scheme
// "kvo-open:" opens a recent file through the application's model opener; http and https links go
// to the desktop's browser; any other link is ignored.
//
// GUI thread only.

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <string>

class QAction;
class QPixmap;
class QStackedWidget;
class QTabWidget;
class QUrl;
class QWebView;

namespace kvo {

class KvoMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KvoMainWindow(QWidget* parent = nullptr);
    ~KvoMainWindow() override;

    // The action that buttons of the command id show. owner (may be null) is the object that
    // registered it; the entry goes when the action is destroyed. A second registration replaces
    // the first.
    void RegisterCommand(const std::wstring& id, QAction* action, QObject* owner);
    // Null when the id is not registered.
    QAction* FindCommand(const QString& id) const;

    // Builds the tab of the layout file (RibbonTabLayout) and puts it right after the tab nextTo,
    // or last when there is no such tab; a tab of the same id is replaced. Buttons of commands
    // that are not registered are left out (logged); a button shows its action's text, in two
    // lines when it is long ("Synchronize\nModel"). False (logged) when the file does not load.
    bool InsertRibbonTab(const QString& layoutFile, const QString& nextTo);
    // Nothing when there is no such tab.
    void RemoveRibbonTab(const QString& id);
    QStringList RibbonTabIds() const;
    bool HasRibbonTab(const QString& id) const { return tabIndex(id) >= 0; }
    // Adds a button showing action to the group of the tab, making the tab (last) and the group
    // when they are missing. Tab and group are named by id; they show the host's title for an id
    // of its own ("ID_Tab_Present": "Present"), else the id's words. twoLineLabel, when not empty,
    // is the button's text in place of label; large icons are what the ribbon shows anyway, so
    // largeIcon says nothing here. False for a null action.
    bool AddRibbonButton(const QString& tabId, const QString& group, const QString& label,
                         const QString& twoLineLabel, const QString& toolTip, const QString& keyTip,
                         QAction* action, const QPixmap& icon, bool largeIcon);
    // The command ids of the tab's buttons, in order.
    QStringList RibbonTabCommands(const QString& id) const;
    QString CurrentRibbonTab() const;
    void SetCurrentRibbonTab(const QString& id);

    // Runs every enable rule (UiManager) and tells the current tab to update.
    void RefreshCommands();

    // The start page's view; it lives as long as the window.
    QWebView* GetStartPage() const { return m_startPage; }
    // Builds the page again (template, recent files, FillZerodocMenu) and loads it.
    void RefreshStartPage();
    // The page text of the last refresh, after the plug-ins filled it.
    const QString& GetStartPageHtml() const { return m_startPageHtml; }
    // The recent model files, newest first; the page shows them at its next refresh.
    void SetRecentFiles(const QStringList& paths) { m_recentFiles = paths; }
    const QStringList& GetRecentFiles() const { return m_recentFiles; }
    // Shows the start page (true) or the open model's view.
    void ShowStartPage(bool show);

signals:
    // The tab is shown or asked to bring its commands up to date.
    void UpdateTab(const QString& tabId);
    // The start page's script objects are gone (a new load begins): add them again.
    void RegisterServiceCallback();
    // The page text is about to be loaded: plug-ins replace their markers in it.
    void FillZerodocMenu(QString& htmlContent);
    // A link of a plug-in's scheme ("kvo-..." other than "kvo-open") was clicked.
    void ZerodocLinkClicked(const QUrl& url);

private:
    int tabIndex(const QString& id) const;
    QString startPageTemplate() const;
    QString recentFileTiles() const;
    void onStartPageLink(const QUrl& url);

    QTabWidget* m_ribbon;
    QMap<QString, QPointer<QAction>> m_commands;
    QStackedWidget* m_pages;
    QWebView* m_startPage;
    QString m_startPageHtml;
    QStringList m_recentFiles;
};

} // namespace kvo
