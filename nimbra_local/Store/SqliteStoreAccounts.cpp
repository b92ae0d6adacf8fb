// SqliteStore: accounts, their users, groups, memberships, preferences, e-mails and notifications.

#include "nimbra_local/Store/SqliteDb.h"
#include "nimbra_local/Store/SqliteStore.h"

namespace nimbra {

namespace {

// Shared by the SELECTs and the INSERT, so its order is a contract: disk_limit is sixth, read as
// column 5 in readAccount and bound as ?6 in PutAccount. The note column is left out on purpose of
// this list; it has its own pair of calls, GetAccountNote and SetAccountNote.
const char* const kAccountColumns = "account_id, account_name, description, contract_id, contact_email, "
                                    "disk_limit, created_at, modified_at, modified_by";
// The order must match readGroup and the binds in PutGroup. CreateGroup spells out its own list,
// because it leaves out group_id.
const char* const kGroupColumns = "group_id, account_id, group_name, description, notification_group_id, "
                                  "created_at, modified_at, modified_by";
// Ten columns, in the order that readMember reads and PutMember binds them.
const char* const kMemberColumns =
    "group_id, user_id, role, status, invitation, invitation_url, reject_flag, "
    "created_at, modified_at, modified_by";

// Result columns count from 0 while bound parameters count from 1, so each index here is one below
// the matching Bind in PutAccount.
AccountRecord readAccount(const SqliteStatement& s)
{
    AccountRecord a;
    a.accountId = s.Text(0);
    a.accountName = s.Text(1);
    a.description = s.Text(2);
    a.contractId = s.Text(3);
    a.contactEmail = s.Text(4);
    a.diskLimit = s.Int(5);
    a.createdAt = s.Int(6);
    a.modifiedAt = s.Int(7);
    a.modifiedBy = s.Text(8);
    return a;
}

// The brace list fills the record by position, so its order must follow both the fields of
// AccountUserRecord and the column lists written out in FindAccountUser and ListAccountUsers. The
// admin flag is stored as a number; anything but 0 reads as true.
AccountUserRecord readAccountUser(const SqliteStatement& s)
{
    return {s.Text(0), s.Int(1), s.Int(2) != 0, s.Int(3), s.Int(4), s.Text(5)};
}

// Filled by position from kGroupColumns. Several neighbouring fields are strings, so two swapped
// columns would still compile and only show up as wrong data.
GroupRecord readGroup(const SqliteStatement& s)
{
    return {s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4), s.Int(5), s.Int(6), s.Text(7)};
}

// Filled by position from kMemberColumns; the reject flag stays a number here and is not turned
// into a bool.
MemberRecord readMember(const SqliteStatement& s)
{
    return {s.Int(0),  s.Int(1), s.Text(2), s.Text(3), s.Text(4),
            s.Text(5), s.Int(6), s.Int(7),  s.Int(8),  s.Text(9)};
}

} // namespace

// Inserts the account or, when the id exists, overwrites the listed columns in place. The numbered
// parameters serve both halves of the statement, so each value is bound once. Because the row is
// updated and not replaced, its note survives; INSERT OR REPLACE would delete the row first and
// lose it. The creation time is overwritten as well, so a caller changing an account must pass the
// old one back.
void SqliteStore::PutAccount(const AccountRecord& a)
{
    locked([&](SqliteDb& db) {
        db.Prepare(std::string("INSERT INTO accounts(") + kAccountColumns +
                   ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(account_id) DO UPDATE SET "
                   "account_name = ?2, description = ?3, contract_id = ?4, contact_email = ?5, "
                   "disk_limit = ?6, created_at = ?7, modified_at = ?8, modified_by = ?9")
            .Bind(1, a.accountId)
            .Bind(2, a.accountName)
            .Bind(3, a.description)
            .Bind(4, a.contractId)
            .Bind(5, a.contactEmail)
            .Bind(6, a.diskLimit)
            .Bind(7, a.createdAt)
            .Bind(8, a.modifiedAt)
            .Bind(9, a.modifiedBy)
            .Run();
    });
}

