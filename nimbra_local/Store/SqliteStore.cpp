/*
 * Keeps the service's state in one SQLite file behind a single connection. The constructor sets up
 * the connection, refuses a file with another schema version and creates the tables. The other
 * methods lock the same recursive mutex, so threads take turns, while work running inside
 * Transaction can call them again on its own thread. Lookups return an empty optional when no row
 * matches, and SQLite errors leave as exceptions, which inside Transaction cause a rollback.
 */
#include "nimbra_local/Store/SqliteStore.h"

#include "nimbra_local/Store/SqliteDb.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace nimbra {

namespace {

// Schema version 2 added the administration data; older state files are refused, not mixed.
// Group and model ids are never reused: a deleted model's leftovers can never meet a new one.
// Version 4 marks models whose publish has not completed.
const int kSchemaVersion = 4;

// Deleting an account takes its user links and groups along, and a group its members, models and
// scenarios, through ON DELETE CASCADE. References to users have no cascade, so a user who is
// still referred to cannot be deleted. Model names are unique within a group regardless of ASCII
// case: "House" and "house" collide. IF NOT EXISTS leaves existing tables as they are, so a
// changed column reaches no old file; such a change needs a new kSchemaVersion.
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
    description TEXT NOT NULL DEFAULT '',
    contract_id TEXT NOT NULL DEFAULT '',
    contact_email TEXT NOT NULL DEFAULT '',
    disk_limit INTEGER NOT NULL,
    created_at INTEGER NOT NULL DEFAULT 0,
    modified_at INTEGER NOT NULL DEFAULT 0,
    modified_by TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS account_users(
    account_id TEXT NOT NULL REFERENCES accounts(account_id) ON DELETE CASCADE,
    user_id INTEGER NOT NULL REFERENCES users(user_id),
    admin INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL DEFAULT 0,
    modified_at INTEGER NOT NULL DEFAULT 0,
    modified_by TEXT NOT NULL DEFAULT '',
    PRIMARY KEY(account_id, user_id));
CREATE TABLE IF NOT EXISTS account_groups(
    group_id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id TEXT NOT NULL REFERENCES accounts(account_id) ON DELETE CASCADE,
    group_name TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    notification_group_id TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL DEFAULT 0,
    modified_at INTEGER NOT NULL DEFAULT 0,
    modified_by TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS group_members(
    group_id INTEGER NOT NULL REFERENCES account_groups(group_id) ON DELETE CASCADE,
    user_id INTEGER NOT NULL REFERENCES users(user_id),
    role TEXT NOT NULL,
    status TEXT NOT NULL,
    invitation TEXT NOT NULL DEFAULT '',
    invitation_url TEXT NOT NULL DEFAULT '',
    reject_flag INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL DEFAULT 0,
    modified_at INTEGER NOT NULL DEFAULT 0,
    modified_by TEXT NOT NULL DEFAULT '',
    PRIMARY KEY(group_id, user_id));
CREATE TABLE IF NOT EXISTS models(
    model_id INTEGER PRIMARY KEY AUTOINCREMENT,
    group_id INTEGER NOT NULL REFERENCES account_groups(group_id) ON DELETE CASCADE,
    model_name TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    disk_usage INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL DEFAULT 0,
    modified_at INTEGER NOT NULL DEFAULT 0,
    modified_by TEXT NOT NULL DEFAULT '',
    publishing_by INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX IF NOT EXISTS models_by_name ON models(group_id, model_name COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS retired_model_ids(
    group_id INTEGER NOT NULL REFERENCES account_groups(group_id) ON DELETE CASCADE,
    model_name TEXT NOT NULL COLLATE NOCASE,
    model_id INTEGER NOT NULL,
    PRIMARY KEY(group_id, model_name));
CREATE TABLE IF NOT EXISTS proposals(
    model_id INTEGER NOT NULL REFERENCES models(model_id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    sha1 TEXT NOT NULL DEFAULT '',
    modified_at INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(model_id, name));
CREATE TABLE IF NOT EXISTS model_history(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    model_id INTEGER NOT NULL REFERENCES models(model_id) ON DELETE CASCADE,
    proposal TEXT NOT NULL DEFAULT '',
    time INTEGER NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    user_id INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS model_resources(
    model_id INTEGER NOT NULL REFERENCES models(model_id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    resource_modified_at INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL DEFAULT 0,
    modified_at INTEGER NOT NULL DEFAULT 0,
    modified_by TEXT NOT NULL DEFAULT '',
    PRIMARY KEY(model_id, name));
CREATE TABLE IF NOT EXISTS preferences(
    user_id INTEGER PRIMARY KEY REFERENCES users(user_id),
    text TEXT NOT NULL,
    created_at INTEGER NOT NULL DEFAULT 0,
    modified_at INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS scenarios(
    group_id INTEGER NOT NULL REFERENCES account_groups(group_id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    size INTEGER NOT NULL DEFAULT 0,
    files INTEGER NOT NULL DEFAULT 0,
    public INTEGER NOT NULL DEFAULT 0,
    home_thumbnail TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL DEFAULT 0,
    modified_at INTEGER NOT NULL DEFAULT 0,
    author TEXT NOT NULL DEFAULT '',
    html_public INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(group_id, name));
CREATE TABLE IF NOT EXISTS emails(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time INTEGER NOT NULL,
    user_id INTEGER NOT NULL,
    account_id TEXT NOT NULL,
    sender TEXT NOT NULL,
    recipient TEXT NOT NULL,
    subject TEXT NOT NULL,
    message TEXT NOT NULL,
    attachment_name TEXT NOT NULL,
    attachment_content TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS notifications(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time INTEGER NOT NULL,
    user_id INTEGER NOT NULL,
    group_id INTEGER NOT NULL,
    message TEXT NOT NULL);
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

// Reads by position: each SELECT handed to it must list user_id, login_name, email, first_name and
// last_name in this order.
UserRecord readUser(const SqliteStatement& s)
{
    return {s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4)};
}

// Depends on the column order of the SELECT in FindSession.
SessionRecord readSession(const SqliteStatement& s)
{
    return {s.Text(0), s.Text(1), s.Int(2), s.Int(3), s.Int(4), s.Int(5) != 0};
}

} // namespace

SqliteStore::SqliteStore(const std::string& path) : m_db(std::make_unique<SqliteDb>(path))
{
    m_db->Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    auto version = m_db->Prepare("PRAGMA user_version");
    const int64_t found = version.Step() ? version.Int(0) : 0;
    auto tables = m_db->Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    // A newly created file also reports version 0. The table count tells it apart from an old
    // state: no tables and version 0 is accepted, tables with version 3 are refused.
    const bool empty = !tables.Step() || tables.Int(0) == 0;
    if (!empty && found != kSchemaVersion) {
        throw std::runtime_error(path +
                                 " holds the state of another nimbra-local version; start with --reset");
    }
    m_db->Execute(kSchema);
    m_db->Execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
}

// Defined here because destroying the unique_ptr needs the complete SqliteDb type.
SqliteStore::~SqliteStore() = default;

// Runs work so that its writes are kept together or not at all. The lock is held for the whole
// call, so other threads wait until the commit or rollback, and work should not wait for a thread
// that needs the store.
void SqliteStore::Transaction(const std::function<void()>& work)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A nested call joins the open transaction and only counts the depth: 1 outside, 2 within,
    // then 1 again. There is no savepoint, so an exception undoes the inner writes only if it
    // travels on to the outermost call; if work catches it on the way, those writes are committed
    // with the rest.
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
    // IMMEDIATE takes the write lock at once, so a conflict with another connection shows here and
    // not halfway through work. The depth is set afterwards, so a failed BEGIN leaves it at 0.
    m_db->Execute("BEGIN IMMEDIATE");
    m_transactionDepth = 1;
    try {
        work();
        // Inside the try block so that a failing commit is rolled back too.
        m_db->Execute("COMMIT");
    } catch (...) {
        // Reset before the rollback, which can throw itself; a depth left at 1 would make later
        // calls believe a transaction is open.
        m_transactionDepth = 0;
        m_db->Execute("ROLLBACK");
        throw;
    }
    m_transactionDepth = 0;
}

void SqliteStore::PutUser(const UserRecord& user, const PasswordRecord& password)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An upsert and not INSERT OR REPLACE, which would delete the old row first and so clash with
    // sessions or memberships that refer to the user. Only a conflict on user_id becomes an
    // update; a login name that belongs to another id still throws.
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

// The column is declared NOCASE, so "Alice" finds "alice"; the folding covers ASCII letters only.
std::optional<UserRecord> SqliteStore::FindUserByLogin(const std::string& loginName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s = m_db->Prepare(
        "SELECT user_id, login_name, email, first_name, last_name FROM users WHERE login_name = ?1");
    s.Bind(1, loginName);
    return s.Step() ? std::optional<UserRecord>(readUser(s)) : std::nullopt;
}

// Addresses are not unique: if users 7 and 3 share one, the order makes 3 the answer. The test for
// an empty address keeps an empty argument from matching users who have none.
std::optional<UserRecord> SqliteStore::FindUserByEmail(const std::string& email)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s =
        m_db->Prepare("SELECT user_id, login_name, email, first_name, last_name FROM users WHERE email = ?1 "
                      "COLLATE NOCASE AND email <> '' ORDER BY user_id");
    s.Bind(1, email);
    return s.Step() ? std::optional<UserRecord>(readUser(s)) : std::nullopt;
}

// Read apart from UserRecord, so salt and hash do not travel with ordinary user lookups.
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
    // Replacing the whole row does no harm here, as no table refers to consumers.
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

// Gives back the row even when it is marked expired or its expires_at has passed; the caller has
// to check both.
std::optional<SessionRecord> SqliteStore::FindSession(const std::string& token)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto s = m_db->Prepare(
        "SELECT token, secret, user_id, created_at, expires_at, expired FROM sessions WHERE token = ?1");
    s.Bind(1, token);
    return s.Step() ? std::optional<SessionRecord>(readSession(s)) : std::nullopt;
}

// The row stays, so an expired token can still be told from an unknown one until DeleteSession
// removes it. An unknown token changes nothing and raises no error.
void SqliteStore::ExpireSession(const std::string& token)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("UPDATE sessions SET expired = 1 WHERE token = ?1").Bind(1, token).Run();
}

// A userId of 0 expires the sessions of all users. Rows already expired are left out by the
// condition and thus not counted: with three sessions, one of them expired, the result is 2.
int SqliteStore::ExpireSessionsOf(int64_t userId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("UPDATE sessions SET expired = 1 WHERE expired = 0 AND (?1 = 0 OR user_id = ?1)")
        .Bind(1, userId)
        .Run();
    // Must be read under the same lock, since the count belongs to the connection's latest write.
    return m_db->Changes();
}

void SqliteStore::DeleteSession(const std::string& token)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Prepare("DELETE FROM sessions WHERE token = ?1").Bind(1, token).Run();
}

int64_t SqliteStore::AppendRequestLog(const RequestLogEntry& entry)
{
    // Headers are stored as a JSON list of pairs, such as [["Accept","a"],["Accept","b"]], because
    // an object would lose repeated names and their order. Bytes that are not valid UTF-8 are
    // replaced on output; otherwise dump would throw and the entry would be lost.
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : entry.headers) {
        headers.push_back({name, value});
    }
    // Taken only now, so other threads do not wait while the headers are collected.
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
    // The id SQLite gave the row; entry.id is not used for it. Passed to ReadRequestLog, it yields
    // only later entries.
    return m_db->LastInsertId();
}

// The bound is exclusive and ids start at 1, so 0 reads the whole log. A caller that polls passes
// the last id it has seen.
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
        // Parsed without exceptions: a text that is not JSON gives a discarded value, which is no
        // array, and the entry is returned without headers.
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

// AUTOINCREMENT remembers the highest id beyond the delete. If the last entry was 40, the next one
// is 41, so an afterId held by a caller stays usable.
void SqliteStore::ClearRequestLog()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_db->Execute("DELETE FROM request_log");
}

} // namespace nimbra
