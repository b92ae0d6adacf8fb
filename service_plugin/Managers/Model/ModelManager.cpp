/*
 * Connects city models to their counterparts on the service. Requests such as listing or updating
 * models run as short-lived operation objects, and their failures leave through
 * ServiceException::Rethrow. A model's link to the service is read from its git remote:
 * GetModelInfo takes the group and model ids from the origin address, and resolveModel finds the
 * matching account through m_accessLookup, without which no model resolves. The proposal list and
 * the synchronize and disconnect handlers build on that. The synchronize, disconnect and upgrade
 * handlers catch failures themselves instead of passing them to their caller.
 */
#include "service_plugin/Managers/Model/ModelManager.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/Managers/GroupModelManager.h"
#include "service_plugin/Managers/ManagerHooks.h"
#include "service_plugin/Managers/Model/ModelManagerHooks.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Operations/Http/AccountModel/OpCreateAccountModels.h"
#include "service_plugin/Operations/Http/AccountModel/OpListAccountModels.h"
#include "service_plugin/Operations/Http/AccountModel/OpUpdateAccountModels.h"
#include "service_plugin/Operations/Http/GroupModel/OpGetModelHistory.h"
#include "service_plugin/Operations/Http/ModelProposal/OpListModelProposals.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/WaitCursor.h"
#include "YMR_Git/DbVersions.h"

#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QMessageBox>
#include <QRegExp>
#include <QSet>
#include <QUrl>

#include <algorithm>

#include <memory>
#include <vector>

namespace kvo {

namespace {

// Called ahead of the git queries below because the git processes take the credentials from the
// environment. When nobody is signed in, the environment is left unchanged.
void setGitCredentials()
{
    if (LoginSession* session = LoginSession::Current()) {
        session->SetGitUsernamePasswordEnvVars();
    }
}

// A decimal id above 0, or 0.
int positiveId(const QString& text)
{
    bool ok = false;
    const int id = text.toInt(&ok, 10);
    return ok && id > 0 ? id : 0;
}

// Same scheme, host and port (the default port of the scheme when none is written).
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    // One default port serves both addresses, because the ports only matter once the schemes have
    // matched. An https address without a port therefore equals one with port 443, while http and
    // https differ even on the same port.
    const int defaultPort = a.scheme() == QLatin1String("https") ? 443 : 80;
    return !a.host().isEmpty() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

// A missing model, database or repository all end in null, so callers need a single check.
DbVersions* featureRepo(ModelCity* model)
{
    const std::shared_ptr<Database> database = model ? model->GetDatabase() : nullptr;
    return database ? database->FeatureRepo() : nullptr;
}

DbVersions* featureRepo(KvoDocument* document)
{
    return featureRepo(document ? document->GetCityModel() : nullptr);
}

QString shortDate(const QDateTime& date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

// A set, so that a branch reported by several listings counts once and can be looked up by name.
QSet<QString> names(const std::vector<std::wstring>& list)
{
    QSet<QString> set;
    for (const std::wstring& name : list) {
        set.insert(QString::fromStdWString(name));
    }
    return set;
}

QWidget* mainWindow()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app ? app->GetMainWindow() : nullptr;
}

KvoDocument* activeDocument()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app ? app->GetActiveDocument() : nullptr;
}

void warn(const QString& title, const ServiceException& failure)
{
    HostMessage::Exec({QMessageBox::Warning, mainWindow(), title,
                       ModelManager::tr("Details:\n") + QString::fromStdWString(failure.message()),
                       QMessageBox::Ok, QMessageBox::NoButton});
}

} // namespace

// The three managers receive this object while it is still under construction, so their
// constructors may keep the reference but must not call back through it.
ModelManager::ModelManager() : m_deleteManager(this), m_synchronizeManager(this), m_publishManager(*this) {}

ModelManager::~ModelManager() = default;

bool ModelManager::SendNotification(const AccessInfo& access, const NotificationInfo& notification)
{
    // Without an assigned m_fernwave a temporary manager sends the notification and is gone when
    // the call returns.
    if (m_fernwave) {
        return m_fernwave->SendNotification(access, notification);
    }
    return FernwaveManager(nullptr).SendNotification(access, notification);
}

