#pragma once
// The record, kept on disk, of what the suite's fixture sets made on one service account and in
// the model directory: the account groups, online models and account users by their ids, and the
// local models by their paths. A fixture is the suite's to delete only when it is recorded here;
// one of a fixture's name that is not (a real group named like a test group) is left alone. Every
// change is written at once (a whole new file replacing the old), so a run killed midway leaves a
// record of what it made, which the next account preparation removes before it starts.
//
// One file for all services and accounts, "ServiceTestFixtures.json" beside the suite's result
// files; each ledger reads and writes the part of its service host and account. An unreadable file
// counts as an empty record (and is replaced at the next change). GUI thread.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kvo {

class YMR_SERVICE_EXPORT UtFixtureLedger
{
public:
    // The ledger of the access's service host and account in file (empty: the default file).
    explicit UtFixtureLedger(const AccessInfo& access, const QString& file = QString());

    // "<folder of the current suite's result files>/ServiceTestFixtures.json" (the host's log
    // folder without a suite).
    static QString DefaultFile();
    const QString& File() const { return m_file; }

    void AddGroup(const AccountGroupInfo& group);
    void AddModel(const ModelInfo& model);
    void AddUser(const AccountUserInfo& user);
    void AddLocalModel(const QString& databasePath);
    void RemoveGroup(int groupId);
    void RemoveModel(int modelId);
    void RemoveUser(int userId);
    void RemoveLocalModel(const QString& databasePath);

    bool HasGroup(int groupId) const;
    bool HasModel(int modelId) const;
    bool HasUser(int userId) const;
    bool HasLocalModel(const QString& databasePath) const;

    // The recorded fixtures: groups with GroupId and GroupName, models with GroupId, ModelId and
    // ModelName, users with UserId and UserEmail.
    QList<AccountGroupInfo> Groups() const;
    QList<ModelInfo> Models() const;
    QList<AccountUserInfo> Users() const;
    QStringList LocalModels() const;
    bool IsEmpty() const;

    // Deletes every recorded fixture that is still there (the members of a recorded group with
    // it), as the administrator, each with the fixture operations' lines, and forgets those that
    // went and those that are gone already. True when nothing is recorded afterwards.
    bool RemoveAll();

private:
    // Every operation reads the file first: ledgers of nested sets share it.
    void load() const;
    void save() const;
    QString key() const;

    QString m_file;
    AccessInfo m_access;
    mutable QList<AccountGroupInfo> m_groups;
    mutable QList<ModelInfo> m_models;
    mutable QList<AccountUserInfo> m_users;
    mutable QStringList m_localModels;
};

} // namespace kvo
