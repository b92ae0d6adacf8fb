#include "service_plugin/Managers/Model/ModelManager.h"

#include "service_plugin/Core/Service.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/Operations/Http/AccountModel/OpCreateAccountModels.h"
#include "service_plugin/Operations/Http/AccountModel/OpListAccountModels.h"
#include "service_plugin/Operations/Http/AccountModel/OpUpdateAccountModels.h"
#include "service_plugin/Operations/Http/GroupModel/OpGetModelHistory.h"
#include "service_plugin/Operations/Http/ModelProposal/OpListModelProposals.h"

#include "YMR_Git/GitRepo.h"

#include <QRegExp>
#include <QUrl>

#include <memory>
#include <vector>

namespace kvo {

namespace {

const wchar_t* const kFile = L"Managers\\Model\\ModelManager";

[[noreturn]] void fail(int line, ServiceErrorCode code, const QString& text)
{
    throw ServiceException(kFile, line, code, text.toStdWString());
}

void setGitCredentials()
{
    if (Service* service = Service::Instance()) {
        service->GetLoginManager().SetGitUsernamePasswordEnvVars();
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
bool sameService(const QUrl& a, const QUrl& b)
{
    const int defaultPort = a.scheme() == QLatin1String("https") ? 443 : 80;
    return !a.host().isEmpty() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

} // namespace

ModelManager::ModelManager() : m_publishManager(*this) {}

ModelManager::~ModelManager() = default;

void ModelManager::ListAccountModels(const AccessInfo& access, const QString& scope, QList<ModelInfo>& models)
{
    try {
        OpListAccountModels op;
        op.Initialize(access, scope, models);
        if (!op.Execute()) {
            fail(__LINE__, SEC_LIST_ACCOUNT_MODELS, op.GetErrorMessage());
        }
        models = op.GetModels();
    } catch (...) {
        ServiceException::Rethrow(kFile, __LINE__);
    }
}

void ModelManager::UpdateAccountModels(const AccessInfo& access, const QList<ModelInfo>& models)
{
    if (models.isEmpty()) {
        return;
    }
    try {
        OpUpdateAccountModels op;
        op.Initialize(access, models);
        if (!op.Execute()) {
            fail(__LINE__, SEC_UPDATE_ACCOUNT_MODELS, op.GetErrorMessage());
        }
    } catch (...) {
        ServiceException::Rethrow(kFile, __LINE__);
    }
}

void ModelManager::RefreshModelSize(const AccessInfo& access, int modelId, int groupId)
{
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
        if (!op.Execute()) {
            fail(__LINE__, SEC_CREATE_REMOTE_REPOSITORY,
                 tr("Failed to create remote repository.\n\n%1").arg(op.GetErrorMessage()));
        }
    } catch (...) {
        ServiceException::Rethrow(kFile, __LINE__);
    }
}

void ModelManager::ListModelProposals(const AccessInfo& access, const ModelInfo& model,
                                      QList<ModelProposalInfo>& proposals)
{
    try {
        OpListModelProposals op;
        op.Initialize(access, model);
        if (!op.Execute()) {
            fail(__LINE__, SEC_LIST_PROPOSALS, op.GetErrorMessage());
        }
        proposals = op.GetProposals();
    } catch (...) {
        ServiceException::Rethrow(kFile, __LINE__);
    }
}

QList<ModelHistoryInfo> ModelManager::GetModelHistory(const AccessInfo& access, const ModelInfo& model,
                                                      const QString& proposalName, const QDateTime& start,
                                                      const QDateTime& end)
{
    try {
        OpGetModelHistory op;
        op.Initialize(access, model, proposalName, start, end);
        if (!op.Execute()) {
            fail(__LINE__, SEC_MODEL_HISTORY, op.GetErrorMessage());
        }
        return op.GetModelHistory();
    } catch (...) {
        ServiceException::Rethrow(kFile, __LINE__);
    }
}

bool ModelManager::GetModelInfo(GitRepo* repository, QString& url, ModelInfo& model)
{
    model = ModelInfo();
    if (!repository) {
        return false;
    }
    std::vector<std::wstring> lines;
    if (repository->ListRemotes(lines, true) != 0) {
        return false;
    }
    QString origin;
    const QRegExp separators(QStringLiteral("[ \t\r\n]"));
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
    const int modelCut = origin.lastIndexOf(QLatin1Char('/'));
    if (modelCut < 0) {
        return false;
    }
    const QString base = origin.left(modelCut);
    const int modelId = positiveId(origin.mid(modelCut + 1));
    const int groupId = positiveId(base.mid(base.lastIndexOf(QLatin1Char('/')) + 1));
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
    setGitCredentials();
    GitRepo repository(repositoryPath.toStdWString(), true);
    return GetModelInfo(&repository, url, model);
}

bool ModelManager::GetModelService(GitRepo* repository, AccessInfo& access)
{
    QString url;
    ModelInfo model;
    if (!GetModelInfo(repository, url, model)) {
        return false;
    }
    Service* service = Service::Instance();
    AccessInfo found;
    if (!service || !service->GetAccessManager().GetAccessInfo(url, found)) {
        return false;
    }
    // The account lookup matches host and port; the scheme must match too, or the credentials of
    // the account would travel unencrypted to the service's port.
    if (!sameService(QUrl(url), found.GetUrl(false))) {
        return false;
    }
    access = found;
    return true;
}

} // namespace kvo
