// SqliteStore: models with their proposals, history and resource records; scenario packages.

#include "nimbra_local/Store/SqliteDb.h"
#include "nimbra_local/Store/SqliteStore.h"

namespace nimbra {

namespace {

// Nine columns whose order is shared by readModel, bindModel and the two INSERTs. A new column
// goes at the end, with a new index in each of them.
const char* const kModelColumns =
    "model_id, group_id, model_name, description, disk_usage, created_at, modified_at, modified_by, "
    "publishing_by";
// Eleven columns in the order of readScenario and PutScenario; public and html_public are numbers
// in the table and bools in the record.
const char* const kScenarioColumns =
    "group_id, name, description, size, files, public, home_thumbnail, created_at, modified_at, author, "
    "html_public";

// Filled by position, one below the parameter numbers of bindModel: disk_usage is column 4 here
// and ?5 there.
ModelRecord readModel(const SqliteStatement& s)
{
    return {s.Int(0), s.Int(1), s.Text(2), s.Text(3), s.Int(4), s.Int(5), s.Int(6), s.Text(7), s.Int(8)};
}

// Depends on the column list that FindResource and ListResources each write out; the three times
// stand side by side, so a changed order would go unnoticed by the compiler.
ResourceRecord readResource(const SqliteStatement& s)
{
    return {s.Int(0), s.Text(1), s.Int(2), s.Int(3), s.Int(4), s.Text(5)};
}

// Columns 5 and 10 are the two flags, where any number but 0 is true.
ScenarioRecord readScenario(const SqliteStatement& s)
{
    return {s.Int(0),  s.Text(1), s.Text(2), s.Int(3),  s.Int(4),      s.Int(5) != 0,
            s.Text(6), s.Int(7),  s.Int(8),  s.Text(9), s.Int(10) != 0};
}

// Binds ?2 to ?9 and leaves ?1, the model id, to the caller, because that is where CreateModel and
// PutModel differ.
void bindModel(SqliteStatement& s, const ModelRecord& m)
{
    s.Bind(2, m.groupId)
        .Bind(3, m.modelName)
        .Bind(4, m.description)
        .Bind(5, m.diskUsage)
        .Bind(6, m.createdAt)
        .Bind(7, m.modifiedAt)
        .Bind(8, m.modifiedBy)
        .Bind(9, m.publishingBy);
}

} // namespace

// Inserts a model and returns its id, ignoring the one in the record. A name deleted earlier with
// keepId gets its old id back if that is still free; otherwise SQLite picks one. All steps run
// under one lock, so no other thread can take the id between the lookup and the insert.
int64_t SqliteStore::CreateModel(const ModelRecord& model)
{
    return locked([&](SqliteDb& db) {
        // The id a deleted model of this name in this group had, unless another model took it.
        auto retired = db.Prepare("SELECT model_id FROM retired_model_ids WHERE group_id = ?1 AND "
                                  "model_name = ?2 AND model_id NOT IN (SELECT model_id FROM models)");
        retired.Bind(1, model.groupId).Bind(2, model.modelName);
        const std::optional<int64_t> reused =
            ReadOne<int64_t>(retired, [](const SqliteStatement& r) { return r.Int(0); });
        auto s = db.Prepare(std::string("INSERT INTO models(") + kModelColumns +
                            ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        // When nothing is reused, ?1 stays unbound, which SQLite treats as NULL; a NULL integer
        // primary key makes it assign a new id.
        if (reused) {
            s.Bind(1, *reused);
        }
        bindModel(s, model);
        s.Run();
        const int64_t id = reused ? *reused : db.LastInsertId();
        // The remembered id is spent now. This also clears an entry that could not be used: if 12
        // was kept for this name but another model has 12, the new model gets a fresh id and the
        // entry goes.
        db.Prepare("DELETE FROM retired_model_ids WHERE group_id = ?1 AND model_name = ?2")
            .Bind(1, model.groupId)
            .Bind(2, model.modelName)
            .Run();
        return id;
    });
}

// Inserts or overwrites by the id in the record. Since the caller picks the id, this can put a
// model on a remembered one, which is why CreateModel checks that the id is free. A row that
// exists is updated in place, so its proposals, history and resources stay.
void SqliteStore::PutModel(const ModelRecord& model)
{
    locked([&](SqliteDb& db) {
        auto s =
            db.Prepare(std::string("INSERT INTO models(") + kModelColumns +
                       ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(model_id) DO UPDATE SET "
                       "group_id = ?2, model_name = ?3, description = ?4, disk_usage = ?5, created_at = ?6, "
                       "modified_at = ?7, modified_by = ?8, publishing_by = ?9");
        s.Bind(1, model.modelId);
        bindModel(s, model);
        s.Run();
    });
}

std::optional<ModelRecord> SqliteStore::FindModel(int64_t modelId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kModelColumns + " FROM models WHERE model_id = ?1");
        s.Bind(1, modelId);
        return ReadOne<ModelRecord>(s, readModel);
    });
}