// An unknown id gives an empty optional.
std::optional<AccountRecord> SqliteStore::FindAccount(const std::string& accountId)
{
    return locked([&](SqliteDb& db) {
        auto s =
            db.Prepare(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE account_id = ?1");
        s.Bind(1, accountId);
        return ReadOne<AccountRecord>(s, readAccount);
    });
}

// Collects the accounts a user reaches by either route: a row of their own in account_users, or
// membership in one of the account's groups. A user listed in an account and in two of its groups
// still gets that account once, as the ids only serve as a set for IN. Names sort without regard
// to ASCII case, and the id settles equal names so the order is stable.
std::vector<AccountRecord> SqliteStore::ListAccountsOf(int64_t userId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kAccountColumns +
                            " FROM accounts WHERE account_id IN (SELECT account_id FROM account_users "
                            "WHERE user_id = ?1 UNION SELECT g.account_id FROM group_members m JOIN "
                            "account_groups g ON g.group_id = m.group_id WHERE m.user_id = ?1) "
                            "ORDER BY account_name COLLATE NOCASE, account_id");
        s.Bind(1, userId);
        return ReadAll<AccountRecord>(s, readAccount);
    });
}

// Adds up models and scenarios in two separate subqueries. One join over both would pair every
// model of a group with every scenario: 2 models of 10 and 3 scenarios of 5 make 20 + 15 = 35
// here, but the 6 joined rows would give 60 + 30 = 90. The total is worked out afresh on each call
// from the sizes stored by PutModel, CreateModel and PutScenario. Each coalesce is needed because
// a sum over no rows is NULL, and NULL plus a number is NULL again.
int64_t SqliteStore::AccountDiskUsage(const std::string& accountId)
{
    return locked([&](SqliteDb& db) {
        auto s =
            db.Prepare("SELECT (SELECT coalesce(sum(m.disk_usage), 0) FROM models m JOIN account_groups g "
                       "ON g.group_id = m.group_id WHERE g.account_id = ?1) + (SELECT "
                       "coalesce(sum(c.size), 0) FROM scenarios c JOIN account_groups g ON g.group_id = "
                       "c.group_id WHERE g.account_id = ?1)");
        s.Bind(1, accountId);
        // The outer SELECT has no FROM and so gives one row even for an unknown account, holding
        // 0.
        return s.Step() ? s.Int(0) : int64_t(0);
    });
}

// Writes the whole row, so it can take the admin flag away as well as give it, and it replaces the
// creation time of an existing row. Group memberships are not touched.
void SqliteStore::PutAccountUser(const AccountUserRecord& u)
{
    locked([&](SqliteDb& db) {
        db.Prepare(
              "INSERT INTO account_users(account_id, user_id, admin, created_at, modified_at, modified_by) "
              "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(account_id, user_id) DO UPDATE SET admin = ?3, "
              "created_at = ?4, modified_at = ?5, modified_by = ?6")
            .Bind(1, u.accountId)
            .Bind(2, u.userId)
            .Bind(3, int64_t(u.admin ? 1 : 0))
            .Bind(4, u.createdAt)
            .Bind(5, u.modifiedAt)
            .Bind(6, u.modifiedBy)
            .Run();
    });
}

// Makes the user an admin of the account, adding the row if needed. An existing row keeps its
// times and modified_by; a new one takes the table's defaults for them. Repeating the call changes
// nothing further.
void SqliteStore::PutAccountAdmin(const std::string& accountId, int64_t userId)
{
    locked([&](SqliteDb& db) {
        db.Prepare("INSERT INTO account_users(account_id, user_id, admin) VALUES(?1, ?2, 1) "
                   "ON CONFLICT(account_id, user_id) DO UPDATE SET admin = 1")
            .Bind(1, accountId)
            .Bind(2, userId)
            .Run();
    });
}

// Sees only the user's own row in account_users. Someone who belongs through a group alone is not
// found here, although IsAccountMember says true for them.
std::optional<AccountUserRecord> SqliteStore::FindAccountUser(const std::string& accountId, int64_t userId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare("SELECT account_id, user_id, admin, created_at, modified_at, modified_by FROM "
                            "account_users WHERE account_id = ?1 AND user_id = ?2");
        s.Bind(1, accountId).Bind(2, userId);
        return ReadOne<AccountUserRecord>(s, readAccountUser);
    });
}

// Like FindAccountUser, leaves out people who belong only through a group.
std::vector<AccountUserRecord> SqliteStore::ListAccountUsers(const std::string& accountId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare("SELECT account_id, user_id, admin, created_at, modified_at, modified_by FROM "
                            "account_users WHERE account_id = ?1 ORDER BY user_id");
        s.Bind(1, accountId);
        return ReadAll<AccountUserRecord>(s, readAccountUser);
    });
}

