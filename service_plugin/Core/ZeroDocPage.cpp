/*
 * Fills the service part of the host's start page: the group selector, the newest online models
 * with their previews, status and error texts, and marks on recent local files that belong to the
 * service. A group choice or refresh loads the user's groups, resolves one of them, starts the
 * model listing and, when that ends, fetches previews; the page is redrawn along the way. The HTML
 * is built from the state these steps leave in the members, chiefly the groups, the selected
 * group, the last failure and the list operation. Clicked links come back as URLs with schemes of
 * their own and start the next step.
 */
#include "service_plugin/Core/ZeroDocPage.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Core/Service.h"
#include "service_plugin/Core/StartPageCallback.h"
#include "service_plugin/Dialogs/ManageModelsDialog.h"
#include "service_plugin/Frame/NetworkSettings.h"
#include "service_plugin/Frame/TestCertificate.h"
#include "service_plugin/Operations/Http/GroupModel/OpGetModelPreview.h"
#include "service_plugin/Utils/HtmlText.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"
#include "YMR_Framework/Async.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoMainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSet>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>

namespace kvo {

namespace {

// Group status of an invitation that is not yet accepted. Such groups are counted as invitations
// but cannot be selected.
const QString kPending = QStringLiteral("Pending");
// Left without its end on purpose: a file path follows, and kCommentEnd closes the marker.
const QString kOverlayMarker = QStringLiteral("<!-- KVO:SERVICEOVERLAY");
const QString kCommentEnd = QStringLiteral(" -->");
const QString kFileNameOpen = QStringLiteral("<p class=\"mru-filename\">");
const QString kFileNameClose = QStringLiteral("</p>");
const int kShownModels = 5;
// Longer names are cut to kCutNameLength characters and "...".
const int kLongName = 21;
// With the three dots a cut name has 20 characters, the length of the longest name shown whole. A
// name of 21 characters becomes 17 plus "...".
const int kCutNameLength = 17;

// The option colours of the two looks, one line as the page has always had it.
const char* const kOptionStyle =
    "                <style type=\"text/css\"> option.light { background: #f2f2f2; } "
    "option.dark { background: #5d5d5d; } </style>\n";

QString zt(const char* text)
{
    return QCoreApplication::translate("kvo::ZeroDocPage", text);
}

QString sessionExpiredText()
{
    return zt("Your session has expired or you do not have permissions. Login again or contact your "
              "administrator.");
}

// The scheme must be one that OnZerodocLinkClicked knows. All three values go into one arg call,
// so a percent sign in the text is not taken for a placeholder.
QString link(const char* scheme, const char* icon, const QString& text)
{
    return QStringLiteral(
               "<a href=\"%1:\"><img src=\"%2\" border=\"0\" height=\"16\" width=\"16\" /> %3</a><br />\n")
        .arg(QLatin1String(scheme), QLatin1String(icon), HtmlText::Escape(text));
}

QString invitationText(int pending)
{
    if (pending == 0) {
        return zt("No Pending Invitations");
    }
    return pending == 1 ? zt("1 Pending Invitation") : zt("%1 Pending Invitations").arg(pending);
}

// The modification time is part of the key, so a changed model no longer matches its old picture
// and loadPreviews asks for a new one.
QString previewKey(const ModelInfo& model)
{
    return QStringLiteral("%1/%2/%3")
        .arg(model.GetGroupId())
        .arg(model.GetModelId())
        .arg(model.GetModificationDate().toString(Qt::ISODateWithMs));
}

KvoMainWindow* hostWindow()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app ? app->GetMainWindow() : nullptr;
}

// Null when there is no application, main window or start page; callers must check.
QWebPage* startWebPage()
{
    KvoMainWindow* window = hostWindow();
    QWebView* view = window ? window->GetStartPage() : nullptr;
    return view ? view->page() : nullptr;
}

} // namespace

// settings may be null, which leaves both the light look and the staging notice off. Because
// UserGroupsLoaded is connected to OnUserGroupsChanged, a finished group load and a pick on the
// page take the same path.
ZeroDocPage::ZeroDocPage(Service& service, QSettings* settings)
    : m_service(service),
      m_lightLook(settings && settings->value(QStringLiteral("Light Look"), false).toBool()),
      m_staging(settings && settings->value(QStringLiteral("HelixidStaging"), false).toBool()),
      m_callback(new StartPageCallback([this](int groupId) { OnUserGroupsChanged(groupId); }, this))
{
    m_callback->setObjectName(QStringLiteral("ServiceCallback"));
    connect(&m_listOperation, &HttpOperation::OperationFinished, this,
            &ZeroDocPage::OnOpListGroupModelsFinished);
    connect(this, &ZeroDocPage::UserGroupsLoaded, this, &ZeroDocPage::OnUserGroupsChanged);
}

