#pragma once
// The rows that the store keeps. Times are whole seconds since the epoch.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nimbra {

struct UserRecord
{
    int64_t userId = 0;
    std::string loginName;
    std::string email;
    std::string firstName;
    std::string lastName;
};

// A salted PBKDF2 hash; the password itself is never stored.
struct PasswordRecord
{
    std::string salt;
    std::string hash;
    int iterations = 0;
};

// A signed-in session: the access-token pair handed out by the sign-on endpoint. The secret is
// kept because signature checks need it.
struct SessionRecord
{
    std::string token;
    std::string secret;
    int64_t userId = 0;
    int64_t createdAt = 0;
    int64_t expiresAt = 0;
    bool expired = false;
};

struct AccountRecord
{
    std::string accountId;
    std::string accountName;
};

struct GroupRecord
{
    int64_t groupId = 0;
    std::string accountId;
    std::string groupName;
};

struct RequestLogEntry
{
    int64_t id = 0;
    int64_t time = 0;
    std::string method;
    std::string path;
    std::string query;
    // Values with credentials already hidden.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status = 0;
    int64_t callerId = 0;
    std::string via;
};

} // namespace nimbra