// Takes the user out of the account and all its groups in one transaction, so no reader sees one
// half without the other. The inner locked() re-enters the mutex that Transaction already holds.
// The user's own record, and their places in other accounts, stay.
void SqliteStore::DeleteAccountUser(const std::string& accountId, int64_t userId)
{
    Transaction([&] {
        locked([&](SqliteDb& db) {
            // Without this step the user would still count as a member, since IsAccountMember and
            // ListAccountsOf also look at group memberships. The subquery limits it to groups of
            // this account.
            db.Prepare("DELETE FROM group_members WHERE user_id = ?2 AND group_id IN (SELECT group_id FROM "
                       "account_groups WHERE account_id = ?1)")
                .Bind(1, accountId)
                .Bind(2, userId)
                .Run();
            db.Prepare("DELETE FROM account_users WHERE account_id = ?1 AND user_id = ?2")
                .Bind(1, accountId)
                .Bind(2, userId)
                .Run();
        });
    });
}

// Step is true when a row came back, so a missing user and a user without the flag both give
// false. A role held in a group does not count. The test for exactly 1 fits the 1 or 0 that the
// two writers store.
bool SqliteStore::IsAccountAdmin(const std::string& accountId, int64_t userId)
{
    return locked([&](SqliteDb& db) {
        auto s =
            db.Prepare("SELECT 1 FROM account_users WHERE account_id = ?1 AND user_id = ?2 AND admin = 1");
        s.Bind(1, accountId).Bind(2, userId);
        return s.Step();
    });
}

// Uses the same two routes as ListAccountsOf, so the two agree on who belongs; change them
// together. Any membership row counts, whatever its status.
bool SqliteStore::IsAccountMember(const std::string& accountId, int64_t userId)
{
    return locked([&](SqliteDb& db) {
        auto s =
            db.Prepare("SELECT 1 FROM account_users WHERE account_id = ?1 AND user_id = ?2 UNION SELECT 1 "
                       "FROM group_members m JOIN account_groups g ON g.group_id = m.group_id WHERE "
                       "g.account_id = ?1 AND m.user_id = ?2");
        s.Bind(1, accountId).Bind(2, userId);
        return s.Step();
    });
}

// Stores a group under the id given, inserting or overwriting. An existing row is updated in
// place, which matters because deleting it, as a REPLACE would, sets off the foreign keys that
// DeleteGroup relies on and takes members and models along. A changed account_id moves the group,
// with what hangs on it, to another account.
void SqliteStore::PutGroup(const GroupRecord& g)
{
    locked([&](SqliteDb& db) {
        db.Prepare(std::string("INSERT INTO account_groups(") + kGroupColumns +
                   ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(group_id) DO UPDATE SET "
                   "account_id = ?2, group_name = ?3, description = ?4, notification_group_id = ?5, "
                   "created_at = ?6, modified_at = ?7, modified_by = ?8")
            .Bind(1, g.groupId)
            .Bind(2, g.accountId)
            .Bind(3, g.groupName)
            .Bind(4, g.description)
            .Bind(5, g.notificationGroupId)
            .Bind(6, g.createdAt)
            .Bind(7, g.modifiedAt)
            .Bind(8, g.modifiedBy)
            .Run();
    });
}

// Leaves group_id out so that SQLite assigns it; the id in the record is ignored. That shifts the
// parameters by one against PutGroup: the name is ?2 here and ?3 there. There is no conflict
// clause, so an existing group is never overwritten.
int64_t SqliteStore::CreateGroup(const GroupRecord& g)
{
    return locked([&](SqliteDb& db) {
        db.Prepare("INSERT INTO account_groups(account_id, group_name, description, notification_group_id, "
                   "created_at, modified_at, modified_by) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")
            .Bind(1, g.accountId)
            .Bind(2, g.groupName)
            .Bind(3, g.description)
            .Bind(4, g.notificationGroupId)
            .Bind(5, g.createdAt)
            .Bind(6, g.modifiedAt)
            .Bind(7, g.modifiedBy)
            .Run();
        // Must be read under the same lock as the insert: the value belongs to the connection, and
        // another thread's insert would change it.
        return db.LastInsertId();
    });
}

std::optional<GroupRecord> SqliteStore::FindGroup(int64_t groupId)
{
    return locked([&](SqliteDb& db) {
        auto s =
            db.Prepare(std::string("SELECT ") + kGroupColumns + " FROM account_groups WHERE group_id = ?1");
        s.Bind(1, groupId);
        return ReadOne<GroupRecord>(s, readGroup);
    });
}

// NOCASE folds only the ASCII letters: "Team" finds "TEAM", while accented letters must match
// exactly. The search stays within one account, so the same name may be used in another.
std::optional<GroupRecord> SqliteStore::FindGroupByName(const std::string& accountId, const std::string& name)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kGroupColumns +
                            " FROM account_groups WHERE account_id = ?1 AND group_name = ?2 COLLATE NOCASE");
        s.Bind(1, accountId).Bind(2, name);
        return ReadOne<GroupRecord>(s, readGroup);
    });
}

