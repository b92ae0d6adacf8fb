#pragma once
// The rows that the store keeps. Times are whole seconds since the epoch; 0 means "none".
// Who changed a row last is a login name ("" when the fixture made it).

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
    // Bytes an account may hold when the fixture gives no limit: 10 GiB.
    static constexpr int64_t kDefaultDiskLimit = int64_t(10) << 30;

    std::string accountId;
    std::string accountName;
    std::string description;
    std::string contractId;
    std::string contactEmail;
    int64_t diskLimit = kDefaultDiskLimit;
    int64_t createdAt = 0;
    int64_t modifiedAt = 0;
    std::string modifiedBy;
};

// A user of an account; administrators have every right in it.
struct AccountUserRecord
{
    std::string accountId;
    int64_t userId = 0;
    bool admin = false;
    int64_t createdAt = 0;
    int64_t modifiedAt = 0;
    std::string modifiedBy;
};

struct GroupRecord
{
    int64_t groupId = 0;
    std::string accountId;
    std::string groupName;
    std::string description;
    // The group's notification group; empty until one is made.
    std::string notificationGroupId;
    int64_t createdAt = 0;
    int64_t modifiedAt = 0;
    std::string modifiedBy;
};

// A user's membership of a group: role "Publisher", "Author" or "Reader"; status "Pending" until
// the user accepts, then "Accepted"; "Removed" once declined.
struct MemberRecord
{
    int64_t groupId = 0;
    int64_t userId = 0;
    std::string role;
    std::string status;
    std::string invitation;
    std::string invitationUrl;
    int64_t rejectFlag = 0;
    int64_t createdAt = 0;
    int64_t modifiedAt = 0;
    std::string modifiedBy;
};

struct ModelRecord
{
    int64_t modelId = 0;
    int64_t groupId = 0;
    std::string modelName;
    std::string description;
    // Bytes of the model's repository and texture objects, as last measured.
    int64_t diskUsage = 0;
    int64_t createdAt = 0;
    int64_t modifiedAt = 0;
    std::string modifiedBy;
    // While the model's first publish runs: the publisher's user id; 0 once it has completed.
    // An unfinished model is listed to and reached by its publisher only.
    int64_t publishingBy = 0;
};

// A branch of a model's repository as the service lists it: "master" among them once pushed.
struct ProposalRecord
{
    int64_t modelId = 0;
    std::string name;
    std::string sha1;
    int64_t modifiedAt = 0;
};

// One change of a model: a publication, an update or a pushed commit.
struct HistoryRecord
{
    int64_t id = 0;
    int64_t modelId = 0;
    // "" for the model's main line.
    std::string proposal;
    int64_t time = 0;
    std::string description;
    int64_t userId = 0;
};

// The record of one resource folder of a model (a folder of terrain textures).
struct ResourceRecord
{
    int64_t modelId = 0;
    std::string name;
    int64_t resourceModifiedAt = 0;
    int64_t createdAt = 0;
    int64_t modifiedAt = 0;
    std::string modifiedBy;
};

// A user's preference record: the client's own JSON text, kept as given.
struct PreferenceRecord
{
    int64_t userId = 0;
    std::string text;
    int64_t createdAt = 0;
    int64_t modifiedAt = 0;
};

// A scenario package uploaded to a group; the package file lives in the service's data folder.
struct ScenarioRecord
{
    int64_t groupId = 0;
    std::string name;
    std::string description;
    int64_t size = 0;
    int64_t files = 0;
    bool isPublic = false;
    std::string homeThumbnail;
    int64_t createdAt = 0;
    int64_t modifiedAt = 0;
    std::string author;
    // The package's web pages (entries under "html/") can be read without a sign-in.
    bool htmlPublic = false;
};

// An e-mail that the service was asked to send; it is kept, never sent.
struct EmailRecord
{
    int64_t id = 0;
    int64_t time = 0;
    int64_t userId = 0;
    std::string accountId;
    std::string sender;
    std::string recipient;
    std::string subject;
    std::string message;
    std::string attachmentName;
    std::string attachmentContent;
};

// A notification posted to the members of a group; kept, never delivered.
struct NotificationRecord
{
    int64_t id = 0;
    int64_t time = 0;
    int64_t userId = 0;
    int64_t groupId = 0;
    std::string message;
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
