#include "service_plugin/Managers/Model/ModelManagerHooks.h"

#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Git/DbVersions.h"

#include <mutex>

namespace kvo {

namespace {

struct Hooks
{
    ModelManagerHooks::PublishDialogFunction publish;
    ModelManagerHooks::ManageModelsDialogFunction manageModels;
    ModelManagerHooks::SynchronizeDialogFunction synchronize;
    ModelManagerHooks::PendingRefreshFunction pendingRefresh;
    ModelManagerHooks::FlushUndoFunction flushUndo;
    ModelManagerHooks::UndoDiffFunction undoDiff;
};

std::mutex& mutex()
{
    static std::mutex m;
    return m;
}

Hooks& hooks()
{
    static Hooks h;
    return h;
}

Hooks current()
{
    std::lock_guard<std::mutex> hold(mutex());
    return hooks();
}

template <typename Member, typename Function> void set(Member member, Function function)
{
    std::lock_guard<std::mutex> hold(mutex());
    hooks().*member = std::move(function);
}

} // namespace

void ModelManagerHooks::SetPublishDialog(PublishDialogFunction function)
{
    set(&Hooks::publish, std::move(function));
}

void ModelManagerHooks::SetManageModelsDialog(ManageModelsDialogFunction function)
{
    set(&Hooks::manageModels, std::move(function));
}

void ModelManagerHooks::SetSynchronizeDialog(SynchronizeDialogFunction function)
{
    set(&Hooks::synchronize, std::move(function));
}

void ModelManagerHooks::SetPendingRefresh(PendingRefreshFunction function)
{
    set(&Hooks::pendingRefresh, std::move(function));
}

void ModelManagerHooks::SetFlushUndoStack(FlushUndoFunction function)
{
    set(&Hooks::flushUndo, std::move(function));
}

void ModelManagerHooks::SetProcessUndoDiff(UndoDiffFunction function)
{
    set(&Hooks::undoDiff, std::move(function));
}

void ModelManagerHooks::Reset()
{
    std::lock_guard<std::mutex> hold(mutex());
    hooks() = Hooks();
}

void ModelManagerHooks::RunPublishDialog()
{
    if (const auto f = current().publish) {
        f();
    }
}

void ModelManagerHooks::RunManageModelsDialog(const AccessInfo& group)
{
    if (const auto f = current().manageModels) {
        f(group);
    }
}

std::shared_ptr<DiffStat> ModelManagerHooks::RunSynchronizeDialog(KvoDocument* document,
                                                                  const AccessInfo& access,
                                                                  const ModelInfo& model,
                                                                  const AccountUserInfo& user,
                                                                  const GroupUserInfo& member)
{
    const auto f = current().synchronize;
    return f ? f(document, access, model, user, member) : nullptr;
}

bool ModelManagerHooks::HasPendingRefresh()
{
    const auto f = current().pendingRefresh;
    return f && f();
}

void ModelManagerHooks::FlushUndoStack(KvoDocument* document)
{
    if (const auto f = current().flushUndo) {
        f(document);
        return;
    }
    ModelCity* model = document ? document->GetCityModel() : nullptr;
    const std::shared_ptr<Database> database = model ? model->GetDatabase() : nullptr;
    if (DbVersions* repository = database ? database->FeatureRepo() : nullptr) {
        repository->FlushUndoStack();
    }
}

void ModelManagerHooks::ProcessUndoDiff(KvoDocument* document, const std::shared_ptr<DiffStat>& diff)
{
    if (const auto f = current().undoDiff) {
        f(document, diff);
        return;
    }
    // The model's file changed underneath the document: show what it holds now.
    if (document) {
        document->Reload();
    }
}

} // namespace kvo
