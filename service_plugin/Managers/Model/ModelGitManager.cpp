/*
 * Runs git work on a model's database by wrapping one short-lived operation object per call. Fetch
 * and push follow the same path: configure the operation, execute it, then copy its results out
 * before it is destroyed on return. The signed-in user comes from the current LoginSession, for
 * the git credentials in GetGitInterface and for the commit identity in PushModel.
 */
#include "service_plugin/Managers/Model/ModelGitManager.h"

#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Git/DbVersions.h"
#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Operations/Git/OpFetchModel.h"
#include "service_plugin/Operations/Git/OpPushModel.h"

namespace kvo {

ModelGitManager::ModelGitManager() = default;

ModelGitManager::~ModelGitManager() = default;

GitRepo* ModelGitManager::GetGitInterface(ModelCity* model) const
{
    // Without a session the environment stays as it is and the repository is still returned, so a
    // non-null result does not prove that anyone is signed in.
    if (LoginSession* session = LoginSession::Current()) {
        session->SetGitUsernamePasswordEnvVars();
    }
    const std::shared_ptr<Database> db = model ? model->GetDatabase() : nullptr;
    return db ? db->FeatureRepo() : nullptr;
}

bool ModelGitManager::FetchModel(KvoDocument* document, std::shared_ptr<Database> database,
                                 std::shared_ptr<DiffStat>& diffStat,
                                 std::shared_ptr<std::vector<std::wstring>>& branches,
                                 const std::shared_ptr<MessageHandler>& handler)
{
    OpFetchModel op;
    op.Initialize(document, std::move(database), handler);
    const bool ok = op.Execute();
    // Both results are copied whether or not Execute succeeded, so a failed fetch also overwrites
    // what the caller passed in.
    diffStat = op.GetDiffStat();
    branches = op.GetFetchedBranches();
    return ok;
}

bool ModelGitManager::PushModel(KvoDocument* document, std::shared_ptr<Database> database,
                                const QStringList& branches, QStringList& failedBranches,
                                const QString& message, const std::shared_ptr<MessageHandler>& handler)
{
    // Both stay empty when nobody is signed in; the push is attempted all the same, with an empty
    // name and address.
    QString name;
    QString email;
    if (LoginSession* session = LoginSession::Current()) {
        const HelixidInfo identity = session->GetHelixidInfo();
        name = identity.GetLoginUserName();
        email = identity.GetUserEmail();
    }
    OpPushModel op;
    op.Initialize(document, std::move(database), branches, name, email, message, handler);
    const bool ok = op.Execute();
    failedBranches = op.GetFailedBranches();
    return ok;
}

} // namespace kvo
