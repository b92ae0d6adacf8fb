/*
 * Routes each dialog, refresh and undo request to a function kept in one process-wide table, so
 * the callers need no link to the code that serves them. The setters fill one slot each and Reset
 * clears the table. Each run method looks its slot up at the moment of the call, so a function set
 * later takes effect from the next call on.
 */
#include "service_plugin/Managers/Model/ModelManagerHooks.h"

#include "service_plugin/Common/HookTable.h"

#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Git/DbVersions.h"

namespace kvo {

namespace {

struct ModelHookSet
{
    ModelManagerHooks::PublishDialogFunction publish;
    ModelManagerHooks::ManageModelsDialogFunction manageModels;
    ModelManagerHooks::SynchronizeDialogFunction synchronize;
    ModelManagerHooks::PendingRefreshFunction pendingRefresh;
    ModelManagerHooks::FlushUndoFunction flushUndo;
    ModelManagerHooks::UndoDiffFunction undoDiff;
};

// The table is built on first use, so a setter called during another file's static initialisation
// still finds it ready.
HookTable<ModelHookSet>& modelHooks()
{
    static HookTable<ModelHookSet> table;
    return table;
}

} // namespace

void ModelManagerHooks::SetPublishDialog(PublishDialogFunction function)
{
    modelHooks().Set(&ModelHookSet::publish, std::move(function));
}

void ModelManagerHooks::SetManageModelsDialog(ManageModelsDialogFunction function)
{
    modelHooks().Set(&ModelHookSet::manageModels, std::move(function));
}

void ModelManagerHooks::SetSynchronizeDialog(SynchronizeDialogFunction function)
{
    modelHooks().Set(&ModelHookSet::synchronize, std::move(function));
}

void ModelManagerHooks::SetPendingRefresh(PendingRefreshFunction function)
{
    modelHooks().Set(&ModelHookSet::pendingRefresh, std::move(function));
}

void ModelManagerHooks::SetFlushUndoStack(FlushUndoFunction function)
{
    modelHooks().Set(&ModelHookSet::flushUndo, std::move(function));
}

void ModelManagerHooks::SetProcessUndoDiff(UndoDiffFunction function)
{
    modelHooks().Set(&ModelHookSet::undoDiff, std::move(function));
}

void ModelManagerHooks::Reset()
{
    modelHooks().Reset();
}

void ModelManagerHooks::RunPublishDialog()
{
    // The test comes first because calling an empty std::function throws std::bad_function_call.
    if (const auto f = modelHooks().Get(&ModelHookSet::publish)) {
        f();
    }
}

void ModelManagerHooks::RunManageModelsDialog(const AccessInfo& group)
{
    if (const auto f = modelHooks().Get(&ModelHookSet::manageModels)) {
        f(group);
    }
}

std::shared_ptr<DiffStat> ModelManagerHooks::RunSynchronizeDialog(KvoDocument* document,
                                                                  const AccessInfo& access,
                                                                  const ModelInfo& model,
                                                                  const AccountUserInfo& user,
                                                                  const GroupUserInfo& member)
{
    const auto f = modelHooks().Get(&ModelHookSet::synchronize);
    // A caller cannot tell an unset dialog from one that returned null; both mean there are no
    // changes to take over.
    return f ? f(document, access, model, user, member) : nullptr;
}

bool ModelManagerHooks::HasPendingRefresh()
{
    const auto f = modelHooks().Get(&ModelHookSet::pendingRefresh);
    return f && f();
}

// A set function replaces the default flush entirely and receives the document even when it is
// null.
void ModelManagerHooks::FlushUndoStack(KvoDocument* document)
{
    if (const auto f = modelHooks().Get(&ModelHookSet::flushUndo)) {
        f(document);
        return;
    }
    ModelCity* model = document ? document->GetCityModel() : nullptr;
    // The shared pointer keeps the database alive while its repository, a raw pointer, is flushed.
    // A null document, model, database or repository ends the chain with nothing flushed.
    const std::shared_ptr<Database> database = model ? model->GetDatabase() : nullptr;
    if (DbVersions* repository = database ? database->FeatureRepo() : nullptr) {
        repository->FlushUndoStack();
    }
}

// The default ignores diff and reloads even when it is null; a set function receives both
// arguments unchecked.
void ModelManagerHooks::ProcessUndoDiff(KvoDocument* document, const std::shared_ptr<DiffStat>& diff)
{
    if (const auto f = modelHooks().Get(&ModelHookSet::undoDiff)) {
        f(document, diff);
        return;
    }
    // The model's file changed underneath the document: show what it holds now.
    if (document) {
        document->Reload();
    }
}

} // namespace kvo