void ModelManager::ListAccountModels(const AccessInfo& access, const QString& scope, QList<ModelInfo>& models)
{
    try {
        OpListAccountModels op;
        op.Initialize(access, scope, models);
        op.ExecuteOrThrow(logsrc::ModelManager, SEC_LIST_ACCOUNT_MODELS);
        // Reached only after success, since ExecuteOrThrow leaves by an exception otherwise.
        models = op.GetModels();
    } catch (...) {
        ServiceException::Rethrow(logsrc::ModelManager, __LINE__);
    }
}

void ModelManager::UpdateAccountModels(const AccessInfo& access, const QList<ModelInfo>& models)
{
    // Nothing to update counts as success and sends no request.
    if (models.isEmpty()) {
        return;
    }
    try {
        OpUpdateAccountModels op;
        op.Initialize(access, models);
        op.ExecuteOrThrow(logsrc::ModelManager, SEC_UPDATE_ACCOUNT_MODELS);
    } catch (...) {
        ServiceException::Rethrow(logsrc::ModelManager, __LINE__);
    }
}

void ModelManager::RefreshModelSize(const AccessInfo& access, int modelId, int groupId)
{
    // Only the two ids are filled in; the other fields go out with whatever a new ModelInfo holds.
    ModelInfo model;
    model.SetModelId(modelId);
    model.SetGroupId(groupId);
    UpdateAccountModels(access, {model});
}

void ModelManager::CreateAccountModel(const AccessInfo& access, const ModelInfo& model)
{
    try {
        OpCreateAccountModels op;
        op.Initialize(access, QList<ModelInfo>{model});
        // Execute instead of ExecuteOrThrow, so that the service's own message can be built into
        // the text. The exception thrown here still passes through the catch below, like those of
        // the other requests.
        if (!op.Execute()) {
            ServiceException::Throw(
                logsrc::ModelManager, SEC_CREATE_REMOTE_REPOSITORY,
                tr("Failed to create remote repository.\n\n%1").arg(op.GetErrorMessage()));
        }
    } catch (...) {
        ServiceException::Rethrow(logsrc::ModelManager, __LINE__);
    }
}

void ModelManager::ListModelProposals(const AccessInfo& access, const ModelInfo& model,
                                      QList<ModelProposalInfo>& proposals)
{
    try {
        OpListModelProposals op;
        op.Initialize(access, model);
        op.ExecuteOrThrow(logsrc::ModelManager, SEC_LIST_PROPOSALS);
        proposals = op.GetProposals();
    } catch (...) {
        ServiceException::Rethrow(logsrc::ModelManager, __LINE__);
    }
}

QList<ModelHistoryInfo> ModelManager::GetModelHistory(const AccessInfo& access, const ModelInfo& model,
                                                      const QString& proposalName, const QDateTime& start,
                                                      const QDateTime& end)
{
    try {
        OpGetModelHistory op;
        op.Initialize(access, model, proposalName, start, end);
        op.ExecuteOrThrow(logsrc::ModelManager, SEC_MODEL_HISTORY);
        return op.GetModelHistory();
    } catch (...) {
        // Rethrow has to leave by an exception: no return statement follows it, and reaching the
        // end of this function would be undefined behavior.
        ServiceException::Rethrow(logsrc::ModelManager, __LINE__);
    }
}

bool ModelManager::GetModelInfo(GitRepo* repository, QString& url, ModelInfo& model)
{
    // Cleared first, so a false result from this function leaves no ids of an earlier model
    // behind. url, in contrast, is written only on success.
    model = ModelInfo();
    // A model that was never published has no repository: it has no service model, which is no
    // error.
    if (!repository || !repository->IsValid()) {
        return false;
    }
    std::vector<std::wstring> lines;
    if (repository->ListRemotes(lines, true) != 0) {
        return false;
    }
    QString origin;
    const QRegExp separators(QStringLiteral("[ \t\r\n]"));
    // The first origin line that has a second word supplies the address. From "origin
    // host/git/12/345 (fetch)" the split gives parts[1] = "host/git/12/345"; what follows the
    // address is ignored.
    for (const std::wstring& line : lines) {
        const QString text = QString::fromStdWString(line);
        if (!text.startsWith(QLatin1String("origin"))) {
            continue;
        }
        const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
        if (parts.size() > 1) {
            origin = parts[1];
            break;
        }
    }
    // The last two path segments are the group and the model: "host/git/12/345" gives model 345,
    // base "host/git/12" and group 12, and url becomes that base without the model id. An empty
    // origin has no slash and ends here.
    const int modelCut = origin.lastIndexOf(QLatin1Char('/'));
    if (modelCut < 0) {
        return false;
    }
    const QString base = origin.left(modelCut);
    const int modelId = positiveId(origin.mid(modelCut + 1));
    const int groupId = positiveId(base.mid(base.lastIndexOf(QLatin1Char('/')) + 1));
    // positiveId gives 0 for text that is not a plain number, so an address ending in "345.git" or
    // in a slash is treated as no service model.
    if (modelId == 0 || groupId == 0) {
        return false;
    }
    model.SetModelId(modelId);
    model.SetGroupId(groupId);
    url = base;
    return true;
}