ZeroDocPage::~ZeroDocPage()
{
    // Replies still under way are cut off from their fetches before the members are destroyed.
    dropPreviewFetches();
}

// The test for a group whose models can be listed: a valid access, an account and a positive group
// id. An access that names only an account fails it.
bool ZeroDocPage::isComplete(const AccessInfo& access)
{
    return access.IsValid() && !access.GetAccountId().isEmpty() && access.GetGroupId() >= 1;
}

void ZeroDocPage::refreshHostPage()
{
    if (KvoMainWindow* window = hostWindow()) {
        window->RefreshStartPage();
    }
}

void ZeroDocPage::OnRegisterServiceCallback()
{
    // The name must match the one in the selector's onChange script. WebKit drops such objects
    // when the page's window object is cleared, so a newly loaded page needs the registration
    // again.
    if (QWebPage* page = startWebPage()) {
        page->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("ServiceCallback"), m_callback);
    }
}

// Edits the host's HTML in place before it is shown: the menu marker is replaced, the top wrapper
// loses its border, and the recent-file markers become overlays.
void ZeroDocPage::OnFillZerodocMenu(QString& htmlContent)
{
    htmlContent.replace(QStringLiteral("<!-- KVO:SERVICEMENU -->"), BuildServiceMenuHtml());
    htmlContent.replace(QStringLiteral("<div id=\"top-wrapper\">"),
                        QStringLiteral("<div id=\"top-wrapper\" style=\"border-bottom: 0px !important;\">"));
    AddServiceOverlays(htmlContent);
    QWebPage* page = startWebPage();
    // The page is filled many times over its life; UniqueConnection keeps OnSslErrors from being
    // connected again, and run again, for each filling.
    if (QNetworkAccessManager* network = page ? page->networkAccessManager() : nullptr) {
        connect(network, &QNetworkAccessManager::sslErrors, this, &ZeroDocPage::OnSslErrors,
                Qt::UniqueConnection);
    }
}

void ZeroDocPage::OnSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    // The page's previews come from the service. Only in testing mode, and only from a peer that
    // shows exactly the test certificate, are its errors let through; nothing else is ignored.
    if (!reply || !NetworkSettings::Current().IsTestingMode()) {
        return;
    }
    // value(0) gives a null certificate when the PEM text holds none. The null check below matters
    // because a null certificate would equal the null one of a peer that presented nothing.
    const QSslCertificate test = QSslCertificate::fromData(TestCertificatePem().toLatin1()).value(0);
    if (!test.isNull() && reply->sslConfiguration().peerCertificate() == test) {
        reply->ignoreSslErrors(errors);
    }
}

void ZeroDocPage::OnZerodocLinkClicked(QUrl url)
{
    // Clicks are dropped while the model list is loading, since the handlers below work with that
    // operation's access and models.
    if (m_listOperation.IsRunning()) {
        return;
    }
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("kvo-groups")) {
        m_service.GetGroupManager().OnGroupDetail();
    } else if (scheme == QLatin1String("kvo-onlinemodels")) {
        m_service.GetModelManager().OnManageModels(m_listOperation.GetAccessInfo());
    } else if (scheme == QLatin1String("kvo-refresh")) {
        SelectGroup(m_listOperation.GetAccessInfo());
    } else if (scheme == QLatin1String("kvo-downloadmodel")) {
        // The URL is taken fully encoded and decoded once. A model called "50% a" travels as
        // "50%25%20a" and comes back whole; an already decoded text would lose its percent signs
        // in a second decoding.
        downloadModel(
            ServiceUtil::FromPercentEncoding(url.toString(QUrl::RemoveScheme | QUrl::FullyEncoded)));
    } else if (scheme == QLatin1String("kvo-login")) {
        m_service.GetLoginManager().OnLogin();
    }
}

