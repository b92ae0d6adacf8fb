/*
 * Records in a JSON file which groups, models, users and local model files the test suite made, so
 * that a later run can delete these and nothing else. One file serves several accounts, each with
 * a part of its own. The member lists only mirror the file: queries reload them first, and a
 * change is a load, an edit of one list and a save, so ledgers on the same file see each other's
 * entries. RemoveAll works through the record and drops each entry once its object is gone.
 */
#include "service_plugin/UnitTesting/Data/UtFixtureLedger.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/ServiceTestSuite.h"

#include "YMR_Framework/KvoApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace kvo {

namespace {

const QString kLedgerFileName = QStringLiteral("ServiceTestFixtures.json");

// A missing file, one that can't be opened and text that is not a JSON object all give an empty
// object, so a first run simply starts with an empty ledger.
QJsonObject readLedgerFile(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(in.readAll()).object();
}

// remove_if only moves the kept entries to the front; the erase then cuts off the rest.
template <typename T, typename Match> void removeRecorded(QList<T>& list, Match match)
{
    list.erase(std::remove_if(list.begin(), list.end(), match), list.end());
}

} // namespace

// load() needs both the path and the access data, so it runs after both members are set.
UtFixtureLedger::UtFixtureLedger(const AccessInfo& access, const QString& file)
    : m_file(file.isEmpty() ? DefaultFile() : file), m_access(access)
{
    load();
}

// The folder of the running suite's CSV log comes first, then the application's log folder, then a
// folder below the home directory. The constructor stores the result, so a suite that becomes
// current later does not move an existing ledger to another file.
QString UtFixtureLedger::DefaultFile()
{
    QString folder;
    if (ServiceTestSuite* suite = ServiceTestSuite::Current()) {
        folder = QFileInfo(suite->GetLog().GetCsvFileName()).absolutePath();
    } else if (const KvoApplication* app = KvoApplication::Instance()) {
        folder = app->GetLogFolder();
    } else {
        folder = QDir::homePath() + QStringLiteral("/Documents/Logs");
    }
    return QDir(folder).filePath(kLedgerFileName);
}

// Host and account id together name the part, so the ids of one account are never compared with
// those of another: host "h" and account "a" give "h a".
QString UtFixtureLedger::key() const
{
    return m_access.GetServiceHost() + QLatin1Char(' ') + m_access.GetAccountId();
}

// Const because the const queries call it. It replaces all four lists, so a change that was not
// saved is lost here.
void UtFixtureLedger::load() const
{
    // The loops below append, so without the clearing each reload would double the entries.
    m_groups.clear();
    m_models.clear();
    m_users.clear();
    m_localModels.clear();
    // An account without a part gives an empty object, and from that four empty lists.
    const QJsonObject part = readLedgerFile(m_file).value(key()).toObject();
    for (const QJsonValue& value : part.value(QStringLiteral("Groups")).toArray()) {
        const QJsonObject group = value.toObject();
        m_groups.append(AccountGroupInfo(group.value(QStringLiteral("GroupId")).toInt(),
                                         group.value(QStringLiteral("GroupName")).toString()));
    }
    for (const QJsonValue& value : part.value(QStringLiteral("Models")).toArray()) {
        const QJsonObject model = value.toObject();
        m_models.append(ModelInfo(model.value(QStringLiteral("GroupId")).toInt(),
                                  model.value(QStringLiteral("ModelId")).toInt(),
                                  model.value(QStringLiteral("ModelName")).toString()));
    }
    for (const QJsonValue& value : part.value(QStringLiteral("Users")).toArray()) {
        const QJsonObject user = value.toObject();
        // The file keeps only id and email; the other two arguments are fillers, the same as in
        // AddUser.
        m_users.append(AccountUserInfo(user.value(QStringLiteral("UserId")).toInt(), QString(),
                                       user.value(QStringLiteral("UserEmail")).toString(), 0));
    }
    for (const QJsonValue& value : part.value(QStringLiteral("LocalModels")).toArray()) {
        m_localModels.append(value.toString());
    }
}

