#include "nimbra_local/Store/SqliteStore.h"

#include "nimbra_local/Store/SqliteDb.h"

#include <nlohmann/json.hpp>

namespace nimbra {

namespace {

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
    user_id INTEGER PRIMARY KEY,
    login_name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    email TEXT NOT NULL DEFAULT '',
    first_name TEXT NOT NULL DEFAULT '',
    last_name TEXT NOT NULL DEFAULT '',
    password_salt TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    password_iterations INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS consumers(
    consumer_key TEXT PRIMARY KEY,
    consumer_secret TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
    token TEXT PRIMARY KEY,
    secret TEXT NOT NULL,
    user_id INTEGER NOT NULL REFERENCES users(user_id),
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    expired INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS accounts(
    account_id TEXT PRIMARY KEY,
    account_name TEXT NOT NULL,
    note TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS account_admins(
    account_id TEXT NOT NULL REFERENCES accounts(account_id),
    user_id INTEGER NOT NULL REFERENCES users(user_id),
    PRIMARY KEY(account_id, user_id));
CREATE TABLE IF NOT EXISTS account_groups(
    group_id INTEGER PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(account_id),
    group_name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS group_members(
    group_id INTEGER NOT NULL REFERENCES account_groups(group_id),
    user_id INTEGER NOT NULL REFERENCES users(user_id),
    role TEXT NOT NULL,
    PRIMARY KEY(group_id, user_id));
CREATE TABLE IF NOT EXISTS request_log(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time INTEGER NOT NULL,
    method TEXT NOT NULL,
    path TEXT NOT NULL,
    query TEXT NOT NULL,
    headers TEXT NOT NULL,
    body TEXT NOT NULL,
    status INTEGER NOT NULL,
    caller_id INTEGER NOT NULL,
    via TEXT NOT NULL);
)sql";

UserRecord readUser(const SqliteStatement& s)
{
    return {s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4)};
}

SessionRecord readSession(const SqliteStatement& s)
{
    return {s.Text(0), s.Text(1), s.Int(2), s.Int(3), s.Int(4), s.Int(5) != 0};
}

} // namespace

SqliteStore::SqliteStore(const std::string& path) : m_db(std::make_unique<SqliteDb>(path))
{
    m_db->Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    m_db->Execute(kSchema);
}

SqliteStore::~SqliteStore() = default;

void SqliteStore::Transaction(const std::function<void()>& work)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_transactionDepth > 0) {
        ++m_transactionDepth;
        try {
            work();
        } catch (...) {
            --m_transactionDepth;
            throw;
        }
        --m_transactionDepth;
        return;
    }
    m_db->Execute("BEGIN IMMEDIATE");
    m_transactionDepth = 1;
    try {
        work();
        m_db->Execute("COMMIT");
    } catch (...) {
        m_transactionDepth = 0;
        m_db->Execute("ROLLBACK");
        throw;
    }
    m_transactionDepth = 0;
}

void SqliteStore::PutUser(const UserRecord& user, const PasswordRecord& password)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("INSERT INTO users(user_id, login_name, email, first_name, last_name, password_salt, "
                  "password_hash, password_iterations) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                  "ON CONFLICT(user_id) DO UPDATE SET login_name = ?2, email = ?3, first_name = ?4, "
                  "last_name = ?5, password_salt = ?6, password_hash = ?7, password_iterations = ?8")
        .Bind(1, user.userId)
        .Bind(2, user.loginName)
        .Bind(3, user.email)
        .Bind(4, user.firstName)
        .Bind(5, user.lastName)
        .Bind(6, password.salt)
        .Bind(7, password.hash)
        .Bind(8, static_cast<int64_t>(password.iterations))
        .Run();
}

std::optional<UserRecord> SqliteStore::FindUser(int64_t userId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s = m_db->Prepare(
        "SELECT user_id, login_name, email, first_name, last_name FROM users WHERE user_id = ?1");
    s.Bind(1, userId);
    return s.Step() ? std::optional<UserRecord>(readUser(s)) : std::nullopt;
}

std::optional<UserRecord> SqliteStore::FindUserByLogin(const std::string& loginName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s = m_db->Prepare(
        "SELECT user_id, login_name, email, first_name, last_name FROM users WHERE login_name = ?1");
    s.Bind(1, loginName);
    return s.Step() ? std::optional<UserRecord>(readUser(s)) : std::nullopt;
}

std::optional<PasswordRecord> SqliteStore::FindPassword(int64_t userId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s = m_db->Prepare(
        "SELECT password_salt, password_hash, password_iterations FROM users WHERE user_id = ?1");
    s.Bind(1, userId);
    if (!s.Step()) {
        return std::nullopt;
    }
    return PasswordRecord{s.Text(0), s.Text(1), static_cast<int>(s.Int(2))};
}

void SqliteStore::PutConsumer(const std::string& key, const std::string& secret)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("INSERT OR REPLACE INTO consumers(consumer_key, consumer_secret) VALUES(?1, ?2)")
        .Bind(1, key)
        .Bind(2, secret)
        .Run();
}

std::optional<std::string> SqliteStore::FindConsumerSecret(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s = m_db->Prepare("SELECT consumer_secret FROM consumers WHERE consumer_key = ?1");
    s.Bind(1, key);
    return s.Step() ? std::optional<std::string>(s.Text(0)) : std::nullopt;
}

void SqliteStore::PutSession(const SessionRecord& session)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("INSERT OR REPLACE INTO sessions(token, secret, user_id, created_at, expires_at, expired) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
        .Bind(1, session.token)
        .Bind(2, session.secret)
        .Bind(3, session.userId)
        .Bind(4, session.createdAt)
        .Bind(5, session.expiresAt)
        .Bind(6, static_cast<int64_t>(session.expired ? 1 : 0))
        .Run();
}