bool ModelManager::GetModelInfo(const QString& repositoryPath, QString& url, ModelInfo& model)
{
    // Set before the repository object is made, so that its git calls already find the
    // credentials. The object lives only for this call.
    setGitCredentials();
    GitRepo repository(repositoryPath.toStdWString(), false);
    return GetModelInfo(&repository, url, model);
}

bool ModelManager::GetModelService(GitRepo* repository, AccessInfo& access)
{
    ModelInfo model;
    return resolveModel(repository, access, model);
}

bool ModelManager::resolveModel(GitRepo* repository, AccessInfo& access, ModelInfo& model)
{
    QString url;
    // The steps depend on each other: the address gives the ids and the base url, and the url
    // finds the account. A false result can still leave ids in model when only the account step
    // failed, whereas access is written only when every step succeeded.
    if (!GetModelInfo(repository, url, model)) {
        return false;
    }
    AccessInfo found;
    // An unset lookup is treated like an unknown account.
    if (!m_accessLookup || !m_accessLookup(url, found)) {
        return false;
    }
    // The account lookup matches host and port; the scheme must match too, or the credentials of
    // the account would travel unencrypted to the service's port.
    if (!sameOrigin(QUrl(url), found.GetUrl(false))) {
        return false;
    }
    access = found;
    return true;
}

QDateTime ModelManager::GetProposalModifiedDate(ModelCity* model, const QString& proposal) const
{
    const std::shared_ptr<Database> database = model ? model->GetDatabase() : nullptr;
    DbVersions* repository = database ? database->FeatureRepo() : nullptr;
    if (!repository) {
        return QDateTime();
    }
    // Changes not yet in the repository belong to whichever proposal is open: the file tells.
    if (database->GetPooledConnection() && repository->IsDirty()) {
        const QFileInfo file(QString::fromStdWString(database->Path()));
        return file.exists() ? file.lastModified() : QDateTime();
    }
    setGitCredentials();
    return ServiceUtil::Iso8061ToQDateTime(repository->GetLastModifiedDate(proposal.toStdWString().c_str()),
                                           QStringLiteral(" "));
}

// Unlike the modified date, this one does not look at uncommitted changes; it comes from the
// repository alone.
QDateTime ModelManager::GetProposalSyncedDate(ModelCity* model, const QString& proposal) const
{
    DbVersions* repository = featureRepo(model);
    if (!repository) {
        return QDateTime();
    }
    setGitCredentials();
    return ServiceUtil::Iso8061ToQDateTime(repository->GetLastSyncedDate(proposal.toStdWString().c_str()),
                                           QStringLiteral(" "));
}

