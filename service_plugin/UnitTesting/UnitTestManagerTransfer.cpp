// The fixture operations of UnitTestManager (Common/UnitTestManager.h) that move whole models: the
// download of an online model, the context of a synchronisation on a thread of its own, and the
// removal of a folder of the model directory.

#include "service_plugin/Common/UnitTestManager.h"

#include "service_plugin/Frame/MessageHandler.h"
#include "service_plugin/Managers/Model/DownloadContext.h"
#include "service_plugin/Managers/Model/ModelDownloadManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncSyncModel.h"

#include "YMR_Core/PlainFileName.h"
#include "YMR_Data/Database.h"
#include "YMR_Git/DiffStat.h"

#include <QDir>
#include <QFileInfo>

namespace kvo {

// Answers true only when the download manager reports code 0, and false when there is no model
// manager to ask.
bool UnitTestManager::DownloadModel(const AccountGroupInfo& group, const QString& name, bool open,
                                    const QString& targetName, const QString& folder)
{
    WriteLine(QStringLiteral("Downloading model '%1' from '%2' as '%3' ...")
                  .arg(name, GetAccessInfo().GetAccountName(), targetName));
    ModelInfo model;
    GetGroupModel(group, name, model);
    ModelManager* manager = GetModelManager();
    if (!manager) {
        return false;
    }
    // An empty targetName keeps the name of the model found in the group. The context lives in
    // this call's frame and is passed by address, so the pointer is good only until this method
    // returns.
    DownloadContext context{GetAccessInfo(), model, folder,
                            targetName.isEmpty() ? model.GetModelName() : targetName, open};
    return manager->GetModelDownloadManager().DownloadModel(&context).code == 0;
}

// A folder that is already absent counts as deleted, so a fixture can call this before its first
// run.
bool UnitTestManager::DeleteModelFolder(const QString& name)
{
    // No separator is added between the two parts, so the model directory has to end with one.
    const QString path = GetModelDirectory() + name;
    WriteLine(QStringLiteral("Deleting model folder '%1' ...").arg(path));
    // This check stands before any access to the disk, because path is a plain concatenation and
    // the removal below is recursive.
    if (!IsPlainFileName(name)) {
        WriteLine(QStringLiteral("Unable to delete model folder '%1'").arg(name));
        return false;
    }
    if (!QFileInfo::exists(path)) {
        return true;
    }
    // removeRecursively also returns true when path is no directory, for example a plain file, so
    // a second look confirms that nothing is left.
    if (!QDir(path).removeRecursively() || QFileInfo::exists(path)) {
        WriteLine(QStringLiteral("Unable to delete model folder '%1'").arg(name));
        return false;
    }
    return true;
}

// Writes straight into the members of thread, so call it before the thread starts. The copy it
// receives shares the message handler, diff and database made here.
void UnitTestManager::MakeSynchronizeContext(UtAsyncSyncModel& thread, const ModelInfo& model,
                                             const QString& folder, const QStringList& publishProposals,
                                             const QStringList& proposals)
{
    SynchronizeContext context;
    context.modelName = model.GetModelName();
    // The folder "models" and the model name "Town" give "models/Town.sqlite".
    const QString path = folder + QLatin1Char('/') + model.GetModelName() + QStringLiteral(".sqlite");
    context.databasePath = path.toStdWString();
    context.publishProposals = publishProposals;
    context.proposals = proposals;
    context.description = QStringLiteral("Async Test Description");
    context.messageHandler = std::make_shared<MessageHandler>();
    context.diff = std::make_shared<DiffStat>();
    context.groupId = model.GetGroupId();
    context.modelId = model.GetModelId();
    context.database = std::make_shared<Database>();
    context.database->Open(context.databasePath, nullptr);
    // Reset so that a success left from an earlier run cannot be taken for the result of this one.
    thread.m_success = false;
    thread.m_context = context;
}

} // namespace kvo