std::optional<SessionRecord> SqliteStore::FindSession(const std::string& token)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s = m_db->Prepare(
        "SELECT token, secret, user_id, created_at, expires_at, expired FROM sessions WHERE token = ?1");
    s.Bind(1, token);
    return s.Step() ? std::optional<SessionRecord>(readSession(s)) : std::nullopt;
}

void SqliteStore::ExpireSession(const std::string& token)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("UPDATE sessions SET expired = 1 WHERE token = ?1").Bind(1, token).Run();
}

int SqliteStore::ExpireSessionsOf(int64_t userId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("UPDATE sessions SET expired = 1 WHERE expired = 0 AND (?1 = 0 OR user_id = ?1)")
        .Bind(1, userId)
        .Run();
    return m_db->Changes();
}

void SqliteStore::DeleteSession(const std::string& token)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("DELETE FROM sessions WHERE token = ?1").Bind(1, token).Run();
}

void SqliteStore::PutAccount(const AccountRecord& account)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("INSERT INTO accounts(account_id, account_name) VALUES(?1, ?2) "
                  "ON CONFLICT(account_id) DO UPDATE SET account_name = ?2")
        .Bind(1, account.accountId)
        .Bind(2, account.accountName)
        .Run();
}

std::optional<AccountRecord> SqliteStore::FindAccount(const std::string& accountId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s = m_db->Prepare("SELECT account_id, account_name FROM accounts WHERE account_id = ?1");
    s.Bind(1, accountId);
    return s.Step() ? std::optional<AccountRecord>(AccountRecord{s.Text(0), s.Text(1)}) : std::nullopt;
}

void SqliteStore::PutAccountAdmin(const std::string& accountId, int64_t userId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("INSERT OR IGNORE INTO account_admins(account_id, user_id) VALUES(?1, ?2)")
        .Bind(1, accountId)
        .Bind(2, userId)
        .Run();
}

bool SqliteStore::IsAccountAdmin(const std::string& accountId, int64_t userId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s = m_db->Prepare("SELECT 1 FROM account_admins WHERE account_id = ?1 AND user_id = ?2");
    s.Bind(1, accountId).Bind(2, userId);
    return s.Step();
}

void SqliteStore::PutGroup(const GroupRecord& group)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("INSERT INTO account_groups(group_id, account_id, group_name) VALUES(?1, ?2, ?3) "
                  "ON CONFLICT(group_id) DO UPDATE SET account_id = ?2, group_name = ?3")
        .Bind(1, group.groupId)
        .Bind(2, group.accountId)
        .Bind(3, group.groupName)
        .Run();
}

void SqliteStore::PutGroupMember(int64_t groupId, int64_t userId, const std::string& role)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("INSERT OR REPLACE INTO group_members(group_id, user_id, role) VALUES(?1, ?2, ?3)")
        .Bind(1, groupId)
        .Bind(2, userId)
        .Bind(3, role)
        .Run();
}

bool SqliteStore::IsAccountMember(const std::string& accountId, int64_t userId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s =
        m_db->Prepare("SELECT 1 FROM account_admins WHERE account_id = ?1 AND user_id = ?2 "
                      "UNION SELECT 1 FROM group_members m JOIN account_groups g ON g.group_id = m.group_id "
                      "WHERE g.account_id = ?1 AND m.user_id = ?2");
    s.Bind(1, accountId).Bind(2, userId);
    return s.Step();
}

std::optional<std::string> SqliteStore::GetAccountNote(const std::string& accountId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s = m_db->Prepare("SELECT note FROM accounts WHERE account_id = ?1");
    s.Bind(1, accountId);
    return s.Step() ? std::optional<std::string>(s.Text(0)) : std::nullopt;
}

void SqliteStore::SetAccountNote(const std::string& accountId, const std::string& note)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("UPDATE accounts SET note = ?2 WHERE account_id = ?1")
        .Bind(1, accountId)
        .Bind(2, note)
        .Run();
}

int64_t SqliteStore::AppendRequestLog(const RequestLogEntry& entry)
{
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : entry.headers) {
        headers.push_back({name, value});
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("INSERT INTO request_log(time, method, path, query, headers, body, status, caller_id, via) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .Bind(1, entry.time)
        .Bind(2, entry.method)
        .Bind(3, entry.path)
        .Bind(4, entry.query)
        .Bind(5, headers.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        .Bind(6, entry.body)
        .Bind(7, static_cast<int64_t>(entry.status))
        .Bind(8, entry.callerId)
        .Bind(9, entry.via)
        .Run();
    return m_db->LastInsertId();
}

std::vector<RequestLogEntry> SqliteStore::ReadRequestLog(int64_t afterId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s = m_db->Prepare("SELECT id, time, method, path, query, headers, body, status, caller_id, via "
                           "FROM request_log WHERE id > ?1 ORDER BY id");
    s.Bind(1, afterId);
    std::vector<RequestLogEntry> entries;
    while (s.Step()) {
        RequestLogEntry e;
        e.id = s.Int(0);
        e.time = s.Int(1);
        e.method = s.Text(2);
        e.path = s.Text(3);
        e.query = s.Text(4);
        const auto headers = nlohmann::json::parse(s.Text(5), nullptr, false);
        if (headers.is_array()) {
            for (const auto& h : headers) {
                e.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
            }
        }
        e.body = s.Text(6);
        e.status = static_cast<int>(s.Int(7));
        e.callerId = s.Int(8);
        e.via = s.Text(9);
        entries.push_back(std::move(e));
    }
    return entries;
}

void SqliteStore::ClearRequestLog()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Execute("DELETE FROM request_log");
}

} // namespace nimbra
