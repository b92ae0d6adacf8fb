/*
 * Serves the scenario packages of a group: list, upload, change of access, deletion and download
 * of a single entry. Metadata lives in the store and package content in ScenarioPackages, both
 * addressed by group id and scenario name. The handlers hold references taken from the service
 * context, so the context must outlive the routes. Apart from the download, they resolve the
 * account, then the group, then require a role before they look at a scenario. The download finds
 * the group first and asks for a role only when the content is not public. Refusals leave the
 * handlers as thrown ApiErrors.
 */
#include "nimbra_local/Routes/ScenarioRoutes.h"

#include "nimbra_local/Content/ScenarioPackages.h"
#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Http/ServiceReply.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/RecordJson.h"
#include "nimbra_local/Store/Store.h"

#include <stdexcept>

namespace nimbra {

namespace {

using nlohmann::ordered_json;

// Capture 1 is the account id and capture 2 the group number, so what a route appends to this
// pattern is numbered from 3.
const char* const kPath = "/api/account/([0-9a-fA-F]{32})/group/([0-9]+)/scenario";

ordered_json scenarioJson(const ScenarioRecord& s, const std::string& accountId)
{
    ordered_json scenario;
    scenario["Name"] = s.name;
    scenario["Description"] = s.description;
    scenario["Size"] = s.size;
    scenario["Files"] = s.files;
    scenario["Public"] = s.isPublic;
    // The service reads no geometry out of packages: the box stays empty.
    scenario["RegionGeometry"] = {{"BBox", ordered_json::array()}};
    scenario["DiskUsage"] = s.size;
    scenario["AccountId"] = accountId;
    scenario["GroupId"] = s.groupId;
    scenario["HomeThumbnail"] = s.homeThumbnail;
    scenario["CreationDate"] = ServiceDate(s.createdAt);
    scenario["Revision"] = {{"ModificationDate", ServiceDate(s.modifiedAt)}};
    scenario["ModificationAuthor"] = s.author;
    return ordered_json{{"Scenario", scenario}};
}

// Throws when the scenario is missing, so callers use the result without a check. The record is a
// copy: changes to it reach the store only through PutScenario.
ScenarioRecord existing(Store& store, const GroupRecord& group, const std::string& name)
{
    const std::optional<ScenarioRecord> scenario = store.FindScenario(group.groupId, name);
    if (!scenario) {
        throw ApiError::NotFound(kErrorNotFound,
                                 "The group \"" + group.groupName + "\" has no scenario \"" + name + "\".");
    }
    return *scenario;
}

} // namespace

void ScenarioRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    ScenarioPackages& packages = m_context.packages;
    const std::string path = kPath;

    AddApiRoute(
        router, "POST", path + "(?:/([^/]+))?",
        [&store](ServiceRequest& request, ServiceReply& reply) {
            const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
            const GroupRecord group = scope.Group(PathId(request.captures[2]));
            scope.Require(group, Role::Reader);
            // The name group is optional in the pattern, so a missing capture and an empty one are
            // both taken as "no filter".
            const std::string name = request.captures.size() > 3 ? request.captures[3] : std::string();
            ordered_json list = ordered_json::array();
            for (const ScenarioRecord& scenario : store.ListScenarios(group.groupId)) {
                // A name that matches nothing gives an empty list here, not the not-found error
                // that existing() throws.
                if (name.empty() || scenario.name == name) {
                    list.push_back(scenarioJson(scenario, scope.AccountId()));
                }
            }
            SetDecodedListReply(reply, list);
        },
        Access::Signed);

