// The fixtures of UnitTestManager (Common/UnitTestManager.h) that work on a local model open in
// the host: opening it, synchronising it, disconnecting it from the service, changing it and its
// proposals.

#include "service_plugin/Common/UnitTestManager.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/Model/ModelPublishManager.h"
#include "service_plugin/Managers/Model/ModelSynchronizeManager.h"
#include "service_plugin/Managers/Model/SynchronizeContext.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/PlainFileName.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Coverage.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Git/DbVersions.h"

#include <QFileInfo>

#include <functional>
#include <memory>

namespace kvo {

namespace {

// Runs call; a failure is converted (the new exception logs itself) and dropped: false.
bool guardedDocumentFixture(int line, const std::function<bool()>& call)
{
    // A false returned by the call passes through without being captured, so a caller cannot tell
    // it from an exception by the result alone.
    try {
        return call();
    } catch (...) {
        ServiceException::Capture(logsrc::UnitTestManager, line);
        return false;
    }
}

// Callers append the file name directly, so the result has to end with a slash: "/models" becomes
// "/models/". The default directory is passed on as it comes and must already end with one.
QString modelFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        return UnitTestManager::GetModelDirectory();
    }
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A null model and a model without a database both give null, so callers need just one test after
// opening a model.
DbVersions* repositoryOf(const ModelCity* model)
{
    const std::shared_ptr<Database> database = model ? model->GetDatabase() : nullptr;
    return database ? database->FeatureRepo() : nullptr;
}

QString modelNameOf(const ModelCity* model)
{
    const std::shared_ptr<Database> database = model ? model->GetDatabase() : nullptr;
    // Only the last suffix is dropped: "/models/a.b.sqlite" gives "a.b".
    return database ? QFileInfo(toQ(database->Path())).completeBaseName() : QString();
}

// Appends to names without clearing it, so a caller that lists twice into the same variable must
// empty it in between. When the listing fails, names and current keep their earlier values.
// current may be null if the active branch is of no interest.
bool listDocumentBranches(ModelCity* model, QStringList& names, QString* current)
{
    DbVersions* repository = repositoryOf(model);
    std::vector<std::wstring> branches;
    std::wstring active;
    if (!repository || !repository->ListBranches(branches, active)) {
        return false;
    }
    for (const std::wstring& branch : branches) {
        names << toQ(branch);
    }
    if (current) {
        *current = toQ(active);
    }
    return true;
}

// Puts the open document and the ids of its online model into a context and runs the
// synchronization with it. The caller opens the document and chooses the proposals beforehand; an
// empty list is passed on as empty. Exceptions are not caught here, which is why the callers wrap
// this in guardedDocumentFixture.
bool runSynchronize(KvoDocument* document, const QString& name, const QString& description,
                    const QStringList& proposals, int groupId, int modelId)
{
    ModelManager* manager = UnitTestManager::GetModelManager();
    ModelCity* city = document ? document->GetCityModel() : nullptr;
    if (!manager || !city || !city->GetDatabase()) {
        return false;
    }
    auto context = std::make_shared<SynchronizeContext>();
    context->document = document;
    context->database = city->GetDatabase();
    context->modelName = name;
    context->databasePath = fromQ(document->GetFilePath());
    context->publishProposals = proposals;
    context->proposals = proposals;
    context->description = description;
    context->groupId = groupId;
    context->modelId = modelId;
    // The context is handed over as a raw pointer and is held here until the call returns. Code 0
    // is the one result that counts as success.
    return manager->GetModelSynchronizeManager().SynchronizeModel(context.get()).code == 0;
}

} // namespace

