#pragma once
// What every route that creates, renames or deletes models keeps to: creating and deleting need
// the role Publisher in the model's group; a model's name is unique in its group without regard to
// case (409, 0x109); with the disk check an account that holds its limit or more takes no new model
// (507, 0x806). The bytes of a model follow its record through ModelContent.

#include "nimbra_local/Store/StoreRecords.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace nimbra {

class AccountScope;
class ModelContent;
class ModelLocks;
class Store;

class ModelRules
{
public:
    // Creates the model described by item ({"ModelName", "ModelDescription", "ModelDiskUsage"}) in
    // the group, inside the caller's store transaction, and records its publication in the history.
    // The model is unfinished (listed to and reached by its publisher only) until its
    // publisher's first update; a model of the same name that the caller left unfinished is
    // replaced.
    static ModelRecord Create(Store& store, ModelContent& content, const AccountScope& scope,
                              const GroupRecord& group, const nlohmann::json& item, bool diskCheck);
    // Name, description and size of item applied to the model; the publisher's update completes
    // an unfinished model.
    static ModelRecord Update(Store& store, ModelContent& content, const AccountScope& scope,
                              ModelRecord model, const nlohmann::json& item);
    // Deletes the records of the models (one transaction), then their bytes. Needs Publisher in
    // each model's group, and no live lock of another user on any of them (409, 0xC00); the
    // caller's own lock is given back by the caller afterwards.
    static void Delete(Store& store, ModelContent& content, ModelLocks& locks, const AccountScope& scope,
                       const std::vector<ModelRecord>& models);
    // Removes, as a delete would, every unfinished model that its publisher has left alone for
    // maxAge seconds or more: not changed since, and no live lock of the publisher on it (a
    // publish holds one while it runs). Its name is free again and its bytes leave the account.
    // The number removed.
    static int ExpireUnfinished(Store& store, ModelContent& content, ModelLocks& locks, int64_t now,
                                int64_t maxAge);
    // 409 (0xC00) while another user holds a live lock of either type on the model: a writer
    // must not lose what it is writing, a reader what it is reading.
    static void RequireNoOtherLock(ModelLocks& locks, const AccountScope& scope, int64_t modelId);
};

} // namespace nimbra
