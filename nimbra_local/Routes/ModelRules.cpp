/*
 * Creates, updates, deletes and expires model records, and keeps the model's content in step with
 * them. The functions hold no state: store, content, locks and scope come in as arguments, and a
 * broken rule leaves as an ApiError. Create marks a model as unfinished by setting publishingBy to
 * its creator; an Update by that same user sets it to 0, and ExpireUnfinished removes models for
 * which this did not happen in time. Where a record is created or deleted, the store goes first
 * and the content is told afterwards.
 */
#include "nimbra_local/Routes/ModelRules.h"

#include "nimbra_local/Content/ModelContent.h"
#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Locks/ModelLocks.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/RequestBody.h"
#include "nimbra_local/Store/Store.h"

#include <algorithm>

namespace nimbra {

namespace {

// Strips spaces and tabs at both ends. For a text of blanks alone the first erase clears it; the
// second search then gives npos, and npos + 1 wraps to 0, so the result is empty.
std::string trimmed(std::string text)
{
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

// The modelId is the one model that may bear the name already. A rename passes its own id, so
// changing "Hills" to "hills" is no conflict with itself; Create passes 0, so a match counts as
// taken.
void requireFreeName(Store& store, int64_t groupId, const std::string& name, int64_t modelId)
{
    const std::optional<ModelRecord> same = store.FindModelByName(groupId, name);
    if (same && same->modelId != modelId) {
        throw ApiError(409, kErrorModelNameExists,
                       "A model with the name \"" + name + "\" already exists in this group.");
    }
}

} // namespace

ModelRecord ModelRules::Create(Store& store, ModelContent& content, const AccountScope& scope,
                               const GroupRecord& group, const nlohmann::json& item, bool diskCheck)
{
    RequireObject(item, "A model");
    scope.Require(group, Role::Publisher);
    ModelRecord model;
    model.groupId = group.groupId;
    model.modelName = trimmed(TextMember(item, "ModelName"));
    if (model.modelName.empty()) {
        throw ApiError(400, kErrorMissingInput, "The name of the model is not specified.");
    }
    // Only an unfinished model can match the caller here, as publishingBy is 0 once a publish has
    // completed. A finished model, or another user's unfinished one, goes to the conflict check
    // instead.
    const std::optional<ModelRecord> same = store.FindModelByName(group.groupId, model.modelName);
    if (same && same->publishingBy == scope.UserId()) {
        // The caller's own publish of this name never completed (the client or the service
        // stopped halfway): this one replaces what it left.
        store.DeleteModel(same->modelId, false);
        content.ModelDeleted(scope.AccountId(), *same);
    } else {
        requireFreeName(store, group.groupId, model.modelName, 0);
    }
    // Usage equal to the limit is refused: with a limit of 1000 bytes, 1000 is full and 999 still
    // takes a model, whatever size it reports. The test follows the removal of the caller's
    // leftover, so that is deleted before the usage is read.
    if (diskCheck && store.AccountDiskUsage(scope.AccountId()) >= scope.Account().diskLimit) {
        throw ApiError(507, kErrorAccountFull,
                       "The account \"" + scope.Account().accountName + "\" is full: it holds its limit of " +
                           std::to_string(scope.Account().diskLimit) + " bytes.");
    }
    model.description = TextMember(item, "ModelDescription");
    // A negative size is stored as 0, so it cannot lower the account's total.
    model.diskUsage = std::max<int64_t>(0, IntMember(item, "ModelDiskUsage"));
    model.createdAt = model.modifiedAt = NowSeconds();
    model.modifiedBy = scope.Login();
    model.publishingBy = scope.UserId();
    // The id exists only from here on, and both the content and the history entry below need it.
    model.modelId = store.CreateModel(model);
    content.ModelCreated(scope.AccountId(), model);
    store.AppendHistory(
        {0, model.modelId, std::string(), model.createdAt, model.description, scope.UserId()});
    return model;
}

// Works on its own copy of the model and returns it as stored. An Author may change description
// and size, but a new name needs Publisher as well.
ModelRecord ModelRules::Update(Store& store, ModelContent& content, const AccountScope& scope,
                               ModelRecord model, const nlohmann::json& item)
{
    RequireObject(item, "A model");
    const GroupRecord group = scope.Group(model.groupId);
    scope.Require(group, Role::Author);
    const std::string name = trimmed(TextMember(item, "ModelName"));
    // An empty or unchanged name is no rename, so an Author can send the current name along
    // without needing the higher role.
    if (!name.empty() && name != model.modelName) {
        scope.Require(group, Role::Publisher);
        requireFreeName(store, group.groupId, name, model.modelId);
        model.modelName = name;
    }
    // Tested by presence, not by content: an empty description clears the old one, while a missing
    // member leaves it alone.
    if (item.contains("ModelDescription")) {
        model.description = TextMember(item, "ModelDescription");
    }
    // A size the client reports is the record's until the content can measure the model itself.
    const int64_t reported = IntMember(item, "ModelDiskUsage", -1);
    if (reported >= 0) {
        model.diskUsage = reported;
    }
    // The reported size must be in the model before this call, since the model is handed over and
    // the result replaces its size.
    model.diskUsage = content.MeasureModel(scope.AccountId(), model);
    // The publish flow ends with its publisher's update of the model: from now on it is there
    // for the group.
    if (model.publishingBy == scope.UserId()) {
        // An update by another Author does not get here, so the model stays unfinished until its
        // publisher returns.
        model.publishingBy = 0;
    }
    model.modifiedAt = NowSeconds();
    model.modifiedBy = scope.Login();
    store.PutModel(model);
    return model;
}

int ModelRules::ExpireUnfinished(Store& store, ModelContent& content, ModelLocks& locks, int64_t now,
                                 int64_t maxAge)
{
    int removed = 0;
    for (const ModelRecord& model : store.ListUnfinishedModels()) {
        const std::optional<GroupRecord> group = store.FindGroup(model.groupId);
        // With maxAge 3600 and now 10000, a model last changed at 6400 is due and one changed at
        // 6401 is not. The group is needed for its account id, so a model without one is skipped.
        if (!group || now - model.modifiedAt < maxAge) {
            continue;
        }
        const std::vector<ModelLock> held = locks.List(group->accountId, model.modelId, now);
        // Only the publisher's own lock keeps the model; a lock of another user does not hold up
        // its removal.
        if (std::any_of(held.begin(), held.end(),
                        [&model](const ModelLock& lock) { return lock.userId == model.publishingBy; })) {
            continue;
        }
        // Read again: the publisher may have finished or replaced it meanwhile.
        const std::optional<ModelRecord> current = store.FindModel(model.modelId);
        // An equal modifiedAt shows that the record is still the one whose age was judged above.
        if (!current || current->publishingBy == 0 || current->modifiedAt != model.modifiedAt) {
            continue;
        }
        store.DeleteModel(model.modelId, false);
        content.ModelDeleted(group->accountId, model);
        ++removed;
    }
    return removed;
}

void ModelRules::RequireNoOtherLock(ModelLocks& locks, const AccountScope& scope, int64_t modelId)
{
    for (const ModelLock& lock : locks.List(scope.AccountId(), modelId, NowSeconds())) {
        if (lock.userId != scope.UserId()) {
            throw ApiError(409, kErrorModelLocked,
                           "The model is locked by " + lock.loginName + " until " +
                               FormatUtc(lock.expires, 'T') + ".");
        }
    }
}

void ModelRules::Delete(Store& store, ModelContent& content, ModelLocks& locks, const AccountScope& scope,
                        const std::vector<ModelRecord>& models)
{
    // Roles and locks of all models are checked before the first delete, so a refusal for the last
    // one leaves the others untouched.
    for (const ModelRecord& model : models) {
        scope.Require(scope.Group(model.groupId), Role::Publisher);
    }
    for (const ModelRecord& model : models) {
        RequireNoOtherLock(locks, scope, model.modelId);
    }
    store.Transaction([&] {
        for (const ModelRecord& model : models) {
            // A name published again into its group is the same model to its members.
            store.DeleteModel(model.modelId, true);
        }
    });
    // Comes after the transaction, so that content is removed only once the deletes of the records
    // have gone through.
    for (const ModelRecord& model : models) {
        content.ModelDeleted(scope.AccountId(), model);
    }
}

} // namespace nimbra