// Ignores ASCII case within one group, as FindGroupByName does within one account.
std::optional<ModelRecord> SqliteStore::FindModelByName(int64_t groupId, const std::string& name)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kModelColumns +
                            " FROM models WHERE group_id = ?1 AND model_name = ?2 COLLATE NOCASE");
        s.Bind(1, groupId).Bind(2, name);
        return ReadOne<ModelRecord>(s, readModel);
    });
}

// In order of id, which need not be the order of creation, as CreateModel may reuse an old id.
std::vector<ModelRecord> SqliteStore::ListModels(int64_t groupId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kModelColumns +
                            " FROM models WHERE group_id = ?1 ORDER BY model_id");
        s.Bind(1, groupId);
        return ReadAll<ModelRecord>(s, readModel);
    });
}

// Goes over all groups and returns each model whose publishing_by is not 0; a model leaves this
// list once it is stored with 0 again.
std::vector<ModelRecord> SqliteStore::ListUnfinishedModels()
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kModelColumns +
                            " FROM models WHERE publishing_by != 0 ORDER BY model_id");
        return ReadAll<ModelRecord>(s, readModel);
    });
}

void SqliteStore::DeleteModel(int64_t modelId, bool keepId)
{
    // Proposals, history and resource records go by their foreign keys.
    locked([&](SqliteDb& db) {
        // Must come before the delete, because it copies the group and name from the model's row.
        // An unknown id copies nothing. REPLACE lets a newer id take the place of one already
        // remembered under the same key.
        if (keepId) {
            db.Prepare("INSERT OR REPLACE INTO retired_model_ids(group_id, model_name, model_id) "
                       "SELECT group_id, model_name, model_id FROM models WHERE model_id = ?1")
                .Bind(1, modelId)
                .Run();
        }
        db.Prepare("DELETE FROM models WHERE model_id = ?1").Bind(1, modelId).Run();
    });
}

// Keeps one row for each model and name: putting the same name again replaces its hash and time
// and adds no second row.
void SqliteStore::PutProposal(const ProposalRecord& p)
{
    locked([&](SqliteDb& db) {
        db.Prepare("INSERT INTO proposals(model_id, name, sha1, modified_at) VALUES(?1, ?2, ?3, ?4) "
                   "ON CONFLICT(model_id, name) DO UPDATE SET sha1 = ?3, modified_at = ?4")
            .Bind(1, p.modelId)
            .Bind(2, p.name)
            .Bind(3, p.sha1)
            .Bind(4, p.modifiedAt)
            .Run();
    });
}

// Sorted by name, not by time.
std::vector<ProposalRecord> SqliteStore::ListProposals(int64_t modelId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare("SELECT model_id, name, sha1, modified_at FROM proposals WHERE model_id = ?1 "
                            "ORDER BY name");
        s.Bind(1, modelId);
        return ReadAll<ProposalRecord>(s, [](const SqliteStatement& r) {
            return ProposalRecord{r.Int(0), r.Text(1), r.Text(2), r.Int(3)};
        });
    });
}

// False means that there was no such proposal, so a repeated delete does no harm.
bool SqliteStore::DeleteProposal(int64_t modelId, const std::string& name)
{
    return locked([&](SqliteDb& db) {
        db.Prepare("DELETE FROM proposals WHERE model_id = ?1 AND name = ?2")
            .Bind(1, modelId)
            .Bind(2, name)
            .Run();
        // Counts the rows of the last statement on the connection, so it has to be read before the
        // lock is released.
        return db.Changes() > 0;
    });
}

// Entries are only added here, never changed; the id is assigned by SQLite and returned. The time
// comes from the caller, so id order and time order may differ.
int64_t SqliteStore::AppendHistory(const HistoryRecord& h)
{
    return locked([&](SqliteDb& db) {
        db.Prepare("INSERT INTO model_history(model_id, proposal, time, description, user_id) "
                   "VALUES(?1, ?2, ?3, ?4, ?5)")
            .Bind(1, h.modelId)
            .Bind(2, h.proposal)
            .Bind(3, h.time)
            .Bind(4, h.description)
            .Bind(5, h.userId)
            .Run();
        return db.LastInsertId();
    });
}

// Both bounds are inclusive, and 0 switches a bound off: from 100 and to 0 gives everything at 100
// or later, from 0 and to 200 everything up to 200. Entries with the same time come in order of
// id, that is, as they were added.
std::vector<HistoryRecord> SqliteStore::ListHistory(int64_t modelId, int64_t from, int64_t to)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare("SELECT id, model_id, proposal, time, description, user_id FROM model_history "
                            "WHERE model_id = ?1 AND (?2 = 0 OR time >= ?2) AND (?3 = 0 OR time <= ?3) "
                            "ORDER BY time, id");
        s.Bind(1, modelId).Bind(2, from).Bind(3, to);
        return ReadAll<HistoryRecord>(s, [](const SqliteStatement& r) {
            return HistoryRecord{r.Int(0), r.Int(1), r.Text(2), r.Int(3), r.Text(4), r.Int(5)};
        });
    });
}

