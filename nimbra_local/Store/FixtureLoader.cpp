/*
 * Turns one JSON text into rows of the store in two passes. The first pass walks the lists, checks
 * ids and cross references against sets gathered on the way, and hashes the passwords; the second
 * walks the same JSON again inside one store transaction and writes. Because the sets grow list by
 * list, users are read before accounts, accounts before groups and groups before models.
 * References are resolved within the fixture alone, so a group cannot name an account that only
 * the store holds. Problems are raised as exceptions whose text names the entry.
 */
#include "nimbra_local/Store/FixtureLoader.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Store/Store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace nimbra {

namespace {

using nlohmann::json;

// Matched exactly, including case: "reader" is refused.
const std::set<std::string> kRoles = {"Admin", "Publisher", "Author", "Reader"};
// An empty status is "Accepted".
const std::set<std::string> kStatuses = {"", "Pending", "Accepted", "Removed"};

// The reference points into the parsed document, so it is valid only while that document lives. A
// value that is not an object is reported like a missing key, which lets callers pass list entries
// unchecked.
const json& member(const json& object, const char* key, const std::string& where)
{
    if (!object.is_object() || !object.contains(key)) {
        throw std::runtime_error(where + " has no \"" + key + "\"");
    }
    return object.at(key);
}

// With required false only a missing key yields the empty text; a key that is there with null or a
// number still throws.
std::string text(const json& object, const char* key, const std::string& where, bool required = true)
{
    if (!required && (!object.is_object() || !object.contains(key))) {
        return std::string();
    }
    const json& value = member(object, key, where);
    if (!value.is_string()) {
        throw std::runtime_error(where + ": \"" + key + "\" is not a text");
    }
    return value.get<std::string>();
}

// The default low of 1 keeps 0 and negative numbers out of the ids. A literal such as 5.0 is a
// floating-point value in the parser and is refused too.
int64_t number(const json& object, const char* key, const std::string& where, int64_t low = 1)
{
    const json& value = member(object, key, where);
    // An unsigned value above the int64 range turns negative in get, so it fails the comparison as
    // well: 18446744073709551615 becomes -1, which is below 1.
    if (!value.is_number_integer() || value.get<int64_t>() < low) {
        throw std::runtime_error(where + ": \"" + key + "\" is not a whole number from " +
                                 std::to_string(low));
    }
    return value.get<int64_t>();
}

// A given value must be 0 or more; the fallback is returned unchecked.
int64_t optionalNumber(const json& object, const char* key, const std::string& where, int64_t fallback)
{
    return object.contains(key) ? number(object, key, where, 0) : fallback;
}

// A missing list counts as empty, so the loops need no test of their own; a null in its place is
// an error.
const json& list(const json& root, const char* key)
{
    // Static because a reference to it is returned and must outlive the call.
    static const json empty = json::array();
    if (!root.contains(key)) {
        return empty;
    }
    if (!root.at(key).is_array()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    }
    return root.at(key);
}

// Both letter cases pass, but ids are later compared as plain strings, so a group has to spell its
// AccountId exactly as the account does.
bool isAccountId(const std::string& id)
{
    return id.size() == 32 && id.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

} // namespace

void FixtureLoader::Load(const std::string& path, Store& store)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the fixture " + path);
    }
    std::stringstream text;
    text << in.rdbuf();
    // LoadText knows no file name, so its errors are caught here and thrown again with the path in
    // front.
    try {
        LoadText(text.str(), store);
    } catch (const std::exception& e) {
        throw std::runtime_error("fixture " + path + ": " + e.what());
    }
}

