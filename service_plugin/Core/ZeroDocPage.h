#pragma once
// The service's part of the host's start page (source "Core\ZeroDocPage"): the signed-in user's
// groups, the five newest models of the chosen group with their previews, the sign-in, refresh,
// invitation and model-list links, status and error lines; and an overlay icon on the host's
// recent-file tiles of models that are on the service.
//
// Contract:
// - Every name from the service (group, account, model) and every message goes into the page
//   HTML-escaped, quotes included; a model's name travels in its download link percent-encoded.
// - The page's script reaches the plug-in only through the object "ServiceCallback", which has
//   one callable, OnUserGroupsChanged(int) (StartPageCallback); an id that names none of the
//   user's groups falls back to the preference's group, then to the first accepted one.
// - The page carries no credentials: the plug-in fetches the shown models' previews itself
//   through its request frame once the model list has arrived, and the page shows each as data
//   (a placeholder until then, and for a preview the service does not give).
// - The page's own requests ignore certificate errors only in testing mode and only for a peer
//   whose certificate is the test certificate; otherwise none.
// - The group list is loaded in the host's modal wait; the model list request runs in the
//   background, and while it runs the page's links are ignored.
// GUI thread only.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/GroupModel/OpListGroupModels.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

class QSettings;

namespace kvo {

class OpGetModelPreview;
class Service;
class StartPageCallback;

class YMR_SERVICE_EXPORT ZeroDocPage : public QObject
{
    Q_OBJECT
public:
    // Pending refresh requests that dialogs collect (AddRefreshRequest).
    enum RefreshRequest
    {
        ModelsChanged = 1,
        PreferenceChanged = 2,
        GroupsChanged = 4,
    };

    // service: the owner, whose managers the page uses once it is built; settings may be null.
    ZeroDocPage(Service& service, QSettings* settings);
    ~ZeroDocPage() override;

    // The menu for the current state, from the template "<resources>/html/servicemenu.html";
    // empty when there is no template or building failed (logged).
    QString BuildServiceMenuHtml();
    // Replaces each recent-file marker of the page by the service overlay of its model.
    void AddServiceOverlays(QString& htmlContent);

    void SelectGroup(const AccessInfo& access);
    void RefreshModelList();
    // Resets the model list and has the host show the page again.
    void ResetModelList();
    // After a sign-out: forgets the user's groups, the chosen group and the last failure, then
    // ResetModelList.
    void Clear();
    void AddRefreshRequest(int bits);
    int GetRefreshRequests() const { return m_pendingRequests; }
    // Adds bits, then acts on all pending requests and clears them.
    void RequestRefresh(int bits);

    // The first accepted group of the user's list with that id (any, for an id below 1).
    AccessInfo FindGroupAccess(int groupId) const;
    // That group; else the preference's group; else the first accepted one.
    AccessInfo ResolveGroupAccess(int groupId) const;

    const AccessInfo& GetSelectedGroup() const { return m_selectedGroup; }
    const QList<AccountGroupInfo>& GetUserGroups() const { return m_userGroups; }
    const OpListGroupModels& GetListOperation() const { return m_listOperation; }
    const std::shared_ptr<ServiceException>& GetLastFailure() const { return m_lastFailure; }

signals:
    void UserGroupsLoaded(int groupId);
    // The model list arrived (or failed) and the page was asked to show it.
    void ModelListChanged();
    // The previews of the shown models were fetched (each one, or its failure) or were all at hand,
    // and the page was asked to show them.
    void PreviewsLoaded();

public slots:
    void OnRegisterServiceCallback();
    void OnFillZerodocMenu(QString& htmlContent);
    void OnZerodocLinkClicked(QUrl url);
    void OnUserPreferenceChanged(bool forceRefresh = false);
    void OnUserGroupsChanged(int groupId);
    void OnSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void OnOpListGroupModelsFinished();
    void LoadUserGroups(int groupId);

private:
    static bool isComplete(const AccessInfo& access);
    // The user's groups with the pending ones, by name; a failure empties them and is kept.
    static void listUserGroups(const AccessInfo& current, QList<AccountGroupInfo>& groups,
                               std::shared_ptr<ServiceException>& failure);
    void applyUserGroups(const QList<AccountGroupInfo>& groups,
                         const std::shared_ptr<ServiceException>& failure, int groupId);
    void refreshHostPage();
    void downloadModel(const QString& name);
    QString modelListHtml(QString& count);
    // The models the page shows, newest first.
    QList<ModelInfo> shownModels() const;
    // Starts fetching the previews of the shown models that are not known yet; drops the
    // fetches of an earlier list.
    void loadPreviews();
    void dropPreviewFetches();
    void previewFetched(OpGetModelPreview* fetch, const QString& key);

    Service& m_service;
    bool m_lightLook;
    bool m_staging;
    AccessInfo m_selectedGroup;
    QList<AccountGroupInfo> m_userGroups;
    OpListGroupModels m_listOperation;
    int m_pendingRequests = 0;
    std::shared_ptr<ServiceException> m_lastFailure;
    StartPageCallback* m_callback; // child
    // A shown model's preview as a data URL, by group, model and modification date: a changed
    // model is fetched again.
    QMap<QString, QString> m_previews;
    std::vector<std::unique_ptr<OpGetModelPreview>> m_previewFetches;
};

} // namespace kvo
