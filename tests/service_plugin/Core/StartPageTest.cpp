// The start page's service menu against nimbra-local: what it shows signed out, expired, with
// only invitations and with a group of seven models; names from the service stay text in the
// page; the page's script reaches one callback only; recent files of online models get their
// overlay.

#include "service_plugin/Core/LoadedService.h"

#include "host/QtPrinters.h"

#include "service_plugin/Managers/ManagerHooks.h"
#include "service_plugin/Managers/Model/ModelManagerHooks.h"
#include "service_plugin/Widgets/DialogHooks.h"

#include "support/ModelCopy.h"

#include "YMR_Core/StringUtils.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace {

using ymrtest::LoadedService;

class StartPage : public LoadedService
{
protected:
    // The page as the host shows it, once loaded.
    QWebFrame* ShownPage()
    {
        QWebView* view = m_window->GetStartPage();
        QSignalSpy loaded(view, &QWebView::loadFinished);
        m_window->RefreshStartPage();
        // A page whose pictures are all data may load before the call returns.
        EXPECT_TRUE(!loaded.isEmpty() || loaded.wait(10000));
        return view->page()->mainFrame();
    }
    static QStringList Texts(QWebFrame* frame, const QString& selector)
    {
        QStringList texts;
        for (const QWebElement& e : frame->findAllElements(selector)) {
            texts << e.toPlainText().trimmed();
        }
        return texts;
    }
};

TEST_F(StartPage, SignedOutOnlyOffersTheLogInAndAnExpiredSessionSaysSo)
{
    QString menu = Menu();
    EXPECT_EQ(menu.count("href=\"kvo-"), 1);
    EXPECT_TRUE(menu.contains("href=\"kvo-login:\""));
    EXPECT_FALSE(menu.contains("expired"));
    EXPECT_TRUE(m_window->GetStartPageHtml().contains("kvo-login:")) << "the host shows the menu at load";

    SignIn("ada.planner");
    EXPECT_FALSE(Menu().contains("kvo-login:"));
    Service().GetLoginManager().OnLoginExpired();
    menu = Menu();
    EXPECT_TRUE(menu.contains("href=\"kvo-login:\""));
    EXPECT_FALSE(menu.contains("kvo-refresh:"));
    EXPECT_TRUE(menu.contains("color: #ff3333") &&
                menu.contains("Your session has expired or you do not have permissions."))
        << menu.toStdString();
}

TEST_F(StartPage, OnlyPendingInvitationsShowNoGroupsAndTheInvitations)
{
    SignIn("pat.pending");
    const QString menu = Menu();
    EXPECT_TRUE(menu.contains("No groups found.")) << menu.toStdString();
    const int invitations = menu.indexOf("kvo-groups:");
    const int refresh = menu.indexOf("kvo-refresh:");
    ASSERT_GE(invitations, 0);
    EXPECT_GT(refresh, invitations);
    EXPECT_TRUE(menu.mid(invitations, refresh - invitations).contains("2 Pending Invitations"));
    EXPECT_FALSE(menu.contains("kvo-onlinemodels:"));
    EXPECT_FALSE(menu.contains("<select"));
}

TEST_F(StartPage, AGroupOfSevenModelsShowsTheFiveNewestWithLongNamesCut)
{
    SignIn("ada.planner");
    PickGroup(7);
    ASSERT_EQ(Page().GetSelectedGroup().GetGroupId(), 7);
    QWebFrame* frame = ShownPage();
    // Models 11 to 17 are an hour apart, 17 the newest.
    EXPECT_EQ(Texts(frame, "#service-models p.mru-filename"),
              QStringList({"Riverside #1?", "Railway yard", "Stadium", "Harbour district ...", "Old Town"}));
    EXPECT_TRUE(Menu().contains("(Showing 5 of 7 models)"));
    EXPECT_TRUE(Menu().contains(">Riverside #1?</p>")) << "a name of 13 characters shows whole";

    // The download link carries the name so that "#" and "?" survive; the page asks the service
    // for nothing itself.
    const QWebElement first = frame->findFirstElement("#service-models a");
    EXPECT_EQ(QUrl(first.attribute("href")).toString(QUrl::RemoveScheme | QUrl::FullyEncoded),
              "Riverside%20%231%3F");
    EXPECT_EQ(first.attribute("title"), "Click to download Riverside #1?");
    EXPECT_FALSE(Menu().contains("getmodelpreview"));

    EXPECT_EQ(Page().GetRefreshRequests(), 0);
    EXPECT_TRUE(Menu().contains("kvo-onlinemodels:"));
    EXPECT_FALSE(Menu().contains("Pending Invitation"));
}