// Looks the name up in the current listing without regard to case, and the first match wins.
// Without an interactive application nothing is downloaded.
void ZeroDocPage::downloadModel(const QString& name)
{
    ModelInfo chosen;
    for (const ModelInfo& model : m_listOperation.GetModels()) {
        if (model.GetModelName().compare(name, Qt::CaseInsensitive) == 0) {
            chosen = model;
            break;
        }
    }
    KvoApplication* app = KvoApplication::Instance();
    if (app && app->IsInteractive()) {
        // The dialog reports its own failures.
        ManageModelsDialog::DownloadModel(app->GetMainWindow(), app, m_listOperation.GetAccessInfo(), chosen);
    }
}

// Takes over the preference's effective group. Unless forced, an unchanged group ends here, which
// spares a reload of groups and models when some other part of the preference was edited.
void ZeroDocPage::OnUserPreferenceChanged(bool forceRefresh)
{
    m_pendingRequests = 0;
    const AccessInfo group =
        m_service.GetUserPreferenceManager().GetUserPreference(false).GetEffectiveGroup();
    if (!forceRefresh && group == m_selectedGroup) {
        return;
    }
    SelectGroup(group);
}

// Reloads the groups and then selects the given one. The selection set here is provisional:
// OnUserGroupsChanged, reached through applyUserGroups, resolves it against the fresh groups and
// may settle on another.
void ZeroDocPage::SelectGroup(const AccessInfo& access)
{
    m_pendingRequests = 0;
    m_selectedGroup = access;
    const int groupId = access.GetGroupId();
    // The listing runs on a worker while the host waits; the page's state changes only here, on
    // the GUI thread, so a page built meanwhile never sees a half-filled list.
    const AccessInfo current = m_service.GetAccessManager().GetAccessInfo();
    // These locals are shared with the worker by reference, which works because Watch waits for
    // it; they must not be read before Watch returns.
    QList<AccountGroupInfo> groups;
    std::shared_ptr<ServiceException> failure;
    Async::Watch([&] { listUserGroups(current, groups, failure); }, QString());
    applyUserGroups(groups, failure, groupId);
}

// The same load without a worker: the listing runs in the calling thread and blocks it until the
// service has answered.
void ZeroDocPage::LoadUserGroups(int groupId)
{
    QList<AccountGroupInfo> groups;
    std::shared_ptr<ServiceException> failure;
    listUserGroups(m_service.GetAccessManager().GetAccessInfo(), groups, failure);
    applyUserGroups(groups, failure, groupId);
}

// Works only on its arguments, so SelectGroup can run it on a worker. An exception does not leave
// it: failure is set and groups is emptied, while a null failure means success.
void ZeroDocPage::listUserGroups(const AccessInfo& current, QList<AccountGroupInfo>& groups,
                                 std::shared_ptr<ServiceException>& failure)
{
    try {
        UserGroupManager::ListUserGroups(current, 0, QString(), groups, true);
        // The order matters beyond display, as FindGroupAccess takes the first accepted group as
        // its fallback. "alpha", "Beta" and "Gamma" sort in that order whatever their case.
        std::sort(groups.begin(), groups.end(), [](const AccountGroupInfo& a, const AccountGroupInfo& b) {
            return a.GetGroupName().compare(b.GetGroupName(), Qt::CaseInsensitive) < 0;
        });
    } catch (...) {
        groups.clear();
        failure = ServiceException::Capture(logsrc::ZeroDocPage, __LINE__);
    }
}

void ZeroDocPage::applyUserGroups(const QList<AccountGroupInfo>& groups,
                                  const std::shared_ptr<ServiceException>& failure, int groupId)
{
    // Success clears an earlier failure. A failure keeps the groups loaded before it, and
    // BuildServiceMenuHtml shows the error instead of the selector.
    m_lastFailure = failure;
    if (!failure) {
        m_userGroups = groups;
    }
    // The connection is made within this object, so when emitted on its own thread
    // OnUserGroupsChanged runs before emit returns.
    emit UserGroupsLoaded(groupId);
}

// Entry for both a pick on the page and a finished group load. The id is only a wish:
// ResolveGroupAccess may choose another group, and it is the resolved one that becomes the last
// used group.
void ZeroDocPage::OnUserGroupsChanged(int groupId)
{
    m_selectedGroup = ResolveGroupAccess(groupId);
    if (isComplete(m_selectedGroup)) {
        m_listOperation.Initialize(m_selectedGroup, false, m_selectedGroup.GetGroupId(), QString());
        UserPreferenceManager& preferences = m_service.GetUserPreferenceManager();
        UserPreferenceInfo preference = preferences.GetUserPreference(false);
        preference.SetLastUsedGroup(m_selectedGroup);
        // Only the cache: the preference goes to the service when the managers save it.
        preferences.SetUserPreference(preference);
    }
    RefreshModelList();
}

