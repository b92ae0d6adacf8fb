#include "service_plugin/Core/ModelFlowScript.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Frame/MessageHandler.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/Model/DeleteModelContext.h"
#include "service_plugin/Managers/Model/DownloadContext.h"
#include "service_plugin/Managers/Model/ModelDeleteManager.h"
#include "service_plugin/Managers/Model/ModelDownloadManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/Model/ModelPublishManager.h"
#include "service_plugin/Managers/Model/ModelSynchronizeManager.h"
#include "service_plugin/Managers/Model/PublishContext.h"
#include "service_plugin/Managers/Model/SynchronizeContext.h"
#include "service_plugin/Operations/Http/GroupModel/OpListGroupModels.h"
#include "service_plugin/Utils/LocalModelName.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/ServiceOperationResult.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Git/DbVersions.h"
#include "YMR_Git/DiffStat.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>

namespace kvo {

namespace {

QVariantMap outcome(const ServiceOperationResult& result)
{
    return {{QStringLiteral("code"), result.code}, {QStringLiteral("message"), result.message}};
}

QVariantMap modelMap(const AccessInfo& access, const ModelInfo& model)
{
    return {{QStringLiteral("account"), access.GetAccountId()},
            {QStringLiteral("group"), model.GetGroupId()},
            {QStringLiteral("id"), model.GetModelId()},
            {QStringLiteral("name"), model.GetModelName()},
            {QStringLiteral("description"), model.GetModelDescription()},
            {QStringLiteral("diskUsage"), model.GetModelDiskUsage()}};
}

// The model database at path, open; throws when there is none.
std::shared_ptr<Database> openDatabase(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ServiceException::Throw(logsrc::ModelFlowScript, SEC_MISSING_INPUT,
                                QStringLiteral("There is no model database at \"%1\".").arg(path));
    }
    auto database = std::make_shared<Database>();
    if (!database->Open(fromQ(QFileInfo(path).absoluteFilePath()), nullptr)) {
        ServiceException::Throw(logsrc::ModelFlowScript, SEC_MISSING_INPUT,
                                QStringLiteral("Unable to open model \"%1\".").arg(path));
    }
    return database;
}

// The local branches of the model's repository besides "master".
QStringList localProposals(Database& database)
{
    std::vector<std::wstring> branches;
    std::wstring current;
    QStringList names;
    if (DbVersions* repo = database.FeatureRepo(); repo && repo->ListBranches(branches, current)) {
        for (const std::wstring& branch : branches) {
            if (branch != L"master") {
                names.append(QString::fromStdWString(branch));
            }
        }
    }
    return names;
}

int intOf(const QVariantMap& map, const QString& key)
{
    bool ok = false;
    const int value = map.value(key).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

ModelFlowScript::ModelFlowScript(AccessManager& access, ModelManager& models)
    : m_access(access), m_models(models)
{
}

AccessInfo ModelFlowScript::accountAccess(const QString& account, int group) const
{
    const QList<AccessInfo> accounts = m_access.GetAccessInfoList(false);
    for (const AccessInfo& candidate : accounts) {
        if (account.isEmpty() || candidate.GetAccountId() == account ||
            candidate.GetAccountName() == account) {
            AccessInfo access = candidate;
            access.SetGroupId(group);
            return access;
        }
    }
    ServiceException::Throw(
        logsrc::ModelFlowScript, SEC_INVALID_ARGUMENT,
        account.isEmpty() ? QStringLiteral("The signed-in user reaches no account.")
                          : QStringLiteral("The signed-in user reaches no account \"%1\".").arg(account));
}

AccessInfo ModelFlowScript::modelAccess(const QVariantMap& model, ModelInfo& info) const
{
    info = ModelInfo(intOf(model, QStringLiteral("group")), intOf(model, QStringLiteral("id")),
                     model.value(QStringLiteral("name")).toString());
    if (info.GetGroupId() < 1 || info.GetModelId() < 1) {
        ServiceException::Throw(logsrc::ModelFlowScript, SEC_MISSING_INPUT,
                                QStringLiteral("The model needs its group and id."));
    }
    return accountAccess(model.value(QStringLiteral("account")).toString(), info.GetGroupId());
}

QVariantMap ModelFlowScript::publishModel(const QString& path, const QVariantMap& options)
{
    const int group = intOf(options, QStringLiteral("group"));
    if (group < 1) {
        ServiceException::Throw(logsrc::ModelFlowScript, SEC_MISSING_INPUT,
                                QStringLiteral("Publishing needs a group id."));
    }
    PublishContext context{};
    context.accessInfo = accountAccess(options.value(QStringLiteral("account")).toString(), group);
    context.database = openDatabase(path);
    context.document = nullptr;
    context.databasePath = context.database->Path();
    // The proposals' listing and the publish ask git about the repository as one flow: answers
    // the listing got (HEAD, the branches) serve the publish without git running again.
    std::optional<GitRepo::FlowScope> scope;
    if (DbVersions* repository = context.database->FeatureRepo()) {
        scope.emplace(repository);
    }
    const QString name = options.value(QStringLiteral("name"), QFileInfo(path).completeBaseName()).toString();
    context.modelInfo = ModelInfo(group, 0, name);
    context.modelInfo.SetModelDescription(options.value(QStringLiteral("description")).toString());
    context.sendNotification = options.value(QStringLiteral("notify"), true).toBool();
    context.proposals = options.contains(QStringLiteral("proposals"))
                            ? options.value(QStringLiteral("proposals")).toStringList()
                            : localProposals(*context.database);

    const ServiceOperationResult result = m_models.GetModelPublishManager().PublishModel(&context);
    QVariantMap reply = outcome(result);
    if (result.Succeeded()) {
        reply.insert(QStringLiteral("model"), modelMap(context.accessInfo, context.modelInfo));
    }
    return reply;
}

QVariantList ModelFlowScript::groupModels(const QVariantMap& where)
{
    const int group = intOf(where, QStringLiteral("group"));
    if (group < 1) {
        ServiceException::Throw(logsrc::ModelFlowScript, SEC_MISSING_INPUT,
                                QStringLiteral("Listing models needs a group id."));
    }
    const AccessInfo access = accountAccess(where.value(QStringLiteral("account")).toString(), group);
    OpListGroupModels op;
    op.Initialize(access, true, group, QString());
    if (!op.Execute()) {
        throw ServiceException(logsrc::ModelFlowScript, __LINE__, op.GetErrorCode(),
                               op.GetErrorMessage().toStdWString());
    }
    QVariantList models;
    for (const ModelInfo& model : op.GetModels()) {
        models.append(modelMap(access, model));
    }
    return models;
}

QVariantList ModelFlowScript::modelProposals(const QVariant& model)
{
    ModelInfo info;
    AccessInfo access;
    if (model.type() == QVariant::String) {
        const std::shared_ptr<Database> database = openDatabase(model.toString());
        QString url;
        if (!m_models.GetModelInfo(database->FeatureRepo(), url, info) ||
            !m_access.GetAccessInfo(url, access)) {
            ServiceException::Throw(
                logsrc::ModelFlowScript, SEC_INVALID_ARGUMENT,
                QStringLiteral("\"%1\" is not the copy of an online model of this service.")
                    .arg(model.toString()));
        }
    } else {
        access = modelAccess(model.toMap(), info);
    }
    QList<ModelProposalInfo> proposals;
    m_models.ListModelProposals(access, info, proposals);
    QVariantList list;
    for (const ModelProposalInfo& proposal : proposals) {
        list.append(QVariantMap{
            {QStringLiteral("name"), proposal.GetProposalName()},
            {QStringLiteral("sha1"), proposal.GetSha1()},
            {QStringLiteral("modified"), proposal.GetModificationDate().toUTC().toString(Qt::ISODate)}});
    }
    return list;
}

QVariantMap ModelFlowScript::downloadModel(const QVariantMap& model, const QString& folder,
                                           const QString& name)
{
    DownloadContext context{};
    context.accessInfo = modelAccess(model, context.modelInfo);
    if (folder.isEmpty()) {
        ServiceException::Throw(logsrc::ModelFlowScript, SEC_MISSING_INPUT,
                                QStringLiteral("Downloading needs a target folder."));
    }
    context.targetFolder = QDir(folder).absolutePath();
    context.targetName = LocalModelName::Clean(name.isEmpty() ? context.modelInfo.GetModelName() : name);
    if (context.targetName.isEmpty()) {
        ServiceException::Throw(logsrc::ModelFlowScript, SEC_MISSING_INPUT,
                                QStringLiteral("Downloading needs a name for the local model."));
    }
    context.openAfterDownload = false;

    const ServiceOperationResult result = m_models.GetModelDownloadManager().DownloadModel(&context);
    QVariantMap reply = outcome(result);
    if (result.Succeeded()) {
        reply.insert(QStringLiteral("path"),
                     QDir(context.targetFolder).filePath(context.targetName + ".sqlite"));
        reply.insert(QStringLiteral("model"), modelMap(context.accessInfo, context.modelInfo));
    }
    reply.insert(QStringLiteral("warnings"), context.warnings);
    return reply;
}

QVariantMap ModelFlowScript::synchronizeModel(const QString& path, const QVariantMap& options)
{
    SynchronizeContext context{};
    context.document = nullptr;
    context.database = openDatabase(path);
    context.databasePath = context.database->Path();
    // The flow's git answers are kept from the first question on: the flow asks for the model's
    // remote again. The flow thread uses the repository only while this one waits for it.
    std::optional<GitRepo::FlowScope> scope;
    if (DbVersions* repo = context.database->FeatureRepo()) {
        scope.emplace(repo);
    }
    ModelInfo info;
    QString url;
    if (!m_models.GetModelInfo(context.database->FeatureRepo(), url, info)) {
        ServiceException::Throw(logsrc::ModelFlowScript, SEC_INVALID_ARGUMENT,
                                QStringLiteral("\"%1\" has not been published.").arg(path));
    }
    context.groupId = info.GetGroupId();
    context.modelId = info.GetModelId();
    context.modelName = options.value(QStringLiteral("name"), QFileInfo(path).completeBaseName()).toString();
    context.publishProposals =
        options.contains(QStringLiteral("publish"))
            ? options.value(QStringLiteral("publish")).toStringList()
            : QStringList(QStringLiteral("master")) + localProposals(*context.database);
    // A script says which proposals carry its changes by publishing them.
    context.proposals = context.publishProposals;
    context.description = options.value(QStringLiteral("description")).toString();
    context.messageHandler = std::make_shared<MessageHandler>();
    context.diff = std::make_shared<DiffStat>();

    const ServiceOperationResult result = m_models.GetModelSynchronizeManager().SynchronizeModel(&context);
    QVariantMap reply = outcome(result);
    const DiffStat empty;
    const DiffStat& diff = context.diff ? *context.diff : empty;
    reply.insert(QStringLiteral("added"), static_cast<int>(diff.RowCount(RowChange::Added)));
    reply.insert(QStringLiteral("changed"), static_cast<int>(diff.RowCount(RowChange::Changed)));
    reply.insert(QStringLiteral("removed"), static_cast<int>(diff.RowCount(RowChange::Removed)));
    reply.insert(QStringLiteral("failedPushes"), context.failedPushes);
    reply.insert(QStringLiteral("warnings"), context.warnings);
    return reply;
}

QVariantMap ModelFlowScript::deleteModel(const QVariantMap& model, bool notify)
{
    DeleteModelContext context{};
    context.accessInfo = modelAccess(model, context.modelInfo);
    if (context.modelInfo.GetModelName().isEmpty()) {
        ServiceException::Throw(logsrc::ModelFlowScript, SEC_MISSING_INPUT,
                                QStringLiteral("The name of the model is not specified."));
    }
    context.sendNotification = notify;
    ServiceOperationResult result;
    try {
        m_models.GetModelDeleteManager().DeleteModel(&context);
    } catch (const ServiceException& e) {
        result.code = e.GetErrorCode();
        result.message = QString::fromStdWString(e.message());
    }
    return outcome(result);
}

} // namespace kvo