bool ModelManager::GetAllProposalInfo(KvoDocument* document, QList<ProposalItemData>& items)
{
    // No document means no proposals, which is success. items is only appended to, here and below,
    // so a caller that wants a fresh list must pass an empty one.
    if (!document) {
        return true;
    }
    try {
        QStringList local;
        QString error;
        if (!document->GetProposalHandler().GetProposals(local, error)) {
            ServiceException::Throw(logsrc::ModelManager, SEC_GIT, error);
        }
        // Collected per name up front. While the database has uncommitted changes, all local rows
        // show the database file's time.
        QMap<QString, QDateTime> localDates;
        for (const QString& name : local) {
            localDates[name] = GetProposalModifiedDate(document->GetCityModel(), name);
        }
        DbVersions* repository = featureRepo(document);
        AccessInfo access;
        ModelInfo model;
        // Success also proves that repository is not null, because GetModelInfo rejects a null
        // one; the listings below use it without a further check.
        if (!resolveModel(repository, access, model)) {
            ServiceException::Throw(logsrc::ModelManager, SEC_GIT,
                                    tr("Failed getting all local and remote proposals."));
        }
        // The service's list decides which proposals count as published; the local branches alone
        // do not.
        QList<ModelProposalInfo> online;
        ListModelProposals(access, model, online);
        QMap<QString, QDateTime> onlineDates;
        for (const ModelProposalInfo& proposal : online) {
            onlineDates[proposal.GetProposalName()] = proposal.GetModificationDate();
        }
        std::vector<std::wstring> remoteList;
        std::vector<std::wstring> localList;
        // A failed listing marks every published proposal as changed on that side.
        const int remoteResult = repository->ListRemoteBranchesWithPendingChanges(remoteList);
        const int localResult = repository->ListLocalBranchesWithPendingChanges(localList);
        // The remote-tracking branches are as of the last fetch; the service's own heads tell
        // what other users sent since.
        std::vector<std::wstring> aheadList;
        // Kept apart from the first remote listing so that a failure of either one can mark the
        // published proposals as changed.
        const int aheadResult = repository->ListBranchesAheadOnRemote(aheadList);
        QSet<QString> remotePending = names(remoteList);
        remotePending.unite(names(aheadList));
        QSet<QString> localPending = names(localList);

        // Local names come first, then those known only online. With local "main" and "draft" and
        // online "main" and "review", main gets both dates and flags from the listings, draft
        // becomes "Not published" with a local change, and review, left for the second loop,
        // becomes "Not local" with a remote change.
        for (const QString& name : local) {
            ProposalItemData item;
            item.name = name;
            item.localDate = shortDate(localDates.value(name));
            if (!onlineDates.contains(name)) {
                item.onlineDate = tr("Not published");
                item.remoteChanged = false;
                item.localChanged = true;
            } else {
                item.onlineDate = shortDate(onlineDates.value(name));
                // A failed listing errs on the side of reporting a change: a nonzero result from
                // either remote query sets the flag for each published proposal, even if its name
                // is in no list.
                item.remoteChanged = remoteResult != 0 || aheadResult != 0 || remotePending.contains(name);
                item.localChanged = localResult != 0 || localPending.contains(name);
                remotePending.remove(name);
                localPending.remove(name);
                // Taking the matched name out leaves only the proposals without a local branch for
                // the next loop; without this they would be listed twice.
                onlineDates.remove(name);
            }
            items.append(item);
        }
        // QMap iterates in ascending name order.
        for (auto it = onlineDates.constBegin(); it != onlineDates.constEnd(); ++it) {
            ProposalItemData item;
            item.name = it.key();
            item.onlineDate = shortDate(it.value());
            item.localDate = tr("Not local");
            item.remoteChanged = true;
            item.localChanged = false;
            items.append(item);
        }
        return true;
    } catch (...) {
        // The git and service calls all come before the first append, so a failure in one of them
        // leaves items as it was passed in. The caller learns of it only through the false result.
        ServiceException::Capture(logsrc::ModelManager, __LINE__);
        return false;
    }
}

void ModelManager::OnPublishModel()
{
    if (!ManagerHooks::IsInteractive() || !activeDocument()) {
        return;
    }
    // The preferences are saved and the start page refreshed after the dialog whatever its
    // outcome, as no result is checked here.
    ModelManagerHooks::RunPublishDialog();
    ManagerHooks::SaveUserPreference();
    ManagerHooks::RefreshStartPage();
}

void ModelManager::OnManageModels(const AccessInfo& access)
{
    if (!ManagerHooks::IsInteractive()) {
        return;
    }
    // The caller's account is used only when host, address, account and group are all filled in.
    // One missing part, such as a group id of 0, drops the whole of it in favor of the group from
    // the user preferences, so the two are never mixed.
    const bool usable = !access.GetServiceHost().isEmpty() && access.GetUrl(true).isValid() &&
                        !access.GetAccountId().isEmpty() && access.GetGroupId() > 0;
    ModelManagerHooks::RunManageModelsDialog(usable ? access
                                                    : ManagerHooks::GetUserPreference().GetEffectiveGroup());
    ManagerHooks::SaveUserPreference();
    ManagerHooks::RefreshStartPage();
}

void ModelManager::OnManageModels()
{
    OnManageModels(AccessInfo());
}