// Starts the listing anew for the access that the operation already holds. The page is redrawn
// right after the reset, so it does not go on showing the old models while the request runs.
void ZeroDocPage::RefreshModelList()
{
    m_pendingRequests = 0;
    m_listOperation.Reset();
    refreshHostPage();
    if (isComplete(m_listOperation.GetAccessInfo())) {
        // Returns at once; a request that could not be sent leaves its message on the operation.
        if (!m_listOperation.Execute()) {
            refreshHostPage();
            emit ModelListChanged();
        }
    }
}

void ZeroDocPage::OnOpListGroupModelsFinished()
{
    // The operation is closed before the redraw, because the page is built from its status,
    // message and models. Previews come last, so the list appears with placeholders first.
    m_listOperation.Terminate();
    refreshHostPage();
    emit ModelListChanged();
    loadPreviews();
}

void ZeroDocPage::ResetModelList()
{
    dropPreviewFetches();
    m_listOperation.Reset();
    refreshHostPage();
}

QList<ModelInfo> ZeroDocPage::shownModels() const
{
    QList<ModelInfo> models = m_listOperation.GetModels();
    // Newest first.
    ModelInfo::SortByModificationDate(models);
    // mid copes with shorter lists: eight models give five, three give three.
    return models.mid(0, kShownModels);
}

// Forgets all running preview requests. Called before new ones start, when the list is reset and
// on destruction.
void ZeroDocPage::dropPreviewFetches()
{
    // A dropped fetch's answer is of no use: its reply goes without being read.
    for (const std::unique_ptr<OpGetModelPreview>& fetch : m_previewFetches) {
        if (QNetworkReply* reply = fetch->GetRequestHandler().GetReply()) {
            // Aborting a reply makes it emit finished at once; without the disconnect the fetch
            // would handle that answer in the middle of being dropped.
            QObject::disconnect(reply, nullptr, fetch.get(), nullptr);
            reply->abort();
            reply->deleteLater();
        }
    }
    m_previewFetches.clear();
}

// Fetches pictures for the shown models that have none cached. A listing that ended outside 200 to
// 299 is left alone, so the cached pictures survive a failed refresh.
void ZeroDocPage::loadPreviews()
{
    dropPreviewFetches();
    const int status = m_listOperation.GetHttpStatus();
    if (status < 200 || status > 299) {
        return;
    }
    QSet<QString> shown;
    for (const ModelInfo& model : shownModels()) {
        const QString key = previewKey(model);
        // Noted before the cache check, so that pictures already at hand also survive the clean-up
        // below.
        shown.insert(key);
        if (m_previews.contains(key)) {
            continue;
        }
        auto fetch = std::make_unique<OpGetModelPreview>();
        fetch->Initialize(m_listOperation.GetAccessInfo(), false);
        fetch->GetPreviewUrl(model);
        OpGetModelPreview* raw = fetch.get();
        // The key is captured by value because the model it was made from is gone when the answer
        // arrives. The raw pointer only identifies the fetch; previewFetched looks it up among the
        // owned ones first.
        connect(raw, &HttpOperation::OperationFinished, this, [this, raw, key] { previewFetched(raw, key); });
        // A request that cannot be sent keeps the placeholder.
        if (raw->Execute()) {
            m_previewFetches.push_back(std::move(fetch));
        }
    }
    // Only the shown models' previews are kept: a long session does not gather every picture
    // it ever showed.
    for (auto it = m_previews.begin(); it != m_previews.end();) {
        // erase returns the next entry, so the iterator stays valid whether the picture is kept or
        // removed.
        it = shown.contains(it.key()) ? std::next(it) : m_previews.erase(it);
    }
    // Every shown preview was at hand (or none could be asked for): the page has them already.
    if (m_previewFetches.empty()) {
        emit PreviewsLoaded();
    }
}