    AddApiRoute(
        router, "PUT", path + "/(@public|@private)/([^/]+)",
        [&store, &packages](ServiceRequest& request, ServiceReply& reply) {
            // The order matters: role, name and disk limit are checked before the package is
            // saved, and the record is written last.
            const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
            const GroupRecord group = scope.Group(PathId(request.captures[2]));
            scope.Require(group, Role::Publisher);
            ScenarioRecord scenario;
            scenario.groupId = group.groupId;
            scenario.name = request.captures[4];
            // The pattern's [^/]+ lets both through, yet as path segments they stand for a
            // directory and its parent.
            if (scenario.name == "." || scenario.name == "..") {
                throw ApiError::BadRequest("\"" + scenario.name + "\" is no scenario name.");
            }
            // By the rule in the message below, "é-1" weighs 8: two UTF-8 bytes at three each,
            // plus one each for "-" and "1".
            if (ScenarioPackages::NameWeight(scenario.name) > ScenarioPackages::MaxNameWeight) {
                throw ApiError::BadRequest(
                    "The scenario name is too long: it may have at most " +
                    std::to_string(ScenarioPackages::MaxNameWeight) +
                    " ASCII letters, digits, '-' and '_', and every other byte of its UTF-8 form counts "
                    "as three of them (" +
                    std::to_string(ScenarioPackages::NameWeight(scenario.name)) + " here).");
            }
            // Needed twice: its size is taken off the usage, and its lasting fields are carried
            // into the new record.
            const std::optional<ScenarioRecord> before = store.FindScenario(group.groupId, scenario.name);
            // The account's limit holds for packages as for models; a replaced package frees its size.
            const int64_t incoming = request.bodyFile.empty() ? static_cast<int64_t>(request.body.size())
                                                              : static_cast<int64_t>(request.bodyFileSize);
            // With a limit of 100, a usage of 90 and a replaced package of 30, the usage counts as
            // 60: an upload of 40 fills the account exactly and passes, one of 41 is refused.
            const int64_t usage = store.AccountDiskUsage(scope.AccountId()) - (before ? before->size : 0);
            if (usage + incoming > scope.Account().diskLimit) {
                throw ApiError(507, kErrorAccountFull,
                               "The account \"" + scope.Account().accountName +
                                   "\" is full: it holds its limit of " +
                                   std::to_string(scope.Account().diskLimit) + " bytes.");
            }
            // No file of the package may unpack to more than the account has room for.
            const int64_t room = scope.Account().diskLimit - usage;
            ScenarioPackages::Saved saved;
            // Only std::invalid_argument becomes a bad request, with its text passed on to the
            // client; other exceptions travel on unchanged.
            try {
                saved = request.bodyFile.empty()
                            ? packages.Save(group.groupId, scenario.name, request.body, room)
                            : packages.SaveFile(group.groupId, scenario.name, request.bodyFile, room);
            } catch (const std::invalid_argument& refused) {
                throw ApiError::BadRequest(refused.what());
            }
            const int64_t now = NowSeconds();
            // A replacement keeps the description, the creation date and the access to the web
            // pages; the rest comes from this upload.
            scenario.description = before ? before->description : std::string();
            // This is the size the packages reported for the saved content, and it is what a later
            // replacement subtracts as before->size.
            scenario.size = saved.size;
            scenario.files = saved.files;
            scenario.isPublic = request.captures[3] == "@public";
            // Web pages start with the access of the first upload. After that only the
            // accessibility route changes them: uploading again as @private leaves public pages
            // public.
            scenario.htmlPublic = before ? before->htmlPublic : scenario.isPublic;
            scenario.createdAt = before ? before->createdAt : now;
            scenario.modifiedAt = now;
            scenario.author = scope.Login();
            // Reached only once the package is saved, so a refused package leaves the old record
            // as it was.
            store.PutScenario(scenario);
            reply.SetJson({{"ErrorCode", 0}, {"Message", "The scenario was uploaded."}});
        },
        Access::Signed, BodyKind::File);