// An account without groups, or an unknown one, gives an empty vector.
std::vector<GroupRecord> SqliteStore::ListGroups(const std::string& accountId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kGroupColumns +
                            " FROM account_groups WHERE account_id = ?1 ORDER BY group_id");
        s.Bind(1, accountId);
        return ReadAll<GroupRecord>(s, readGroup);
    });
}

void SqliteStore::DeleteGroup(int64_t groupId)
{
    // Memberships, models (with what hangs on them) and scenarios go by their foreign keys.
    locked([&](SqliteDb& db) {
        // An unknown id matches no row, and the caller is not told.
        db.Prepare("DELETE FROM account_groups WHERE group_id = ?1").Bind(1, groupId).Run();
    });
}

// Adds an already accepted member, for which no invitation is recorded. If the pair exists, the
// row stays as it is: a call with another role neither changes the role nor turns a pending status
// into an accepted one. Use PutMember for that.
void SqliteStore::PutGroupMember(int64_t groupId, int64_t userId, const std::string& role)
{
    locked([&](SqliteDb& db) {
        db.Prepare(
              "INSERT INTO group_members(group_id, user_id, role, status) VALUES(?1, ?2, ?3, 'Accepted') "
              "ON CONFLICT(group_id, user_id) DO NOTHING")
            .Bind(1, groupId)
            .Bind(2, userId)
            .Bind(3, role)
            .Run();
    });
}

// Writes every field of the membership, so to change just the role or status, read the row with
// FindMember, alter it and put it back; a half-filled record would wipe the invitation and the
// times.
void SqliteStore::PutMember(const MemberRecord& m)
{
    locked([&](SqliteDb& db) {
        db.Prepare(
              std::string("INSERT INTO group_members(") + kMemberColumns +
              ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT(group_id, user_id) DO "
              "UPDATE SET role = ?3, status = ?4, invitation = ?5, invitation_url = ?6, reject_flag = ?7, "
              "created_at = ?8, modified_at = ?9, modified_by = ?10")
            .Bind(1, m.groupId)
            .Bind(2, m.userId)
            .Bind(3, m.role)
            .Bind(4, m.status)
            .Bind(5, m.invitation)
            .Bind(6, m.invitationUrl)
            .Bind(7, m.rejectFlag)
            .Bind(8, m.createdAt)
            .Bind(9, m.modifiedAt)
            .Bind(10, m.modifiedBy)
            .Run();
    });
}

// Returns the row whatever its status, so a caller that needs an accepted member has to check the
// status field.
std::optional<MemberRecord> SqliteStore::FindMember(int64_t groupId, int64_t userId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kMemberColumns +
                            " FROM group_members WHERE group_id = ?1 AND user_id = ?2");
        s.Bind(1, groupId).Bind(2, userId);
        return ReadOne<MemberRecord>(s, readMember);
    });
}

// The members of one group, in any status, in order of user id.
std::vector<MemberRecord> SqliteStore::ListMembers(int64_t groupId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kMemberColumns +
                            " FROM group_members WHERE group_id = ?1 ORDER BY user_id");
        s.Bind(1, groupId);
        return ReadAll<MemberRecord>(s, readMember);
    });
}

// The other direction of ListMembers: one user's rows over all groups and accounts, in order of
// group id.
std::vector<MemberRecord> SqliteStore::ListMembershipsOf(int64_t userId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(std::string("SELECT ") + kMemberColumns +
                            " FROM group_members WHERE user_id = ?1 ORDER BY group_id");
        s.Bind(1, userId);
        return ReadAll<MemberRecord>(s, readMember);
    });
}

// Ends this one membership only. A row in account_users stays, so the user may still belong to the
// account; DeleteAccountUser removes both.
void SqliteStore::DeleteMember(int64_t groupId, int64_t userId)
{
    locked([&](SqliteDb& db) {
        db.Prepare("DELETE FROM group_members WHERE group_id = ?1 AND user_id = ?2")
            .Bind(1, groupId)
            .Bind(2, userId)
            .Run();
    });
}

std::optional<PreferenceRecord> SqliteStore::FindPreference(int64_t userId)
{
    return locked([&](SqliteDb& db) {
        auto s =
            db.Prepare("SELECT user_id, text, created_at, modified_at FROM preferences WHERE user_id = ?1");
        s.Bind(1, userId);
        // The reader is written in place because no other query returns this record; its order
        // follows the SELECT just above.
        return ReadOne<PreferenceRecord>(s, [](const SqliteStatement& r) {
            return PreferenceRecord{r.Int(0), r.Text(1), r.Int(2), r.Int(3)};
        });
    });
}

