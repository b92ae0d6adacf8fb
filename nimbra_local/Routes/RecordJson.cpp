/*
 * Turns store records into the JSON objects of the API's replies, one function per kind of record,
 * each setting its members one after another so that the ordered JSON sends them in that order.
 * Several functions also query the store while they build, for e-mail addresses, administrator
 * rights, members, models or disk usage, so their replies mix the record passed in with the
 * store's state at the time of the call. List replies take one more step: the finished value goes
 * through SetDecodedListReply, which escapes its texts just before it becomes the body.
 */
#include "nimbra_local/Routes/RecordJson.h"

#include "nimbra_local/Content/ModelPaths.h"
#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Store/Store.h"

namespace nimbra {

using nlohmann::ordered_json;

namespace {

// Walks the value in place and recurses through arrays and objects. Only values are rewritten:
// object keys stay as they are, and so do numbers, booleans and null. It must run exactly once per
// reply, since a second pass would escape its own output: "5%" becomes "5%25", then "5%2525".
void escapePercent(ordered_json& value)
{
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.find('%') == std::string::npos) {
            return;
        }
        std::string escaped;
        for (char c : text) {
            escaped += c == '%' ? std::string("%25") : std::string(1, c);
        }
        // text refers to the string inside value, so the escaped copy is built apart and assigned
        // only once text is no longer read.
        value = escaped;
    } else if (value.is_structured()) {
        for (auto& item : value) {
            escapePercent(item);
        }
    }
}

// An id without a user record gives an empty address instead of failing the whole reply.
std::string userEmail(Store& store, int64_t userId)
{
    const std::optional<UserRecord> user = store.FindUser(userId);
    return user ? user->email : std::string();
}

} // namespace

// Zero and negative seconds count as a missing date, so the epoch itself cannot be shown; 86400
// gives "1970-01-02T00:00:00".
std::string IsoDate(int64_t seconds)
{
    return seconds > 0 ? FormatUtc(seconds, 'T') : std::string();
}

std::string ServiceDate(int64_t seconds)
{
    return seconds > 0 ? FormatUtc(seconds, ' ') : std::string();
}

// Takes the value by copy (or move), so escaping never alters JSON that the caller still holds.
void SetDecodedListReply(ServiceReply& reply, ordered_json value)
{
    escapePercent(value);
    reply.SetJson(value);
}

ordered_json AccountJson(Store& store, const AccountRecord& account, const std::string& host, int64_t userId)
{
    ordered_json a;
    a["ServiceHost"] = host;
    a["AccountId"] = account.accountId;
    a["AccountName"] = account.accountName;
    a["AccountDescription"] = account.description;
    a["UserId"] = userId;
    a["ContractId"] = account.contractId;
    a["ContactEmail"] = account.contactEmail;
    a["AccountDiskLimit"] = account.diskLimit;
    // Usage is asked of the store on each call, while the limit beside it comes from the record.
    a["AccountDiskUsage"] = store.AccountDiskUsage(account.accountId);
    a["CreationDate"] = IsoDate(account.createdAt);
    a["ModificationDate"] = IsoDate(account.modifiedAt);
    a["ModificationUser"] = account.modifiedBy;
    return a;
}

ordered_json AccountUserJson(Store& store, const AccountUserRecord& user)
{
    ordered_json u;
    u["UserId"] = user.userId;
    u["UserEmail"] = userEmail(store, user.userId);
    // The sign-on identity of a user is its user id.
    u["HelixidId"] = std::to_string(user.userId);
    u["AdminFlag"] = user.admin ? 1 : 0;
    u["CreationDate"] = IsoDate(user.createdAt);
    u["ModificationDate"] = IsoDate(user.modifiedAt);
    u["ModificationUser"] = user.modifiedBy;
    return u;
}