TEST_F(StartPage, NamesFromTheServiceStayTextAndTheScriptReachesOneCallback)
{
    SignIn("ada.planner");
    PickGroup(8);
    ASSERT_EQ(Page().GetSelectedGroup().GetGroupId(), 8);
    QWebFrame* frame = ShownPage();

    const QString groupName = "<img src=x onerror=\"ServiceCallback.OnUserGroupsChanged(9)\">'&amp;";
    EXPECT_TRUE(frame->findAllElements("img[onerror]").toList().isEmpty()) << "the group name is no markup";
    QStringList options;
    for (const QWebElement& option : frame->findAllElements("select option")) {
        options << option.toPlainText();
    }
    EXPECT_TRUE(options.contains(groupName + "@Test Town")) << options.join("\n").toStdString();
    EXPECT_EQ(frame->findFirstElement("select").attribute("title"), groupName + "@Test Town");
    EXPECT_EQ(Texts(frame, "#service-models p.mru-filename"), QStringList({"<b>Bold</b> & \"qu..."}));
    EXPECT_TRUE(frame->findAllElements("#service-models b").toList().isEmpty());

    // Only the group callback acts: the script bridge lists every QObject's slots and properties,
    // but deleting the object or renaming it does nothing.
    EXPECT_EQ(frame->evaluateJavaScript("typeof ServiceCallback.OnUserGroupsChanged").toString(), "function");
    QObject* callback = Page().findChild<QObject*>("ServiceCallback");
    ASSERT_NE(callback, nullptr);
    QPointer<QObject> alive(callback);
    frame->evaluateJavaScript("ServiceCallback.objectName = 'renamed';"
                              "try { ServiceCallback.deleteLater(); } catch (e) {}");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_FALSE(alive.isNull()) << "the page deleted the callback";
    EXPECT_EQ(callback->objectName(), "ServiceCallback");
    for (const char* member : {"LoadUserGroups", "OnZerodocLinkClicked", "OnSslErrors", "RequestRefresh"}) {
        EXPECT_EQ(
            frame->evaluateJavaScript(QStringLiteral("typeof ServiceCallback.%1").arg(member)).toString(),
            "undefined")
            << member;
    }

    // The page picks a group through it; an id of no group of the user falls back.
    QSignalSpy listed(&Page(), &kvo::ZeroDocPage::ModelListChanged);
    frame->evaluateJavaScript("ServiceCallback.OnUserGroupsChanged(7)");
    ASSERT_TRUE(listed.wait(15000));
    EXPECT_EQ(Page().GetSelectedGroup().GetGroupId(), 7);
    EXPECT_EQ(Service().GetUserPreferenceManager().GetUserPreference(false).GetLastUsedGroup().GetGroupId(),
              7);
    Page().OnUserGroupsChanged(99);
    EXPECT_EQ(Page().GetSelectedGroup().GetGroupId(), 7) << "an id of no group of the user falls back";
}

TEST_F(StartPage, RecentFilesOfOnlineModelsGetTheirOverlay)
{
    SignIn("ada.planner");
    // One copy published to model 12 of Planning, one never published, one that is no model.
    ymrtest::ModelCopy online(m_dir.filePath("online"));
    ymrtest::ModelCopy local(m_dir.filePath("local"));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("online")) && QDir().mkpath(m_dir.filePath("local")));
    ASSERT_TRUE(online.Create() && local.Create());
    const QString origin = QStringLiteral("https://%1/git/a/%2/7/12").arg(Server().Host(), kAccount);
    ASSERT_EQ(online.Repo().AddRemote(kvo::fromQ(origin).c_str(), L"origin"), 0);
    const QString notes = m_dir.filePath("notes.txt");
    m_window->SetRecentFiles({kvo::toQ(online.path), kvo::toQ(local.path), notes});

    QWebFrame* frame = ShownPage();
    const QString html = m_window->GetStartPageHtml();
    EXPECT_FALSE(html.contains("KVO:SERVICEOVERLAY")) << "every marker is replaced";
    const QWebElementCollection overlays = frame->findAllElements("#recent-files img.mru-service-overlay");
    ASSERT_EQ(overlays.count(), 1);
    EXPECT_EQ(overlays.at(0).attribute("title"), "Planning@Test Town/Town");
    // The overlay sits in the published model's tile, whose name moves aside for it.
    const QWebElement tile = overlays.at(0).parent().parent();
    EXPECT_TRUE(tile.attribute("href").contains("online"));
    EXPECT_EQ(tile.findFirst("p.mru-filename").attribute("style"), "margin-left: -10px !important");
    EXPECT_EQ(frame->findAllElements("#recent-files p.mru-filename[style]").count(), 1);
}

