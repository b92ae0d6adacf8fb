// The local model fixtures of UnitTestManager (Common/UnitTestManager.h): model databases in the
// host's model directory, made, published and deleted through the host's documents.

#include "service_plugin/Common/UnitTestManager.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/Model/ModelPublishManager.h"
#include "service_plugin/Managers/Model/PublishContext.h"
#include "service_plugin/Utils/LogSources.h"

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

// Makes, publishes and deletes model databases that are stored as one ".sqlite" file per model,
// named after the model. Paths are built by plain joining, so a folder has to end with a slash;
// GetModelDirectory ensures that for the default one. Work on an open model goes through the
// host's document to its ModelCity and from there to the database. Outcomes are reported as bool,
// with log lines for several of the failures.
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
    // The slash is added only when it is missing: "/data/Models" becomes "/data/Models/", which
    // databasePath turns into "/data/Models/a.sqlite" for the name "a".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool UnitTestManager::CreateModel(const QString& name, const QStringList& proposals)
{
    WriteLine(QStringLiteral("Creating model '%1' ...").arg(name));
    KvoApplication* app = KvoApplication::Instance();
    const QString path = databasePath(GetModelDirectory(), name);
    KvoDocument* document = nullptr;
    // The order matters: the name is checked before the host is asked to create anything at the
    // joined path.
    if (app && IsPlainFileName(name) && app->NewCityModel(name, path)) {
        document = app->GetActiveDocument();
    }
    ModelCity* city = document ? document->GetCityModel() : nullptr;
    // The active document must be the file just requested. Otherwise the proposals would be
    // created as branches in some other open model.
    if (!city || !city->GetDatabase() ||
        QFileInfo(document->GetFilePath()).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
        WriteLine(QStringLiteral("Failed to create model '%1'").arg(name));
        return false;
    }
    DbVersions* repository = city->GetDatabase()->FeatureRepo();
    for (const QString& proposal : proposals) {
        // The repository is tested inside the loop, so a model without proposals succeeds even
        // without one. The first failure ends the call; the model and the proposals made before it
        // stay.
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
    // FindAccountGroup reports an unknown group and a failed lookup alike, as a group with id 0.
    // Both stop here, before any model is opened.
    if (group.GetGroupId() == 0 || !manager) {
        return false;
    }
    // The model is published as the host has it open, so that the host's copy and the published
    // one stay one.
    KvoDocument* document = OpenModel(name, QString());
    ModelCity* city = document ? document->GetCityModel() : nullptr;
    if (!city || !city->GetDatabase()) {
        WriteLine(QStringLiteral("Model '%1' does not exist in directory!").arg(name));
        return false;
    }
    PublishContext context{};
    context.document = document;
    context.database = city->GetDatabase();
    context.accessInfo = GetAccessInfo();
    // The target group replaces the one in the copied access data, so the publication goes to the
    // group found by name.
    context.accessInfo.SetGroupId(group.GetGroupId());
    context.accessInfo.SetGroupName(group.GetGroupName());
    context.databasePath = context.database->Path();
    // Model id 0 lies below the range that CheckModelIds accepts, so it cannot be taken for a
    // model that is already on the service.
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
    // The name becomes part of paths that are deleted, one of them recursively, so this check has
    // to come before both deletions.
    if (!IsPlainFileName(name)) {
        WriteLine(QStringLiteral("Unable to delete model data '%1%2.*'").arg(where, name));
        return false;
    }
    // A database that is already gone counts as success, so cleaning up twice returns true both
    // times.
    if (!QFileInfo::exists(path)) {
        // No model to ask the host about; a files folder left without its database goes.
        QDir(where + name + QStringLiteral(".files")).removeRecursively();
        return true;
    }
    KvoApplication* app = KvoApplication::Instance();
    if (!app || !app->DeleteCityModel(path)) {
        WriteLine(QStringLiteral("Unable to delete model data '%1%2.*'").arg(where, name));
        return false;
    }
    // The file's absence decides the result, not the host's report alone.
    return !QFileInfo::exists(path);
}

} // namespace kvo