// Makes the named model the active document and returns it, or null on failure. Most fixtures
// below start here, directly or through OpenCityModel, and rely on a repeated call for the same
// model returning the document already open. Opening another model closes the current one, so a
// document pointer from an earlier call must not be used after that.
KvoDocument* UnitTestManager::OpenModel(const QString& name, const QString& folder)
{
    KvoApplication* app = KvoApplication::Instance();
    if (!app) {
        return nullptr;
    }
    const QString path = modelFolder(folder) + name + QStringLiteral(".sqlite");
    KvoDocument* active = app->GetActiveDocument();
    // Name and path must both match, because a model of the same name in another folder is a
    // different file. Comparing absolute paths lets a relative folder match the same place written
    // in full.
    if (active && active->GetModelName() == name &&
        QFileInfo(active->GetFilePath()).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
        WriteLine(QStringLiteral("Model '%1' is currently open.").arg(name));
        return active;
    }
    if (active) {
        WriteLine(QStringLiteral("Closing current model..."));
        // The current model is closed before the new one is checked, so after a failed opening it
        // is not open any more.
        app->CloseActiveDocument();
    }
    WriteLine(QStringLiteral("Opening model '%1' ...").arg(name));
    KvoDocument* opened = nullptr;
    guardedDocumentFixture(__LINE__, [&] {
        // The tests run from left to right: the host is asked to open the file only when the name
        // passes IsPlainFileName and the path is an existing file.
        if (!IsPlainFileName(name) || !QFileInfo(path).isFile() || !app->OpenModelFile(path) ||
            !app->GetActiveDocument()) {
            // Thrown inside the guard so that the failure is captured like any other exception.
            // opened then stays null, and that is what the caller gets.
            throw ServiceException(logsrc::UnitTestManager, __LINE__, SEC_OPEN_MODEL,
                                   QStringLiteral("Failed to open model '%1'").arg(name).toStdWString());
        }
        opened = app->GetActiveDocument();
        return true;
    });
    if (opened) {
        WriteLine(QStringLiteral("Successfully open model '%1'!").arg(name));
    }
    return opened;
}

ModelCity* UnitTestManager::OpenCityModel(const QString& name, const QString& folder)
{
    KvoDocument* document = OpenModel(name, folder);
    return document ? document->GetCityModel() : nullptr;
}

bool UnitTestManager::SynchronizeModel(const AccountGroupInfo& group, const QString& name,
                                       const QString& description, const QStringList& proposals,
                                       const QString& folder)
{
    WriteLine(QStringLiteral("Synchronizing model \"%1\"...").arg(name));
    KvoDocument* document = OpenModel(name, folder);
    if (!document || !document->GetCityModel()) {
        return false;
    }
    QStringList publish = proposals;
    // No proposals given means all of them: the list is filled with the branches of the open
    // model.
    if (publish.isEmpty()) {
        GetProposals(document->GetCityModel(), publish);
    }
    // The lookup of the online model and the synchronization share one guard, so an exception from
    // either gives false.
    return guardedDocumentFixture(__LINE__, [&] {
        ModelInfo online;
        GetGroupModel(group, name, online);
        return runSynchronize(document, name, description, publish, online.GetGroupId(), online.GetModelId());
    });
}

// Takes the group and model ids from the given model instead of looking them up, and opens the
// local model from the default folder.
bool UnitTestManager::SynchronizeModel(const ModelInfo& model, const QString& name,
                                       const QString& description, const QStringList& proposals)
{
    WriteLine(QStringLiteral("Synchronizing model \"%1\"...").arg(name));
    KvoDocument* document = OpenModel(name, QString());
    if (!document || !document->GetCityModel()) {
        return false;
    }
    QStringList publish = proposals;
    if (publish.isEmpty()) {
        GetProposals(document->GetCityModel(), publish);
    }
    return guardedDocumentFixture(__LINE__, [&] {
        return runSynchronize(document, name, description, publish, model.GetGroupId(), model.GetModelId());
    });
}

// Unlike the overloads that take proposals, this one does not replace the empty list with the
// model's branches; it is passed on empty, as is the description.
bool UnitTestManager::SynchronizeModel(const AccountGroupInfo& group, const QString& name)
{
    WriteLine(QStringLiteral("Synchronizing model \"%1\"...").arg(name));
    KvoDocument* document = OpenModel(name, QString());
    if (!document || !document->GetCityModel()) {
        return false;
    }
    return guardedDocumentFixture(__LINE__, [&] {
        ModelInfo online;
        GetGroupModel(group, name, online);
        return runSynchronize(document, name, QString(), QStringList(), online.GetGroupId(),
                              online.GetModelId());
    });
}

bool UnitTestManager::ResetPublishStatus(const QString& name, const QString& folder)
{
    WriteLine(QStringLiteral("Reseting Publish status for model \"%1\" ...").arg(name));
    KvoDocument* document = OpenModel(name, folder);
    ModelCity* city = document ? document->GetCityModel() : nullptr;
    DbVersions* repository = repositoryOf(city);
    ModelManager* manager = GetModelManager();
    // This covers a failed opening as well: without a document there is no city model, and so no
    // repository.
    if (!repository || !manager) {
        return false;
    }
    // A repository without an origin counts as done, and the publish manager is not called.
    if (!repository->HasOrigin()) {
        return true;
    }
    return guardedDocumentFixture(__LINE__, [&] {
        manager->GetModelPublishManager().ResetModelPublishStatus(document, nullptr);
        return true;
    });
}