void ZeroDocPage::previewFetched(OpGetModelPreview* fetch, const QString& key)
{
    const auto found = std::find_if(m_previewFetches.begin(), m_previewFetches.end(),
                                    [fetch](const auto& f) { return f.get() == fetch; });
    // A fetch no longer in the list was dropped, and its pointer is not used any further.
    if (found == m_previewFetches.end()) {
        return;
    }
    // Only pictures become part of the page; anything else keeps the placeholder.
    if (fetch->Terminate() && fetch->GetImageType().startsWith(QLatin1String("image/")) &&
        !fetch->GetImage().isEmpty()) {
        // The picture is kept as a data URL, so the img tag carries it and the page makes no
        // request of its own.
        m_previews.insert(key,
                          QStringLiteral("data:%1;base64,%2")
                              .arg(fetch->GetImageType(), QString::fromLatin1(fetch->GetImage().toBase64())));
    } else {
        KVO_LOG_WARN(
            logsrc::ZeroDocPage,
            QStringLiteral("A model preview did not load: %1").arg(fetch->GetErrorMessage()).toStdWString());
    }
    // Still inside the fetch's own signal: it goes once its reply handling has ended.
    found->release()->deleteLater();
    m_previewFetches.erase(found);
    // One redraw after the last answer, whether it succeeded or failed: five previews cause a
    // single refresh, not five.
    if (m_previewFetches.empty()) {
        refreshHostPage();
        emit PreviewsLoaded();
    }
}

// Returns to the state without a user. The reset comes last because it redraws the page, which
// must already find the groups, selection and failure gone.
void ZeroDocPage::Clear()
{
    m_pendingRequests = 0;
    m_lastFailure.reset();
    m_userGroups.clear();
    m_selectedGroup = AccessInfo();
    m_listOperation.SetAccessInfo(AccessInfo());
    ResetModelList();
}

// Only remembers the bits; nothing reloads until RequestRefresh joins them with its own.
void ZeroDocPage::AddRefreshRequest(int bits)
{
    m_pendingRequests |= bits;
}

void ZeroDocPage::RequestRefresh(int bits)
{
    // The remembered bits are taken and cleared before any handler runs. With GroupsChanged
    // remembered and PreferenceChanged passed in, one forced preference refresh does the work of
    // both, and the groups are loaded once.
    const int requests = m_pendingRequests | bits;
    m_pendingRequests = 0;
    if ((requests & GroupsChanged) && (requests & PreferenceChanged)) {
        OnUserPreferenceChanged(true);
    } else if (requests & GroupsChanged) {
        // Reloads the groups but asks for the group whose models are listed now, so the user's
        // choice stays if it still exists.
        SelectGroup(m_listOperation.GetAccessInfo());
    } else if (requests & PreferenceChanged) {
        OnUserPreferenceChanged(false);
    } else if (requests & ModelsChanged) {
        RefreshModelList();
    }
}

// An id below 1 matches any group, so 0 means the first accepted one. Pending groups are skipped
// even when their id is asked for, and no match gives an empty access.
AccessInfo ZeroDocPage::FindGroupAccess(int groupId) const
{
    for (const AccountGroupInfo& group : m_userGroups) {
        if (group.GetGroupStatus() != kPending && (groupId < 1 || group.GetGroupId() == groupId)) {
            return group.GetAccessInfo();
        }
    }
    return AccessInfo();
}

// Tries the wanted group, then the preference's effective group, then the first accepted one. If 7
// is asked for but still pending and the preference names 3, group 3 is taken; if 3 is gone as
// well, the first in the sorted list is. The result is empty when no group is usable.
AccessInfo ZeroDocPage::ResolveGroupAccess(int groupId) const
{
    AccessInfo access = FindGroupAccess(groupId);
    if (!isComplete(access)) {
        access = FindGroupAccess(
            m_service.GetUserPreferenceManager().GetUserPreference(false).GetEffectiveGroup().GetGroupId());
    }
    if (!isComplete(access)) {
        access = FindGroupAccess(0);
    }
    return access;
}