// An update leaves created_at alone, unlike the account and group calls. A first put with times
// 100 and 100, then one with 200 and 200, leaves created 100 and modified 200.
void SqliteStore::PutPreference(const PreferenceRecord& p)
{
    locked([&](SqliteDb& db) {
        db.Prepare("INSERT INTO preferences(user_id, text, created_at, modified_at) VALUES(?1, ?2, ?3, ?4) "
                   "ON CONFLICT(user_id) DO UPDATE SET text = ?2, modified_at = ?4")
            .Bind(1, p.userId)
            .Bind(2, p.text)
            .Bind(3, p.createdAt)
            .Bind(4, p.modifiedAt)
            .Run();
    });
}

// The note lives in the accounts row but outside AccountRecord, so it is read here alone. An empty
// optional means that there is no such account.
std::optional<std::string> SqliteStore::GetAccountNote(const std::string& accountId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare("SELECT note FROM accounts WHERE account_id = ?1");
        s.Bind(1, accountId);
        // The optional type is spelled out because a plain string and nullopt have no common type
        // for the conditional.
        return s.Step() ? std::optional<std::string>(s.Text(0)) : std::nullopt;
    });
}

// Only updates: for an unknown account nothing is stored and nothing is reported. The account's
// modified_at and modified_by stay as they were.
void SqliteStore::SetAccountNote(const std::string& accountId, const std::string& note)
{
    locked([&](SqliteDb& db) {
        db.Prepare("UPDATE accounts SET note = ?2 WHERE account_id = ?1")
            .Bind(1, accountId)
            .Bind(2, note)
            .Run();
    });
}

// Adds a row to the log of e-mails; nothing is sent from here. The returned id can be passed to
// ReadEmails to get only what came later.
int64_t SqliteStore::AppendEmail(const EmailRecord& e)
{
    return locked([&](SqliteDb& db) {
        db.Prepare("INSERT INTO emails(time, user_id, account_id, sender, recipient, subject, message, "
                   "attachment_name, attachment_content) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
            .Bind(1, e.time)
            .Bind(2, e.userId)
            .Bind(3, e.accountId)
            .Bind(4, e.sender)
            .Bind(5, e.recipient)
            .Bind(6, e.subject)
            .Bind(7, e.message)
            .Bind(8, e.attachmentName)
            .Bind(9, e.attachmentContent)
            .Run();
        // Read before the lock is released, so that it is the id of this insert.
        return db.LastInsertId();
    });
}

// The comparison is strict, so a reader can pass the last id it has seen and get no repeats: with
// rows 5, 7 and 9, an afterId of 7 gives only 9. There is no limit on the number of rows returned.
std::vector<EmailRecord> SqliteStore::ReadEmails(int64_t afterId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare("SELECT id, time, user_id, account_id, sender, recipient, subject, message, "
                            "attachment_name, attachment_content FROM emails WHERE id > ?1 ORDER BY id");
        s.Bind(1, afterId);
        return ReadAll<EmailRecord>(s, [](const SqliteStatement& r) {
            return EmailRecord{r.Int(0),  r.Int(1),  r.Int(2),  r.Text(3), r.Text(4),
                               r.Text(5), r.Text(6), r.Text(7), r.Text(8), r.Text(9)};
        });
    });
}

// Works like AppendEmail, with a separate table and therefore separate ids; do not use an id from
// one to read the other.
int64_t SqliteStore::AppendNotification(const NotificationRecord& n)
{
    return locked([&](SqliteDb& db) {
        db.Prepare("INSERT INTO notifications(time, user_id, group_id, message) VALUES(?1, ?2, ?3, ?4)")
            .Bind(1, n.time)
            .Bind(2, n.userId)
            .Bind(3, n.groupId)
            .Bind(4, n.message)
            .Run();
        return db.LastInsertId();
    });
}

// Same polling rule as ReadEmails: rows after the given id, oldest id first.
std::vector<NotificationRecord> SqliteStore::ReadNotifications(int64_t afterId)
{
    return locked([&](SqliteDb& db) {
        auto s = db.Prepare(
            "SELECT id, time, user_id, group_id, message FROM notifications WHERE id > ?1 ORDER BY id");
        s.Bind(1, afterId);
        return ReadAll<NotificationRecord>(s, [](const SqliteStatement& r) {
            return NotificationRecord{r.Int(0), r.Int(1), r.Int(2), r.Int(3), r.Text(4)};
        });
    });
}

} // namespace nimbra