// With a proposal, the model is first switched to it, and SwitchProposal creates it if it does not
// exist. An empty proposal leaves the active branch as it is and puts the change there.
bool UnitTestManager::AddMinorChange(const QString& name, const QString& proposal, const QString& folder)
{
    // A switch that throws leaves the change nowhere it was asked for.
    if (!proposal.isEmpty() && !guardedDocumentFixture(__LINE__, [&] {
            SwitchProposal(name, proposal, folder);
            return true;
        })) {
        return false;
    }
    WriteLine(QStringLiteral("Add minor change to model '%1' ...").arg(name));
    // After a switch the model is already active, so this returns the open document instead of
    // reopening it.
    ModelCity* city = OpenCityModel(name, folder);
    // Held until the function ends, because the coverage below works on the raw pointer.
    const std::shared_ptr<Database> database = city ? city->GetDatabase() : nullptr;
    if (!database) {
        return false;
    }
    return guardedDocumentFixture(__LINE__, [&] {
        Coverage coverage(database.get(), std::wstring(L"Coverages"));
        // The change is one inserted coverage; a result of 0 or less from insert counts as
        // failure.
        if (!coverage.isValid() || coverage.insert() <= 0) {
            throw ServiceException(logsrc::UnitTestManager, __LINE__, SEC_GENERATE_DATABASE,
                                   std::wstring(L"Failed to insert minor change to model"));
        }
        return true;
    });
}

bool UnitTestManager::GetProposals(ModelCity* model, QStringList& names)
{
    // A null model is allowed: the name in the message is then empty and the function returns
    // false.
    WriteLine(QStringLiteral("Getting proposals for '%1'...").arg(modelNameOf(model)));
    return listDocumentBranches(model, names, nullptr);
}

// Creates a branch in the named model. False also means that the proposal already existed, so a
// caller who accepts an existing one has to look for it first, as SwitchProposal does. Exceptions
// from the repository go on to the caller.
bool UnitTestManager::AddProposal(const QString& name, const QString& proposal, const QString& folder)
{
    WriteLine(QStringLiteral("Add proposal '%1' to model '%2' ...").arg(proposal, name));
    if (proposal.isEmpty()) {
        return false;
    }
    ModelCity* city = OpenCityModel(name, folder);
    DbVersions* repository = repositoryOf(city);
    if (!repository) {
        return false;
    }
    QStringList existing;
    GetProposals(city, existing);
    if (existing.contains(proposal)) {
        WriteLine(QStringLiteral("Proposal '%1' already exists on model '%2' ...").arg(proposal, name));
        return false;
    }
    return repository->CreateBranch(fromQ(proposal).c_str(), true);
}

// Makes the proposal the active branch, creating it when it is missing. It has no guard of its own
// around the repository calls; AddMinorChange wraps the call for that reason.
bool UnitTestManager::SwitchProposal(const QString& name, const QString& proposal, const QString& folder)
{
    WriteLine(QStringLiteral("Switch model '%1' to proposal '%2' ...").arg(name, proposal));
    ModelCity* city = OpenCityModel(name, folder);
    DbVersions* repository = repositoryOf(city);
    QStringList existing;
    QString active;
    if (!repository || !listDocumentBranches(city, existing, &active)) {
        WriteLine(QStringLiteral("Model '%1' not open!").arg(name));
        return false;
    }
    if (!existing.contains(proposal)) {
        AddProposal(name, proposal, folder);
        // The list is emptied because listDocumentBranches appends. Reading again also refreshes
        // active, which may have changed when the branch was created; a new proposal that is
        // already active then needs no switch.
        existing.clear();
        listDocumentBranches(city, existing, &active);
    }
    if (proposal == active) {
        WriteLine(QStringLiteral("Proposal '%2' is already active on model '%1' ...").arg(name, proposal));
        return true;
    }
    return repository->SwitchVersion(fromQ(proposal).c_str(), nullptr);
}

} // namespace kvo