    AddApiRoute(
        // The target is the package ("<name>" or "<name>/") or its web pages ("<name>/html/").
        router, "PUT", path + "/accessibility/([^/]+)(/html)?/?",
        [&store](ServiceRequest& request, ServiceReply& reply) {
            const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
            const GroupRecord group = scope.Group(PathId(request.captures[2]));
            scope.Require(group, Role::Publisher);
            ScenarioRecord scenario = existing(store, group, request.captures[3]);
            // The whole body is compared, so quotes or a trailing line break around the word lead
            // to a refusal.
            if (request.body != "public-read" && request.body != "bucket-owner-full-control") {
                throw ApiError::BadRequest(
                    "The accessibility is \"public-read\" or \"bucket-owner-full-control\".");
            }
            const bool isPublic = request.body == "public-read";
            // Capture 4 is filled only for a path ending in "/html" or "/html/". One request
            // changes one of the two flags and leaves the other alone.
            if (request.captures.size() > 4 && !request.captures[4].empty()) {
                scenario.htmlPublic = isPublic;
            } else {
                scenario.isPublic = isPublic;
            }
            scenario.modifiedAt = NowSeconds();
            store.PutScenario(scenario);
            reply.SetJson({{"ErrorCode", 0}, {"Message", "The accessibility was changed."}});
        },
        Access::Signed);

    AddApiRoute(
        router, "DELETE", path + "/([^/]*)",
        [&store, &packages](ServiceRequest& request, ServiceReply& reply) {
            const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
            const GroupRecord group = scope.Group(PathId(request.captures[2]));
            scope.Require(group, Role::Publisher);
            const std::string& name = request.captures[3];
            // The pattern accepts an empty name on purpose of this check: ".../scenario/" gets a
            // clear error instead of matching no route.
            if (name.empty()) {
                throw ApiError(400, kErrorMissingInput, "The request names no scenario.");
            }
            // Called only for its exception; the returned record is not needed.
            existing(store, group, name);
            // The record goes first: from then on existing() refuses the name, even if removing
            // the package content should fail.
            store.DeleteScenario(group.groupId, name);
            packages.Remove(group.groupId, name);
            reply.SetJson({{"ErrorCode", 0}, {"Message", "The scenario was deleted."}});
        },
        Access::Signed);

    AddApiRoute(
        router, "GET", path + "/([^/]+)/(.+)",
        [&store, &packages](ServiceRequest& request, ServiceReply& reply) {
            // The group is looked up without AccountScope, because public content is open to
            // signed callers from outside the account. Comparing the account id keeps a group from
            // being reached through another account's path.
            const std::optional<GroupRecord> group = store.FindGroup(PathId(request.captures[2]));
            if (!group || group->accountId != request.captures[1]) {
                throw ApiError::NotFound(kErrorInvalidGroup,
                                         "The account has no group " + request.captures[2] + ".");
            }
            const ScenarioRecord scenario = existing(store, *group, request.captures[3]);
            const std::string& file = request.captures[4];
            // Searching backwards from position 0 can match only at the start: "html/index.html"
            // is a web page, "data/html/a.png" is not.
            const bool webPage = file.rfind("html/", 0) == 0;
            // A public package is open as a whole, while public web pages open only paths under
            // "html/". The test uses the path as requested: in a private scenario "Flood",
            // "Flood/html/index.html" needs the Reader role even when "html/index.html" does not.
            if (!scenario.isPublic && !(webPage && scenario.htmlPublic)) {
                AccountScope::Resolve(store, request, group->accountId).Require(*group, Role::Reader);
            }
            // A package holds the scenario's files either at its top or under the scenario's name.
            // An entry goes out as it is unpacked, never to disk nor whole into memory: an archive
            // may hold entries far larger than itself.
            std::shared_ptr<ReplyStream> entry = packages.OpenEntry(group->groupId, scenario.name, file);
            // For "html/index.html" in the scenario "Flood", the second try is
            // "Flood/html/index.html". An entry at the top wins if both exist.
            if (!entry) {
                entry = packages.OpenEntry(group->groupId, scenario.name, scenario.name + "/" + file);
            }
            if (!entry) {
                throw ApiError::NotFound(kErrorNotFound, "The scenario \"" + scenario.name +
                                                             "\" has no file \"" + file + "\".");
            }
            // Ownership of the stream passes to the reply, so a missing entry has to be reported
            // before this point.
            reply.SetStream(std::move(entry), "application/octet-stream");
        },
        Access::Signed);
}

} // namespace nimbra
