// The local model fixtures of UnitTestManager (Common/UnitTestManager.h): model databases in the
// host's model directory, made, published and deleted without a document of the host.

#include "service_plugin/Common/UnitTestManager.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/Model/ModelPublishManager.h"
#include "service_plugin/Managers/Model/PublishContext.h"
#include "service_plugin/Utils/LogSources.h"

#include "core_api/Data/CoreCityModel.h"

#include "YMR_Core/PlainFileName.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Git/DbVersions.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace kvo {

namespace {

QString databasePath(const QString& folder, const QString& name)
{
    return folder + name + QStringLiteral(".sqlite");
}

} // namespace

QString UnitTestManager::GetModelDirectory()
{
    const KvoApplication* app = KvoApplication::Instance();
    const QString folder =
        app ? app->GetDefaultModelFolder() : QDir::homePath() + QStringLiteral("/Documents/Models");
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool UnitTestManager::CreateModel(const QString& name, const QStringList& proposals)
{
    WriteLine(QStringLiteral("Creating model '%1' ...").arg(name));
    const std::shared_ptr<api::CoreCityModel> model =
        IsPlainFileName(name) && QDir().mkpath(GetModelDirectory()) ? FixtureCityModel(name, true) : nullptr;
    if (!model || !model->Db()) {
        WriteLine(QStringLiteral("Failed to create model '%1'").arg(name));
        return false;
    }
    DbVersions* repository = model->Db()->FeatureRepo();
    for (const QString& proposal : proposals) {
        if (!repository || !repository->CreateBranch(proposal.toStdWString().c_str(), false)) {
            WriteLine(QStringLiteral("Failed to create proposal '%1'").arg(proposal));
            return false;
        }
    }
    return true;
}

bool UnitTestManager::PublishModel(const QString& name, const QString& groupName, const QString& description,
                                   const QStringList& proposals)
{
    WriteLine(QStringLiteral("Publishing model '%1' ...").arg(name));
    const AccountGroupInfo group = FindAccountGroup(groupName);
    ModelManager* manager = GetModelManager();
    if (group.GetGroupId() == 0 || !manager) {
        return false;
    }
    const QString path = databasePath(GetModelDirectory(), name);
    auto database = std::make_shared<Database>();
    if (!IsPlainFileName(name) || !QFileInfo(path).isFile() ||
        !database->Open(path.toStdWString(), nullptr)) {
        WriteLine(QStringLiteral("Model '%1' does not exist in directory!").arg(name));
        return false;
    }
    PublishContext context{};
    context.document = nullptr;
    context.database = database;
    // A model the host has open is published through its document, so that the host's copy and
    // the published one stay one.
    const KvoApplication* app = KvoApplication::Instance();
    KvoDocument* active = app ? app->GetActiveDocument() : nullptr;
    if (active && active->GetCityModel() && active->GetCityModel()->GetDatabase() &&
        QFileInfo(active->GetFilePath()).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
        database->Close();
        context.document = active;
        context.database = active->GetCityModel()->GetDatabase();
    }
    context.accessInfo = GetAccessInfo();
    context.accessInfo.SetGroupId(group.GetGroupId());
    context.accessInfo.SetGroupName(group.GetGroupName());
    context.databasePath = context.database->Path();
    context.modelInfo = ModelInfo(group.GetGroupId(), 0, name);
    context.modelInfo.SetModelDescription(description);
    context.sendNotification = true;
    context.proposals = proposals;
    return manager->GetModelPublishManager().PublishModel(&context).code == 0;
}

bool UnitTestManager::DeleteModelData(const QString& name, const QString& folder)
{
    const QString where = folder.isEmpty() ? GetModelDirectory() : folder;
    WriteLine(QStringLiteral("Deleting model data %1%2.*").arg(where, name));
    const QString path = databasePath(where, name);
    if (!IsPlainFileName(name)) {
        WriteLine(QStringLiteral("Unable to delete model data '%1%2.*'").arg(where, name));
        return false;
    }
    QDir(where + name + QStringLiteral(".files")).removeRecursively();
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        WriteLine(QStringLiteral("Unable to delete model data '%1%2.*'").arg(where, name));
        return false;
    }
    return !QFileInfo::exists(path);
}

} // namespace kvo