TEST_F(StartPage, ThePreviewsComeAsPicturesAndThePageCarriesNoCredentials)
{
    SignIn("ada.planner");
    QSignalSpy previews(&Page(), &kvo::ZeroDocPage::PreviewsLoaded);
    PickGroup(7);
    ASSERT_TRUE(!previews.isEmpty() || previews.wait(15000)) << "the previews never arrived";
    QWebView* view = m_window->GetStartPage();
    QStringList pageRequests;
    QObject watching;
    QObject::connect(view->page()->networkAccessManager(), &QNetworkAccessManager::finished, &watching,
                     [&pageRequests](QNetworkReply* reply) { pageRequests << reply->url().toString(); });
    QWebFrame* frame = ShownPage();
    // Each tile shows its model's picture, which the page holds as data.
    const QString shown =
        "var n = 0; var images = document.querySelectorAll('#service-models img');"
        "for (var i = 0; i < images.length; ++i)"
        "  if (images[i].src.indexOf('data:image/svg+xml;base64,') === 0 && images[i].naturalWidth > 0) ++n;"
        "n";
    for (int i = 0; i < 50 && frame->evaluateJavaScript(shown).toInt() < 5; ++i) {
        QTest::qWait(100);
    }
    EXPECT_EQ(frame->evaluateJavaScript(shown).toInt(), 5)
        << frame->findFirstElement("#service-models img").attribute("src").left(60).toStdString();
    for (const QString& url : pageRequests) {
        EXPECT_FALSE(url.contains(Server().Host()))
            << "the page itself asked the service: " << url.toStdString();
    }

    // Neither the page's text nor the host's copy of it holds the session's credentials.
    QString user;
    QString password;
    Service().GetLoginManager().GetCredentials(kAccount, user, password);
    ASSERT_FALSE(user.isEmpty());
    ASSERT_FALSE(password.isEmpty());
    const QString token = user.section('.', -1);
    ASSERT_FALSE(token.isEmpty());
    for (const QString& text : {frame->toHtml(), m_window->GetStartPageHtml()}) {
        EXPECT_FALSE(text.contains(password)) << "the token's secret is in the page";
        EXPECT_FALSE(text.contains(token)) << "the token is in the page";
        EXPECT_FALSE(text.contains(QUrl::toPercentEncoding(password)))
            << "the secret, encoded, is in the page";
        EXPECT_FALSE(text.contains("@" + Server().Host()))
            << "an address with user information is in the page";
    }
}

// The service calls since the log was cleared, the page's pictures left aside.
QStringList ServiceCalls(const ymrtest::NimbraLocal& server)
{
    QStringList calls;
    for (const QJsonValue& entry : server.RequestLog()) {
        const QString path = entry.toObject().value("Path").toString();
        if (path != "/base/core/service.py") {
            calls << entry.toObject().value("Method").toString() + " " + path;
        }
    }
    return calls;
}

TEST_F(StartPage, RefreshRequestsOfDialogsRunWhenTheCommandEnds)
{
    SignIn("ada.planner");
    PickGroup(7);
    // A dialog changed the models: the request waits until its command's slot ends.
    kvo::DialogHooks::RequestStartPageRefresh(kvo::ZeroDocPage::ModelsChanged);
    EXPECT_EQ(Page().GetRefreshRequests(), kvo::ZeroDocPage::ModelsChanged);
    EXPECT_TRUE(kvo::ModelManagerHooks::HasPendingRefresh());
    QSignalSpy listed(&Page(), &kvo::ZeroDocPage::ModelListChanged);
    Server().ClearLog();
    kvo::ManagerHooks::RefreshStartPage();
    EXPECT_EQ(Page().GetRefreshRequests(), 0);
    ASSERT_TRUE(listed.wait(15000));
    EXPECT_EQ(Page().GetSelectedGroup().GetGroupId(), 7);
    const QStringList models = ServiceCalls(Server());
    EXPECT_EQ(models.size(), 1) << "only the model list is asked again: " << models.join(", ").toStdString();

    // Groups changed: the user's groups are listed again, then the models.
    kvo::DialogHooks::RequestStartPageRefresh(kvo::ZeroDocPage::GroupsChanged);
    Server().ClearLog();
    kvo::ManagerHooks::RefreshStartPage();
    ASSERT_TRUE(listed.wait(15000));
    const QStringList calls = ServiceCalls(Server());
    ASSERT_EQ(calls.size(), 2) << calls.join(", ").toStdString();
    EXPECT_EQ(calls[1], models[0]);
    EXPECT_EQ(Page().GetSelectedGroup().GetGroupId(), 7);
}

// A list whose previews are all at hand asks the service for none of them and still says that the
// previews are there, as a list that fetched them does.
TEST_F(StartPage, AListWhosePreviewsAreAtHandSaysTheyAreLoaded)
{
    SignIn("ada.planner");
    QSignalSpy previews(&Page(), &kvo::ZeroDocPage::PreviewsLoaded);
    PickGroup(7);
    ASSERT_TRUE(!previews.isEmpty() || previews.wait(15000)) << "the previews never arrived";
    previews.clear();
    Server().ClearLog();
    kvo::DialogHooks::RequestStartPageRefresh(kvo::ZeroDocPage::ModelsChanged);
    kvo::ManagerHooks::RefreshStartPage();
    ASSERT_TRUE(previews.wait(15000)) << "the previews at hand were never said to be loaded";
    const QStringList calls = ServiceCalls(Server());
    EXPECT_EQ(calls.size(), 1) << "only the model list is asked again: " << calls.join(", ").toStdString();
}

} // namespace