bool UtFixtureLedger::save() const
{
    // The file is read again as a whole and only the part under key() is replaced, which keeps the
    // parts of other accounts.
    QJsonObject all = readLedgerFile(m_file);
    if (m_groups.isEmpty() && m_models.isEmpty() && m_users.isEmpty() && m_localModels.isEmpty()) {
        // An account with nothing recorded loses its part instead of keeping four empty arrays.
        all.remove(key());
    } else {
        QJsonArray groups;
        for (const AccountGroupInfo& group : m_groups) {
            groups.append(QJsonObject{{QStringLiteral("GroupId"), group.GetGroupId()},
                                      {QStringLiteral("GroupName"), group.GetGroupName()}});
        }
        QJsonArray models;
        for (const ModelInfo& model : m_models) {
            models.append(QJsonObject{{QStringLiteral("GroupId"), model.GetGroupId()},
                                      {QStringLiteral("ModelId"), model.GetModelId()},
                                      {QStringLiteral("ModelName"), model.GetModelName()}});
        }
        QJsonArray users;
        for (const AccountUserInfo& user : m_users) {
            users.append(QJsonObject{{QStringLiteral("UserId"), user.GetUserId()},
                                     {QStringLiteral("UserEmail"), user.GetUserEmail()}});
        }
        all.insert(key(),
                   QJsonObject{{QStringLiteral("Groups"), groups},
                               {QStringLiteral("Models"), models},
                               {QStringLiteral("Users"), users},
                               {QStringLiteral("LocalModels"), QJsonArray::fromStringList(m_localModels)}});
    }
    // QSaveFile does not create folders, so the path has to exist before open().
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failed
    // write leaves the former ledger in place.
    QSaveFile out(m_file);
    if (out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(all).toJson()) >= 0 && out.commit()) {
        return true;
    }
    UnitTestManager::WriteLine(
        QStringLiteral("Could not write the record of the suite's fixtures to '%1': %2. "
                       "What is not recorded there is not removed by a later run.")
            .arg(QDir::toNativeSeparators(m_file), out.errorString()));
    return false;
}

// Writes back what it has just read, which shows whether the ledger can be written without
// changing an entry.
bool UtFixtureLedger::Check() const
{
    load();
    return save();
}

QList<AccountGroupInfo> UtFixtureLedger::Groups() const
{
    load();
    return m_groups;
}

QList<ModelInfo> UtFixtureLedger::Models() const
{
    load();
    return m_models;
}

QList<AccountUserInfo> UtFixtureLedger::Users() const
{
    load();
    return m_users;
}

QStringList UtFixtureLedger::LocalModels() const
{
    load();
    return m_localModels;
}

bool UtFixtureLedger::IsEmpty() const
{
    load();
    return m_groups.isEmpty() && m_models.isEmpty() && m_users.isEmpty() && m_localModels.isEmpty();
}

bool UtFixtureLedger::AddGroup(const AccountGroupInfo& group)
{
    load();
    // Ids start at 1 here; RemoveAll reads a group id of 0 as "not listed".
    if (group.GetGroupId() <= 0) {
        return false;
    }
    // HasGroup loads the file again, so the append has to come after it; an entry appended earlier
    // would be thrown away. Entries are matched by id, so a group recorded before keeps its old
    // name.
    if (!HasGroup(group.GetGroupId())) {
        m_groups.append(AccountGroupInfo(group.GetGroupId(), group.GetGroupName()));
        return save();
    }
    return true;
}

bool UtFixtureLedger::AddModel(const ModelInfo& model)
{
    load();
    if (model.GetModelId() <= 0) {
        return false;
    }
    if (!HasModel(model.GetModelId())) {
        // The group id is kept because RemoveAll can find a model online only through its group.
        m_models.append(ModelInfo(model.GetGroupId(), model.GetModelId(), model.GetModelName()));
        return save();
    }
    return true;
}

bool UtFixtureLedger::AddUser(const AccountUserInfo& user)
{
    load();
    if (user.GetUserId() <= 0) {
        return false;
    }
    if (!HasUser(user.GetUserId())) {
        m_users.append(AccountUserInfo(user.GetUserId(), QString(), user.GetUserEmail(), 0));
        return save();
    }
    return true;
}

bool UtFixtureLedger::AddLocalModel(const QString& databasePath)
{
    load();
    // Paths are compared as text, so adding, looking up and removing all use the absolute form; a
    // relative path is resolved against the current directory.
    const QString path = QFileInfo(databasePath).absoluteFilePath();
    if (!m_localModels.contains(path)) {
        m_localModels.append(path);
        return save();
    }
    return true;
}

// An id that is not recorded is a success and leaves the file unwritten.
bool UtFixtureLedger::RemoveGroup(int groupId)
{
    load();
    if (HasGroup(groupId)) {
        removeRecorded(m_groups, [groupId](const AccountGroupInfo& g) { return g.GetGroupId() == groupId; });
        return save();
    }
    return true;
}

bool UtFixtureLedger::RemoveModel(int modelId)
{
    load();
    if (HasModel(modelId)) {
        removeRecorded(m_models, [modelId](const ModelInfo& m) { return m.GetModelId() == modelId; });
        return save();
    }
    return true;
}

bool UtFixtureLedger::RemoveUser(int userId)
{
    load();
    if (HasUser(userId)) {
        removeRecorded(m_users, [userId](const AccountUserInfo& u) { return u.GetUserId() == userId; });
        return save();
    }
    return true;
}

bool UtFixtureLedger::RemoveLocalModel(const QString& databasePath)
{
    load();
    // removeAll returns how many entries it took out, so the file is written only after a real
    // change.
    if (m_localModels.removeAll(QFileInfo(databasePath).absoluteFilePath()) > 0) {
        return save();
    }
    return true;
}

