#pragma once
// Loads users, sign-on consumers, accounts, groups and models from a fixture file (JSON) into the
// store, all in one transaction. Users and consumers are written every time; accounts, groups,
// members and models only when the store lacks them, so what the service changed since survives
// a restart with the same fixture. The file's form (members in brackets may be left out):
//   {"Consumers": [{"Key": "...", "Secret": "..."}],
//    "Users": [{"UserId": 1001, "LoginName": "alice", "Password": "...", ["Email": "...",
//               "FirstName": "...", "LastName": "..."]}],
//    "Accounts": [{"AccountId": "<32 hex digits>", "AccountName": "...", "Admins": [1001],
//                  ["Users": [1003], "AccountDescription": "...", "ContractId": "...",
//                   "ContactEmail": "...", "DiskLimit": bytes]}],
//    "Groups": [{"GroupId": 1, "AccountId": "...", "GroupName": "...", ["GroupDescription": "..."],
//                "Members": [{"UserId": 1002, "Role": "Publisher", ["Status": "Pending"]}]}],
//    "Models": [{"ModelId": 1, "GroupId": 1, "ModelName": "...", ["ModelDescription": "...",
//                "DiskUsage": bytes, "ModifiedAt": seconds since 1970,
//                "Proposals": [{"Name": "...", "Sha1": "..."}],
//                "History": [{"UserId": 1001, "Description": "...", "Time": seconds,
//                             "Proposal": "..."}]]}]}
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
