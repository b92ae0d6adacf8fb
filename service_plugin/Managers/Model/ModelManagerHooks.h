#pragma once
// What the model manager's slots need from higher layers of the plug-in and from the host
// (Service fills it): the publish, online-models and synchronise dialogs, whether the start page has a
// refresh pending, and the document's undo steps (flushed before a synchronisation, given the
// synchronisation's changes after it).
//
// Each is a settable function. Until it is set: the dialogs open nothing (the synchronise dialog
// returns no changes), no refresh is pending, flushing commits the document's pending undo steps
// to its model repository, and taking the changes reloads the document from its file. GUI thread
// only.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <functional>
#include <memory>

namespace kvo {

class DiffStat;
class KvoDocument;

class YMR_SERVICE_EXPORT ModelManagerHooks
{
public:
    using PublishDialogFunction = std::function<void()>;
    using ManageModelsDialogFunction = std::function<void(const AccessInfo& group)>;
    // Runs the synchronise dialog modally; returns the changes that a successful synchronisation
    // kept, or null.
    using SynchronizeDialogFunction = std::function<std::shared_ptr<DiffStat>(
        KvoDocument* document, const AccessInfo& access, const ModelInfo& model, const AccountUserInfo& user,
        const GroupUserInfo& member)>;
    using PendingRefreshFunction = std::function<bool()>;
    using FlushUndoFunction = std::function<void(KvoDocument* document)>;
    using UndoDiffFunction =
        std::function<void(KvoDocument* document, const std::shared_ptr<DiffStat>& diff)>;

    static void SetPublishDialog(PublishDialogFunction function);
    static void SetManageModelsDialog(ManageModelsDialogFunction function);
    static void SetSynchronizeDialog(SynchronizeDialogFunction function);
    static void SetPendingRefresh(PendingRefreshFunction function);
    static void SetFlushUndoStack(FlushUndoFunction function);
    static void SetProcessUndoDiff(UndoDiffFunction function);
    // Back to the defaults above.
    static void Reset();

    static void RunPublishDialog();
    static void RunManageModelsDialog(const AccessInfo& group);
    static std::shared_ptr<DiffStat> RunSynchronizeDialog(KvoDocument* document, const AccessInfo& access,
                                                          const ModelInfo& model, const AccountUserInfo& user,
                                                          const GroupUserInfo& member);
    static bool HasPendingRefresh();
    static void FlushUndoStack(KvoDocument* document);
    static void ProcessUndoDiff(KvoDocument* document, const std::shared_ptr<DiffStat>& diff);

private:
    ModelManagerHooks() = delete;
};

} // namespace kvo