// Builds one tile per shown model and sets count to the line about how many are shown. With no
// models count stays as passed in, empty, and the caller reads that as "No models found."
QString ZeroDocPage::modelListHtml(QString& count)
{
    const QList<ModelInfo> models = shownModels();
    QString html;
    const int shown = static_cast<int>(models.size());
    const int total = static_cast<int>(m_listOperation.GetModels().size());
    for (int i = 0; i < shown; ++i) {
        const ModelInfo& model = models[i];
        const QString name = model.GetModelName();
        const QString label =
            name.size() >= kLongName ? name.left(kCutNameLength) + QStringLiteral("...") : name;
        // The name travels percent-encoded, so that "#", "?" and "%" in it survive the link.
        const QString href = QString::fromLatin1(QUrl::toPercentEncoding(name));
        // Empty until the picture has been fetched; the tile then shows icon.png.
        const QString preview = m_previews.value(previewKey(model));
        html += QStringLiteral("<div class=\"mru-wrapper\">\n");
        html += QStringLiteral("<a href=\"kvo-downloadmodel:%1\" title=\"%2\">\n")
                    .arg(HtmlText::Escape(href), HtmlText::Escape(zt("Click to download %1").arg(name)));
        html += QStringLiteral("<div class=\"mru-item\">\n");
        html += QStringLiteral("<img src=\"%1\" width=100 height=100 />\n")
                    .arg(preview.isEmpty() ? QStringLiteral("icon.png") : HtmlText::Escape(preview));
        html += QStringLiteral("</div>\n");
        html += QStringLiteral("<p class=\"mru-filename\">%1</p>\n\n%2")
                    .arg(HtmlText::Escape(label),
                         HtmlText::Escape(ServiceUtil::GetUserFriendlySizeText(model.GetModelDiskUsage())));
        html += QStringLiteral("</a>\n</div>\n");
    }
    // arg fills the lowest placeholder number present, so the total goes to %2 although there is
    // no %1. One shown model means a total of one; with eight models the other text reads 5 of 8.
    if (shown == 1) {
        count = zt("(Showing 1 of %2 model)").arg(total);
    } else if (shown > 1) {
        count = zt("(Showing %1 of %2 models)").arg(shown).arg(total);
    }
    return html;
}