// Though const, this refills the lists, so it must not be called from a loop that runs over
// m_groups itself.
bool UtFixtureLedger::HasGroup(int groupId) const
{
    load();
    return std::any_of(m_groups.begin(), m_groups.end(),
                       [groupId](const AccountGroupInfo& g) { return g.GetGroupId() == groupId; });
}

bool UtFixtureLedger::HasModel(int modelId) const
{
    load();
    return std::any_of(m_models.begin(), m_models.end(),
                       [modelId](const ModelInfo& m) { return m.GetModelId() == modelId; });
}

bool UtFixtureLedger::HasUser(int userId) const
{
    load();
    return std::any_of(m_users.begin(), m_users.end(),
                       [userId](const AccountUserInfo& u) { return u.GetUserId() == userId; });
}

bool UtFixtureLedger::HasLocalModel(const QString& databasePath) const
{
    load();
    return m_localModels.contains(QFileInfo(databasePath).absoluteFilePath());
}

// Goes through local files, online models, groups and then users. A failed delete does not end the
// work; its entry stays for another try.
bool UtFixtureLedger::RemoveAll()
{
    if (IsEmpty()) {
        return true;
    }
    UnitTestManager::WriteLine(
        QStringLiteral(
            "Removing what an earlier run left: %1 groups, %2 models, %3 users, %4 local models ...")
            .arg(Groups().size())
            .arg(Models().size())
            .arg(Users().size())
            .arg(LocalModels().size()));
    // LocalModels() returns a copy, so the reload inside RemoveLocalModel does not disturb the
    // loop.
    for (const QString& path : LocalModels()) {
        const QFileInfo file(path);
        // The delete takes name and folder apart. completeBaseName() cuts only the last suffix, so
        // "a.b.sqlite" gives "a.b".
        if (!file.exists() || UnitTestManager::DeleteModelData(file.completeBaseName(),
                                                               file.absolutePath() + QLatin1Char('/'))) {
            RemoveLocalModel(path);
        }
    }
    QList<AccountGroupInfo> listed;
    const bool groupsListed = UnitTestManager::ListAccountGroups(listed);
    // Returns a default group when the id is not listed; the callers recognise it by its id 0.
    auto listedGroup = [&listed](int groupId) {
        for (const AccountGroupInfo& group : listed) {
            if (group.GetGroupId() == groupId) {
                return group;
            }
        }
        return AccountGroupInfo();
    };
    for (const ModelInfo& recorded : Models()) {
        const AccountGroupInfo group = listedGroup(recorded.GetGroupId());
        QList<ModelInfo> models;
        // When the models of a listed group can't be read, the entry stays, as nothing shows
        // whether the model still exists.
        if (group.GetGroupId() > 0 && !UnitTestManager::ListGroupModels(group, models)) {
            continue;
        }
        const auto online = std::find_if(models.begin(), models.end(), [&recorded](const ModelInfo& m) {
            return m.GetModelId() == recorded.GetModelId();
        });
        // A recorded model of group 12, when 12 is no longer listed, leaves models empty, and the
        // entry goes without a delete. That holds only if the group list was read, so groupsListed
        // is tested first.
        if (groupsListed && (online == models.end() || UnitTestManager::DeleteModel(*online))) {
            RemoveModel(recorded.GetModelId());
        }
    }
    for (const AccountGroupInfo& recorded : Groups()) {
        const AccountGroupInfo group = listedGroup(recorded.GetGroupId());
        // After a failed listing every group could look deleted, so no group entry is touched.
        if (!groupsListed) {
            break;
        }
        if (group.GetGroupId() == 0) {
            RemoveGroup(recorded.GetGroupId());
            continue;
        }
        QList<GroupUserInfo> members;
        // Members go before their group, and the chain stops at the first failure, which keeps the
        // entry.
        if (UnitTestManager::ListGroupUsers(group, members) && UnitTestManager::DeleteGroupUsers(members) &&
            UnitTestManager::DeleteAccountGroup(group)) {
            RemoveGroup(group.GetGroupId());
        }
    }
    QList<AccountUserInfo> users;
    if (UnitTestManager::ListAccountUsers(users, true)) {
        for (const AccountUserInfo& recorded : Users()) {
            const auto user = std::find_if(users.begin(), users.end(), [&recorded](const AccountUserInfo& u) {
                return u.GetUserId() == recorded.GetUserId();
            });
            // A user who is no longer listed counts as removed. The delete gets the listed record,
            // because the ledger's own holds only id and email.
            if (user == users.end() || UnitTestManager::DeleteAccountUser(*user)) {
                RemoveUser(recorded.GetUserId());
            }
        }
    }
    // Reads the file once more, so true means that every entry was dropped and the drop was saved.
    return IsEmpty();
}

} // namespace kvo