// Records data about a resource, not its content. An existing row has all its times overwritten,
// the creation time too, so pass the old value to keep it.
void SqliteStore::PutResource(const ResourceRecord& r)
{
    locked([&](SqliteDb& db) {
        db.Prepare(
              "INSERT INTO model_resources(model_id, name, resource_modified_at, created_at, modified_at, "
              "modified_by) VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(model_id, name) DO UPDATE SET "
              "resource_modified_at = ?3, created_at = ?4, modified_at = ?5, modified_by = ?6")
            .Bind(1, r.modelId)
            .Bind(2, r.name)
            .Bind(3, r.resourceModifiedAt)
            .Bind(4, r.createdAt)
            .Bind(5, r.modifiedAt)
            .Bind(6, r.modifiedBy)
            .Run();
    });
}

// Compares the name without the NOCASE used for model names.
std::optional<ResourceRecord> SqliteStore::FindResource(int64_t modelId, const std::string& name)
{
    return locked([&](SqliteDb& db) {
        auto s =
            db.Prepare("SELECT model_id, name, resource_modified_at, created_at, modified_at, modified_by "
                       "FROM model_resources WHERE model_id = ?1 AND name = ?2");
        s.Bind(1, modelId).Bind(2, name);
        return ReadOne<ResourceRecord>(s, readResource);
    });
}

std::vector<ResourceRecord> SqliteStore::ListResources(int64_t modelId)
{
    return locked([&](SqliteDb& db) {
        auto s =
            db.Prepare("SELECT model_id, name, resource_modified_at, created_at, modified_at, modified_by "
                       "FROM model_resources WHERE model_id = ?1 ORDER BY name");
        s.Bind(1, modelId);
        return ReadAll<ResourceRecord>(s, readResource);
    });
}

// Removes the record only and tells whether there was one.
bool SqliteStore::DeleteResource(int64_t modelId, const std::string& name)
{
    return locked([&](SqliteDb& db) {
        db.Prepare("DELETE FROM model_resources WHERE model_id = ?1 AND name = ?2")
            .Bind(1, modelId)
            .Bind(2, name)
            .Run();
        return db.Changes() > 0;
    });
}

// The key is the group and name together, so the same name may exist in several groups, and a put
// under a new name adds a row and does not rename. The size stored here is what AccountDiskUsage
// adds up, so it must be kept current.
void SqliteStore::PutScenario(const ScenarioRecord& c)
{
    locked([&](SqliteDb& db) {
        db.Prepare(std::string("INSERT INTO scenarios(") + kScenarioColumns +
                   ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT(group_id, name) DO "
                   "UPDATE SET description = ?3, size = ?4, files = ?5, public = ?6, home_thumbnail = ?7, "
                   "created_at = ?8, modified_at = ?9, author = ?10, html_public = ?11")
            .Bind(1, c.groupId)
            .Bind(2, c.name)
            .Bind(3, c.description)
            .Bind(4, c.size)
            .Bind(5, c.files)
            .Bind(6, int64_t(c.isPublic ? 1 : 0))
            .Bind(7, c.homeThumbnail)
            .Bind(8, c.createdAt)
            .Bind(9, c.modifiedAt)
            .Bind(10, c.author)
            .Bind(11, int64_t(c.htmlPublic ? 1 : 0))
            .Run();
    });
}

// Returns the scenario whatever its public flag says; deciding who may see it is left to the
// caller.
std::optional<ScenarioRecord> SqliteStore::FindScenario(int64_t groupId, const std::string& name)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kScenarioColumns +
                            " FROM scenarios WHERE group_id = ?1 AND name = ?2");
        s.Bind(1, groupId).Bind(2, name);
        return ReadOne<ScenarioRecord>(s, readScenario);
    });
}

// Lists public and other scenarios alike, sorted by name.
std::vector<ScenarioRecord> SqliteStore::ListScenarios(int64_t groupId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kScenarioColumns +
                            " FROM scenarios WHERE group_id = ?1 ORDER BY name");
        s.Bind(1, groupId);
        return ReadAll<ScenarioRecord>(s, readScenario);
    });
}

// Removes the row, and with it the scenario's share of AccountDiskUsage; false means that no such
// row existed.
bool SqliteStore::DeleteScenario(int64_t groupId, const std::string& name)
{
    return locked([&](SqliteDb& db) {
        db.Prepare("DELETE FROM scenarios WHERE group_id = ?1 AND name = ?2")
            .Bind(1, groupId)
            .Bind(2, name)
            .Run();
        return db.Changes() > 0;
    });
}

} // namespace nimbra