// Fills the menu template according to the current state. A missing resource folder and an
// unreadable or empty template all give an empty text, so the host page simply has no menu.
QString ZeroDocPage::BuildServiceMenuHtml()
{
    try {
        const KvoApplication* app = KvoApplication::Instance();
        const QString folder = app ? app->GetResourceFolder() : QString();
        if (folder.isEmpty()) {
            return QString();
        }
        QFile file(QDir(folder).filePath(QStringLiteral("html/servicemenu.html")));
        if (!file.open(QIODevice::ReadOnly)) {
            return QString();
        }
        QString html = QString::fromUtf8(file.readAll());
        if (html.isEmpty()) {
            return QString();
        }

        QString items;
        QString status;
        QString error;
        QString selector;
        QString count;
        QString list;
        LoginManager& login = m_service.GetLoginManager();
        int pending = 0;
        // Counted up front because the invitations are offered both when no group is usable and
        // beside a loaded list.
        for (const AccountGroupInfo& group : m_userGroups) {
            pending += group.GetGroupStatus() == kPending ? 1 : 0;
        }
        // Status -1 alone also covers a listing that has not been answered yet. Together with a
        // message and no running request it means the request failed without an HTTP answer, which
        // must show as an error and not as loading.
        const bool listFailed = m_listOperation.GetHttpStatus() == -1 && !m_listOperation.IsRunning() &&
                                !m_listOperation.GetErrorMessage().isEmpty();

        // The order of these cases decides what the user sees: a failed group load comes first,
        // then a missing sign-in, then no usable group, then a list still loading, and last the
        // list or its error. An expired session offers the login link, since a refresh would not
        // help.
        if (m_lastFailure) {
            if (login.IsLoginExpired()) {
                error = sessionExpiredText();
                items = link("kvo-login", "login_16.png", zt("Log In"));
            } else {
                error = QString::fromStdWString(m_lastFailure->message());
                items = link("kvo-refresh", "refresh_16.png", zt("Refresh"));
            }
        } else if (!login.IsLoginValid()) {
            items = link("kvo-login", "login_16.png", zt("Log In"));
            if (login.IsLoginExpired()) {
                error = sessionExpiredText();
            }
        } else if (!isComplete(m_selectedGroup)) {
            status = zt("No groups found.");
            items = link("kvo-groups", "invite_pending_16.png", invitationText(pending)) +
                    link("kvo-refresh", "refresh_16.png", zt("Refresh"));
        } else if (m_listOperation.GetHttpStatus() == -1 && !listFailed) {
            status = zt("Getting list of models...");
        } else {
            error = m_listOperation.GetErrorMessage();
            if (error.isEmpty()) {
                QString options;
                QString label;
                bool matched = false;
                const AccountGroupInfo* firstAccepted = nullptr;
                for (const AccountGroupInfo& group : m_userGroups) {
                    if (group.GetGroupStatus() == kPending) {
                        continue;
                    }
                    firstAccepted = firstAccepted ? firstAccepted : &group;
                    const bool selected = group.GetGroupId() == m_selectedGroup.GetGroupId();
                    const QString name =
                        ServiceUtil::FormatGroupAccountName(group.GetGroupName(), group.GetAccountName());
                    // The name is filled in last: each further arg call searches the whole text
                    // again, so a percent sequence in a name inserted earlier could be taken for a
                    // placeholder.
                    options +=
                        QStringLiteral("<option%1 class=%2 value=%3>%4</option>\n")
                            .arg(selected ? QStringLiteral(" selected") : QString(),
                                 m_lightLook ? QStringLiteral("\"light\"") : QStringLiteral("\"dark\""))
                            .arg(group.GetGroupId())
                            .arg(HtmlText::Escape(name));
                    if (selected && !matched) {
                        matched = true;
                        label = name;
                    }
                }
                // The selected group is not among the accepted ones, so the first accepted takes
                // its place. A select box with no option marked shows its first entry, so state,
                // tooltip and display agree.
                if (!matched && firstAccepted) {
                    m_selectedGroup = firstAccepted->GetAccessInfo();
                    label = ServiceUtil::FormatGroupAccountName(firstAccepted->GetGroupName(),
                                                                firstAccepted->GetAccountName());
                }
                if (firstAccepted) {
                    // At least 220 pixels, wider for a long name or a large font: the choice shows whole.
                    selector =
                        QString::fromLatin1(kOptionStyle) + zt("Group:") + QStringLiteral("\n") +
                        QStringLiteral("<select style=\"min-width: 220px;%1\" title=\"%2\" "
                                       "onChange=\"ServiceCallback.OnUserGroupsChanged(this.value);\">\n")
                            .arg(m_lightLook ? QString() : QStringLiteral("color:#ffffff"),
                                 HtmlText::Escape(label)) +
                        options + QStringLiteral("</select>\n");
                    list = modelListHtml(count);
                    if (count.isEmpty()) {
                        status = zt("No models found.");
                    }
                } else {
                    status = zt("No groups found.");
                }
            }
            // These links are added even when the listing ended in an error, so Refresh stays
            // within reach.
            if (pending > 0) {
                items += link("kvo-groups", "invite_pending_16.png", invitationText(pending));
            }
            items += link("kvo-onlinemodels", "list_14.png", zt("List All Models"));
            items += link("kvo-refresh", "refresh_16.png", zt("Refresh"));
        }

        // Markers without content in the current state are replaced by empty texts, so no
        // leftovers stay in the page.
        html.replace(QStringLiteral("<!-- KVO:SERVICELABELHEADER -->"), zt("Online Models"));
        html.replace(
            QStringLiteral("<!-- KVO:SERVICELABELNOTES -->"),
            m_staging
                ? QStringLiteral("<FONT COLOR=\"FF0000\">%1</FONT>").arg(zt("Warning: Using Helixid staging"))
                : QString());
        html.replace(QStringLiteral("<!-- KVO:SERVICECOMBOBOXGROUPS -->"), selector);
        html.replace(QStringLiteral("<!-- KVO:SERVICELABELMODELCOUNT -->"), HtmlText::Escape(count));
        html.replace(QStringLiteral("<!-- KVO:SERVICEMENUITEMS -->"), items);
        html.replace(QStringLiteral("<!-- KVO:SERVICELABELREQUESTSTATUS -->"),
                     status.isEmpty()
                         ? QString()
                         : QStringLiteral("<div id=\"service-messages\" style= \"margin-left:245px; "
                                          "font-weight: 700;\">%1</div>")
                               .arg(HtmlText::Escape(status)));
        html.replace(QStringLiteral("<!-- KVO:SERVICELABELREQUESTERROR -->"),
                     error.isEmpty()
                         ? QString()
                         : QStringLiteral("<div id=\"service-messages\" style=\"margin-left:245px; "
                                          "color: #ff3333; font-weight: 700;\">%1</div>")
                               .arg(HtmlText::Escape(error)));
        html.replace(QStringLiteral("<!-- KVO:SERVICELISTMODELS -->"), list);
        // The help address is translatable too, so a language can have its own page. It fills both
        // %1 places below, the icon's link and the text's.
        const QString help = HtmlText::Escape(zt("https://help.zenolith.example/velmora/getting-started"));
        html.replace(
            QStringLiteral("<!-- KVO:SERVICELABELGETTINGSTARTED -->"),
            QStringLiteral(
                "<span class=\"menu-controls\"><a href=\"%1\"><img src=\"gettingStartedGuide_16.png\" "
                "border=\"0\" height=\"16\" width=\"16\" /></a> <a href=\"%1\">%2</a>")
                .arg(help, HtmlText::Escape(zt("Getting Started with Zenolith Velmora"))));
        return html;
    } catch (...) {
        ServiceException::Capture(logsrc::ZeroDocPage, __LINE__);
        KVO_LOG_ERROR(logsrc::ZeroDocPage, std::wstring(L"Unable to load the Service Menu HTML content."));
        return QString();
    }
}

