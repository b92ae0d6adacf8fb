#pragma once
// Loads users, sign-on consumers, accounts and groups from a fixture file (JSON) into the store,
// all in one transaction; loading the same file again changes nothing. The file's form:
//   {"Consumers": [{"Key": "...", "Secret": "..."}],
//    "Users": [{"UserId": 1001, "LoginName": "alice", "Password": "...", "Email": "...",
//               "FirstName": "...", "LastName": "..."}],
//    "Accounts": [{"AccountId": "<32 hex digits>", "AccountName": "...", "Admins": [1001]}],
//    "Groups": [{"GroupId": 1, "AccountId": "...", "GroupName": "...",
//                "Members": [{"UserId": 1002, "Role": "Publisher"}]}]}
// Passwords are stored as salted hashes. A file that cannot be read, does not parse or breaks the
// form throws std::runtime_error naming the file and what is wrong; the store is then unchanged.

#include <string>

namespace nimbra {

class Store;

class FixtureLoader
{
public:
    static void Load(const std::string& path, Store& store);
    static void LoadText(const std::string& text, Store& store);

    // PBKDF2 rounds of the stored password hashes.
    static constexpr int kPasswordIterations = 20000;
};

} // namespace nimbra
