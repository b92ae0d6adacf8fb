#include "nimbra_local/Store/FixtureLoader.h"

#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Store/Store.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace nimbra {

namespace {

using nlohmann::json;

const std::set<std::string> kRoles = {"Admin", "Publisher", "Author", "Reader"};

const json& member(const json& object, const char* key, const std::string& where)
{
    if (!object.is_object() || !object.contains(key)) {
        throw std::runtime_error(where + " has no \"" + key + "\"");
    }
    return object.at(key);
}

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

int64_t number(const json& object, const char* key, const std::string& where)
{
    const json& value = member(object, key, where);
    if (!value.is_number_integer() || value.get<int64_t>() < 1) {
        throw std::runtime_error(where + ": \"" + key + "\" is not a whole number from 1");
    }
    return value.get<int64_t>();
}

const json& list(const json& root, const char* key)
{
    static const json empty = json::array();
    if (!root.contains(key)) {
        return empty;
    }
    if (!root.at(key).is_array()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    }
    return root.at(key);
}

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
    try {
        LoadText(text.str(), store);
    } catch (const std::exception& e) {
        throw std::runtime_error("fixture " + path + ": " + e.what());
    }
}

void FixtureLoader::LoadText(const std::string& textOfFile, Store& store)
{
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
        user.password.salt = RandomHex(16);
        user.password.iterations = kPasswordIterations;
        user.password.hash = PasswordHash(password, user.password.salt, kPasswordIterations);
        userIds.insert(user.record.userId);
        users.push_back(std::move(user));
    }
    auto knownUser = [&](int64_t id, const std::string& where) {
        if (!userIds.count(id)) {
            throw std::runtime_error(where + " names the unknown user " + std::to_string(id));
        }
    };
    std::set<std::string> accountIds;
    for (const json& a : list(root, "Accounts")) {
        const std::string id = text(a, "AccountId", "an account");
        if (!isAccountId(id)) {
            throw std::runtime_error("account \"" + id + "\": the id is not 32 hexadecimal digits");
        }
        accountIds.insert(id);
        for (const json& admin : list(a, "Admins")) {
            if (!admin.is_number_integer()) {
                throw std::runtime_error("account " + id + ": an admin is not a user id");
            }
            knownUser(admin.get<int64_t>(), "account " + id);
        }
    }
    for (const json& g : list(root, "Groups")) {
        const std::string where = "group " + std::to_string(number(g, "GroupId", "a group"));
        if (!accountIds.count(text(g, "AccountId", where))) {
            throw std::runtime_error(where + " names an account that is not in the fixture");
        }
        for (const json& m : list(g, "Members")) {
            knownUser(number(m, "UserId", where), where);
            if (!kRoles.count(text(m, "Role", where))) {
                throw std::runtime_error(where + ": the role is none of Admin, Publisher, Author, Reader");
            }
        }
    }
    for (const json& c : list(root, "Consumers")) {
        if (text(c, "Key", "a consumer").empty() || text(c, "Secret", "a consumer").empty()) {
            throw std::runtime_error("a consumer has an empty key or secret");
        }
    }

    store.Transaction([&] {
        for (const User& user : users) {
            store.PutUser(user.record, user.password);
        }
        for (const json& c : list(root, "Consumers")) {
            store.PutConsumer(c.at("Key").get<std::string>(), c.at("Secret").get<std::string>());
        }
        for (const json& a : list(root, "Accounts")) {
            const std::string id = a.at("AccountId").get<std::string>();
            store.PutAccount({id, text(a, "AccountName", "account " + id, false)});
            for (const json& admin : list(a, "Admins")) {
                store.PutAccountAdmin(id, admin.get<int64_t>());
            }
        }
        for (const json& g : list(root, "Groups")) {
            const int64_t groupId = g.at("GroupId").get<int64_t>();
            store.PutGroup({groupId, g.at("AccountId").get<std::string>(),
                            text(g, "GroupName", "group " + std::to_string(groupId), false)});
            for (const json& m : list(g, "Members")) {
                store.PutGroupMember(groupId, m.at("UserId").get<int64_t>(), m.at("Role").get<std::string>());
            }
        }
    });
}

} // namespace nimbra