// Fields the first pass does not look at, such as AccountName or Sha1, are first checked for their
// type while writing. A wrong one throws out of the transaction, and the rows written before it
// are rolled back.
void FixtureLoader::LoadText(const std::string& textOfFile, Store& store)
{
    // The last argument turns parse exceptions off; bad JSON gives a discarded value, which the
    // next line tests.
    const json root = json::parse(textOfFile, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        throw std::runtime_error("not a JSON object");
    }
    // Everything is checked and hashed before the store is touched.
    struct User
    {
        UserRecord record;
        PasswordRecord password;
    };
    std::vector<User> users;
    std::set<int64_t> userIds;
    for (const json& u : list(root, "Users")) {
        User user;
        user.record.userId = number(u, "UserId", "a user");
        const std::string where = "user " + std::to_string(user.record.userId);
        user.record.loginName = text(u, "LoginName", where);
        user.record.email = text(u, "Email", where, false);
        user.record.firstName = text(u, "FirstName", where, false);
        user.record.lastName = text(u, "LastName", where, false);
        const std::string password = text(u, "Password", where);
        if (user.record.loginName.empty() || password.empty()) {
            throw std::runtime_error(where + ": empty login name or password");
        }
        // Each user gets a separate salt on each load, so equal passwords do not share a hash. The
        // round count is kept with the hash, so a row can still be verified with its own count
        // after the constant changes.
        user.password.salt = RandomHex(16);
        user.password.iterations = kPasswordIterations;
        user.password.hash = PasswordHash(password, user.password.salt, kPasswordIterations);
        // A repeated UserId is not refused here: both entries are written in file order and the
        // later one wins.
        userIds.insert(user.record.userId);
        users.push_back(std::move(user));
    }
    auto knownUser = [&](int64_t id, const std::string& where) {
        if (!userIds.count(id)) {
            throw std::runtime_error(where + " names the unknown user " + std::to_string(id));
        }
    };
    std::set<std::string> accountIds;
    std::set<int64_t> groupIds;
    for (const json& a : list(root, "Accounts")) {
        const std::string id = text(a, "AccountId", "an account");
        if (!isAccountId(id)) {
            throw std::runtime_error("account \"" + id + "\": the id is not 32 hexadecimal digits");
        }
        accountIds.insert(id);
        // No lower bound is needed for these ids, since knownUser accepts only ids that passed the
        // check for users above.
        for (const json& admin : list(a, "Admins")) {
            if (!admin.is_number_integer()) {
                throw std::runtime_error("account " + id + ": an admin is not a user id");
            }
            knownUser(admin.get<int64_t>(), "account " + id);
        }
        for (const json& user : list(a, "Users")) {
            if (!user.is_number_integer()) {
                throw std::runtime_error("account " + id + ": a user is not a user id");
            }
            knownUser(user.get<int64_t>(), "account " + id);
        }
        // Called only for its check; the result is dropped and the value is read again when the
        // account is written.
        optionalNumber(a, "DiskLimit", "account " + id, 0);
    }
    for (const json& g : list(root, "Groups")) {
        const std::string where = "group " + std::to_string(number(g, "GroupId", "a group"));
        // A repeated AccountId or GroupId is allowed. The first entry sets the fields, and the
        // people listed in later ones are added.
        if (!accountIds.count(text(g, "AccountId", where))) {
            throw std::runtime_error(where + " names an account that is not in the fixture");
        }
        groupIds.insert(number(g, "GroupId", "a group"));
        for (const json& m : list(g, "Members")) {
            knownUser(number(m, "UserId", where), where);
            if (!kRoles.count(text(m, "Role", where))) {
                throw std::runtime_error(where + ": the role is none of Admin, Publisher, Author, Reader");
            }
            // A missing status arrives as the empty text, which kStatuses contains.
            if (!kStatuses.count(text(m, "Status", where, false))) {
                throw std::runtime_error(where + ": the status is none of Pending, Accepted, Removed");
            }
        }
    }
    std::set<int64_t> modelIds;
    for (const json& m : list(root, "Models")) {
        const std::string where = "model " + std::to_string(number(m, "ModelId", "a model"));
        // A second entry with the same id would be skipped silently by the lookup in the writing
        // pass, so it is refused here.
        if (!modelIds.insert(number(m, "ModelId", where)).second) {
            throw std::runtime_error(where + " is given twice");
        }
        if (!groupIds.count(number(m, "GroupId", where))) {
            throw std::runtime_error(where + " names a group that is not in the fixture");
        }
        if (text(m, "ModelName", where).empty()) {
            throw std::runtime_error(where + " has an empty name");
        }
        for (const json& p : list(m, "Proposals")) {
            // Only the exact spelling "master" is reserved; "Master" passes.
            if (text(p, "Name", where).empty() || text(p, "Name", where) == "master") {
                throw std::runtime_error(where + ": a proposal needs a name other than master");
            }
        }
        // The history table has no foreign key on its user, so the database would not catch an
        // unknown id here.
        for (const json& h : list(m, "History")) {
            knownUser(number(h, "UserId", where), where);
        }
    }
    for (const json& c : list(root, "Consumers")) {
        if (text(c, "Key", "a consumer").empty() || text(c, "Secret", "a consumer").empty()) {
            throw std::runtime_error("a consumer has an empty key or secret");
        }
    }

    // Rows the store has already are left as they are: what the service changed since survives a
    // restart with the same fixture.
    const int64_t now = NowSeconds();
    // The order of writing follows the foreign keys: users come before the accounts and groups
    // that list them, accounts before groups, groups before their members and models. All rows of
    // one load share the same time.
    store.Transaction([&] {
        for (const User& user : users) {
            // This overwrites the stored row, so a load sets names and password back to those of
            // the fixture.
            store.PutUser(user.record, user.password);
        }
        for (const json& c : list(root, "Consumers")) {
            store.PutConsumer(c.at("Key").get<std::string>(), c.at("Secret").get<std::string>());
        }
        for (const json& a : list(root, "Accounts")) {
            const std::string id = a.at("AccountId").get<std::string>();
            const std::string where = "account " + id;
            // Only the account's own fields depend on this test. The lists below are handled for
            // existing accounts too, so a user newly added to the fixture still gets in.
            if (!store.FindAccount(id)) {
                AccountRecord account;
                account.accountId = id;
                account.accountName = text(a, "AccountName", where, false);
                account.description = text(a, "AccountDescription", where, false);
                account.contractId = text(a, "ContractId", where, false);
                account.contactEmail = text(a, "ContactEmail", where, false);
                // Only a missing limit takes the default; an explicit 0 is stored as 0.
                account.diskLimit = optionalNumber(a, "DiskLimit", where, AccountRecord::kDefaultDiskLimit);
                account.createdAt = account.modifiedAt = now;
                store.PutAccount(account);
            }
            for (const json& user : list(a, "Users")) {
                if (!store.FindAccountUser(id, user.get<int64_t>())) {
                    store.PutAccountUser({id, user.get<int64_t>(), false, now, now, std::string()});
                }
            }
            // Runs after the plain users and without a lookup, so a user named in both lists is
            // first added as a plain user and then passed on as admin.
            for (const json& admin : list(a, "Admins")) {
                store.PutAccountAdmin(id, admin.get<int64_t>());
            }
        }
        for (const json& g : list(root, "Groups")) {
            const int64_t groupId = g.at("GroupId").get<int64_t>();
            const std::string where = "group " + std::to_string(groupId);
            if (!store.FindGroup(groupId)) {
                GroupRecord group;
                group.groupId = groupId;
                group.accountId = g.at("AccountId").get<std::string>();
                group.groupName = text(g, "GroupName", where, false);
                group.description = text(g, "GroupDescription", where, false);
                group.createdAt = group.modifiedAt = now;
                store.PutGroup(group);
            }
            for (const json& m : list(g, "Members")) {
                MemberRecord member;
                member.groupId = groupId;
                member.userId = m.at("UserId").get<int64_t>();
                if (store.FindMember(groupId, member.userId)) {
                    continue;
                }
                member.role = m.at("Role").get<std::string>();
                member.status = text(m, "Status", where, false);
                if (member.status.empty()) {
                    member.status = "Accepted";
                }
                member.createdAt = member.modifiedAt = now;
                store.PutMember(member);
            }
        }
        for (const json& m : list(root, "Models")) {
            ModelRecord model;
            model.modelId = m.at("ModelId").get<int64_t>();
            // Skips the proposals and history as well. Without that, each restart would append the
            // same history entries again.
            if (store.FindModel(model.modelId)) {
                continue;
            }
            const std::string where = "model " + std::to_string(model.modelId);
            model.groupId = m.at("GroupId").get<int64_t>();
            model.modelName = text(m, "ModelName", where);
            model.description = text(m, "ModelDescription", where, false);
            model.diskUsage = optionalNumber(m, "DiskUsage", where, 0);
            // A fixture may date its models (seconds since 1970) so that their order is known.
            model.modifiedAt = optionalNumber(m, "ModifiedAt", where, now);
            // Keeps the creation time from lying after the change time or in the future. With now
            // at 5000, a ModifiedAt of 3000 gives a creation time of 3000, and one of 9000 gives
            // 5000.
            model.createdAt = std::min(now, model.modifiedAt);
            store.PutModel(model);
            for (const json& p : list(m, "Proposals")) {
                store.PutProposal(
                    {model.modelId, text(p, "Name", where), text(p, "Sha1", where, false), now});
            }
            // Appended in file order, so entries with equal times can still be told apart by their
            // rising row ids.
            for (const json& h : list(m, "History")) {
                HistoryRecord entry;
                entry.modelId = model.modelId;
                entry.proposal = text(h, "Proposal", where, false);
                entry.time = optionalNumber(h, "Time", where, now);
                entry.description = text(h, "Description", where, false);
                entry.userId = h.at("UserId").get<int64_t>();
                store.AppendHistory(entry);
            }
        }
    });
}

} // namespace nimbra