// Replaces each marker with an overlay image or with nothing. The search starts over at the
// beginning each time, and it ends because every pass removes the marker it found.
void ZeroDocPage::AddServiceOverlays(QString& htmlContent)
{
    int start;
    while ((start = htmlContent.indexOf(kOverlayMarker)) >= 0) {
        const int end = htmlContent.indexOf(kCommentEnd, start);
        if (end < 0) {
            // An unterminated marker: drop it and everything after, so the scan ends.
            htmlContent.truncate(start);
            break;
        }
        // Skips the marker text and the one space after it: a marker at 100 is 23 characters long,
        // so its path starts at 124. With no path the closing part begins at 123, before
        // pathStart, and the path is left empty.
        const int pathStart = start + kOverlayMarker.size() + 1;
        const QString path = pathStart <= end ? htmlContent.mid(pathStart, end - pathStart) : QString();
        QString overlay;
        try {
            const QFileInfo file(path);
            if (file.suffix().compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0) {
                m_service.GetLoginManager().SetGitUsernamePasswordEnvVars();
                // The model's repository lies beside the file: house.v2.sqlite belongs to
                // house.v2.files, as completeBaseName cuts only the last suffix.
                const QString repository =
                    file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".files");
                QString url;
                ModelInfo model;
                // Checks run from cheap to costly: a file without the folder beside it is passed
                // over before its repository is read. An empty url means there is no service model
                // behind it.
                if (QFileInfo(repository).isDir() &&
                    m_service.GetModelManager().GetModelInfo(repository, url, model) && !url.isEmpty()) {
                    overlay = QStringLiteral("<img src=\"service_32.png\" class=\"mru-service-overlay\">");
                    // The tile's name is searched for after the marker, so the first hit belongs
                    // to the tile that the marker stands in.
                    const int nameStart = htmlContent.indexOf(kFileNameOpen, end);
                    const int nameEnd =
                        nameStart < 0 ? -1
                                      : htmlContent.indexOf(kFileNameClose, nameStart + kFileNameOpen.size());
                    if (nameEnd >= 0) {
                        // The tile's name is the host's text, escaped already.
                        const QString name = htmlContent.mid(nameStart + kFileNameOpen.size(),
                                                             nameEnd - nameStart - kFileNameOpen.size());
                        // The tooltip needs a group the user has accepted. Otherwise the plain
                        // image set above remains, without a title.
                        for (const AccountGroupInfo& group : m_userGroups) {
                            if (group.GetGroupStatus() != kPending &&
                                group.GetGroupId() == model.GetGroupId() && model.GetGroupId() > 0) {
                                const QString groupName = ServiceUtil::FormatGroupAccountName(
                                    group.GetGroupName(), group.GetAccountName());
                                overlay = QStringLiteral("<img src=\"service_32.png\" "
                                                         "class=\"mru-service-overlay\" title=\"%1/%2\">")
                                              .arg(HtmlText::Escape(groupName), name);
                                break;
                            }
                        }
                        // This edit lies behind the marker, so start and end still hold for the
                        // replacement at the end of the pass.
                        htmlContent.replace(
                            nameStart, kFileNameOpen.size(),
                            QStringLiteral("<p class=\"mru-filename\" style=\"margin-left: -10px "
                                           "!important\">"));
                    }
                }
            }
        } catch (...) {
            ServiceException::Capture(logsrc::ZeroDocPage, __LINE__);
            // A file that cannot be examined loses only its own overlay: the marker is still
            // removed below and the scan goes on.
            overlay.clear();
        }
        htmlContent.replace(start, end + kCommentEnd.size() - start, overlay);
    }
}

} // namespace kvo