ordered_json GroupJson(Store& store, const GroupRecord& group, const AccountRecord& account,
                       const std::string& host, int64_t userId)
{
    // Both lookups are about the caller, not the group: they decide the status, invitation and
    // flags below. A caller may be an administrator, a member, both or neither.
    const bool admin = store.IsAccountAdmin(account.accountId, userId);
    const std::optional<MemberRecord> member = store.FindMember(group.groupId, userId);
    int64_t users = 0;
    for (const MemberRecord& m : store.ListMembers(group.groupId)) {
        // Removed memberships stay in the store's list, so they are skipped here. Any other status
        // counts, including members who have not accepted yet.
        users += m.status == "Removed" ? 0 : 1;
    }
    int64_t diskUsage = 0;
    for (const ModelRecord& m : store.ListModels(group.groupId)) {
        // The group's usage is summed from its models at each call, so a group without models
        // reports 0.
        diskUsage += m.diskUsage;
    }
    ordered_json g;
    g["ServiceHost"] = host;
    g["AccountId"] = account.accountId;
    g["AccountName"] = account.accountName;
    g["GroupId"] = group.groupId;
    g["GroupName"] = group.groupName;
    g["GroupDescription"] = group.description;
    g["FernwaveGroupId"] = group.notificationGroupId;
    g["FernwaveInvitationUrl"] = member ? member->invitationUrl : std::string();
    g["UserCount"] = users;
    g["GroupDiskUsage"] = diskUsage;
    // Administrator rights win over the membership's own status. The invitation members and
    // RejectFlag still come from the membership, so an administrator who is no member gets
    // "Accepted", an empty invitation and RejectFlag 0, and a caller who is neither gets an empty
    // status.
    g["GroupStatus"] = admin ? std::string("Accepted") : member ? member->status : std::string();
    g["GroupInvitation"] = member ? member->invitation : std::string();
    g["RejectFlag"] = member ? member->rejectFlag : 0;
    g["AdminFlag"] = admin ? 1 : 0;
    g["CreationDate"] = IsoDate(group.createdAt);
    g["ModificationDate"] = IsoDate(group.modifiedAt);
    g["ModificationUser"] = group.modifiedBy;
    return g;
}

ordered_json MemberJson(Store& store, const MemberRecord& member, const GroupRecord& group)
{
    ordered_json m;
    m["GroupId"] = member.groupId;
    m["UserId"] = member.userId;
    m["GroupUserRole"] = member.role;
    m["GroupStatus"] = member.status;
    m["GroupInvitation"] = member.invitation;
    m["FernwaveInvitationUrl"] = member.invitationUrl;
    m["UserEmail"] = userEmail(store, member.userId);
    m["CreationDate"] = IsoDate(member.createdAt);
    m["ModificationDate"] = IsoDate(member.modifiedAt);
    m["ModificationUser"] = member.modifiedBy;
    m["GroupName"] = group.groupName;
    // This flag is about the member listed, not the caller, and is looked up in the account that
    // owns the group.
    m["AdminFlag"] = store.IsAccountAdmin(group.accountId, member.userId) ? 1 : 0;
    return m;
}

ordered_json ModelJson(Store& store, const ModelRecord& model, const GroupRecord& group,
                       const AccountRecord& account, bool withProposals)
{
    ordered_json m;
    m["GroupId"] = model.groupId;
    m["GroupName"] = group.groupName;
    m["ModelId"] = model.modelId;
    m["ModelName"] = model.modelName;
    m["ModelDescription"] = model.description;
    m["AccountDiskLimit"] = account.diskLimit;
    // The limit and this usage cover the whole account, so they repeat for each of its models;
    // only ModelDiskUsage is the model's own.
    m["AccountDiskUsage"] = store.AccountDiskUsage(account.accountId);
    m["ModelDiskUsage"] = model.diskUsage;
    m["ModelUrlPath"] = ModelPaths::Repository(account.accountId, model.groupId, model.modelId);
    m["RasterUrlRoot"] = ModelPaths::RasterRoot();
    m["RasterUrlPath"] = ModelPaths::RasterPath(account.accountId, model.groupId, model.modelId);
    m["CreationDate"] = IsoDate(model.createdAt);
    m["ModificationDate"] = IsoDate(model.modifiedAt);
    m["ModificationUser"] = model.modifiedBy;
    if (withProposals) {
        // Starting from an explicit array makes a model without proposals send [] and not null.
        // Without withProposals the member is left out altogether, and the proposals are not read
        // from the store.
        ordered_json proposals = ordered_json::array();
        for (const ProposalRecord& p : store.ListProposals(model.modelId)) {
            proposals.push_back(ordered_json::array({p.name, p.sha1}));
        }
        m["Proposals"] = proposals;
    }
    return m;
}

ordered_json ProposalJson(const ProposalRecord& proposal)
{
    // Proposals use the date form with a space, unlike the "T" form of the records above.
    return ordered_json{{"ProposalName", proposal.name},
                        {"Sha1", proposal.sha1},
                        {"ModificationDate", ServiceDate(proposal.modifiedAt)}};
}

ordered_json ResourceJson(const ResourceRecord& resource)
{
    ordered_json r;
    r["ModelId"] = resource.modelId;
    r["ResourceName"] = resource.name;
    r["ResourceModificationDate"] = IsoDate(resource.resourceModifiedAt);
    r["CreationDate"] = IsoDate(resource.createdAt);
    r["ModificationDate"] = IsoDate(resource.modifiedAt);
    r["ModificationUser"] = resource.modifiedBy;
    return r;
}

} // namespace nimbra