void ModelManager::OnSynchronizeModel()
{
    KvoDocument* document = activeDocument();
    if (!ManagerHooks::IsInteractive() || !document) {
        return;
    }
    AccessInfo access;
    ModelInfo model;
    AccountUserInfo user;
    GroupUserInfo member;
    try {
        // Limited to the try block, so the wait cursor is gone before the warning in the handler
        // or the synchronize dialog appears.
        WaitCursor wait;
        // Flushed before the repository is consulted and before the dialog opens, so the later
        // steps do not start with a filled undo stack.
        ModelManagerHooks::FlushUndoStack(document);
        setGitCredentials();
        if (!resolveModel(featureRepo(document), access, model)) {
            const KvoApplication* app = KvoApplication::Instance();
            ServiceException::Throw(
                logsrc::ModelManager, SEC_MODEL_LOCKED,
                tr("%1 cannot get the account information associated with model \"%2\".")
                    .arg(app ? app->GetProductName() : QString(), document->GetModelName()));
        }
        // The order matters: model holds only the ids from the git address until the service's
        // record replaces it, and the membership query needs both that record and the current
        // user.
        model = GroupModelManager::GetGroupModel(access, model, false);
        user = UserManager::GetCurrentAccountUser(access, true);
        member = SecurityManager::GetGroupUserInfo(access, QStringLiteral("Author"), user, model);
    } catch (...) {
        // Capture works on the exception being handled, so it has to be called inside the catch
        // block. Returning here keeps the dialog from opening with incomplete account data.
        warn(tr("Synchronize Model Failed"), *ServiceException::Capture(logsrc::ModelManager, __LINE__));
        return;
    }
    const std::shared_ptr<DiffStat> diff =
        ModelManagerHooks::RunSynchronizeDialog(document, access, model, user, member);
    // Without a pending refresh the returned diff is dropped, and neither the document's undo data
    // nor the start page is touched.
    if (ModelManagerHooks::HasPendingRefresh()) {
        ModelManagerHooks::ProcessUndoDiff(document, diff);
        ManagerHooks::RefreshStartPage();
    }
}

void ModelManager::OnResetModelPublishStatus()
{
    KvoDocument* document = activeDocument();
    if (!ManagerHooks::IsInteractive() || !document) {
        return;
    }
    QString question;
    // This lookup only supplies the group and account names for the question. It is no
    // precondition for disconnecting, so a model whose account cannot be found can still be
    // disconnected.
    try {
        WaitCursor wait;
        setGitCredentials();
        AccessInfo access;
        ModelInfo model;
        if (!resolveModel(featureRepo(document), access, model)) {
            ServiceException::Throw(logsrc::ModelManager, SEC_GIT,
                                    tr("The model is not connected to the service."));
        }
        model = GroupModelManager::GetGroupModel(access, model, false);
        question =
            tr("If you disconnect your local version of \"%1\" from the one in \"%2\" you will no "
               "longer be able to synchronize with the online version. Continue?")
                .arg(document->GetModelName(),
                     ServiceUtil::FormatGroupAccountName(model.GetGroupName(), access.GetAccountName()));
    } catch (...) {
        // Captured but not shown: the failure only selects the shorter question, which needs
        // nothing from the service.
        ServiceException::Capture(logsrc::ModelManager, __LINE__);
        question = tr("If you disconnect your local version of \"%1\" you will no longer be able to "
                      "synchronize with the online version. Continue?")
                       .arg(document->GetModelName());
    }
    // No is the default button and any answer other than Yes keeps the connection, so confirming
    // by accident with Enter changes nothing.
    if (HostMessage::Exec({QMessageBox::Question, mainWindow(), tr("Disconnect"), question,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No}) != QMessageBox::Yes) {
        return;
    }
    try {
        m_publishManager.ResetModelPublishStatus(document, nullptr);
    } catch (...) {
        warn(tr("Reset Publish Status Failed"), *ServiceException::Capture(logsrc::ModelManager, __LINE__));
    }
}

// Disconnects an upgraded model without asking, unlike the handler above. A failure stays inside
// this function, so the code that reports the upgrade carries on.
void ModelManager::OnModelUpgraded(KvoDocument* document)
{
    if (!document) {
        return;
    }
    try {
        m_publishManager.ResetModelPublishStatus(document, nullptr);
    } catch (...) {
        const std::shared_ptr<ServiceException> failure =
            ServiceException::Capture(logsrc::ModelManager, __LINE__);
        // Without a user to answer it, a message box could block an unattended run, so the failure
        // is then only captured.
        if (ManagerHooks::IsInteractive()) {
            warn(tr("Reset Publish Status Failed"), *failure);
        }
    }
}

} // namespace kvo
