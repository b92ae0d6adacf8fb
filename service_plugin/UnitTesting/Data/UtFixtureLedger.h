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
// counts as an empty record (and is replaced at the next change). A change that cannot be written
// returns false and writes a line naming the file and why: what it made is then not the suite's to
// remove later, and the caller fails. GUI thread.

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

    // True when the fixture is recorded (now or before); false for one without an id (0) or when
    // the file cannot be written. The removals are true when it is not recorded afterwards.
    bool AddGroup(const AccountGroupInfo& group);
    bool AddModel(const ModelInfo& model);
    bool AddUser(const AccountUserInfo& user);
    bool AddLocalModel(const QString& databasePath);
    bool RemoveGroup(int groupId);
    bool RemoveModel(int modelId);
    bool RemoveUser(int userId);
    bool RemoveLocalModel(const QString& databasePath);

    // Writes the record as it is: false (with the line) when the file cannot be written, so that a
    // set can refuse to make fixtures it could not record.
    bool Check() const;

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
    bool save() const;
    QString key() const;

    QString m_file;
    AccessInfo m_access;
    mutable QList<AccountGroupInfo> m_groups;
    mutable QList<ModelInfo> m_models;
    mutable QList<AccountUserInfo> m_users;
    mutable QStringList m_localModels;
};

} // namespace kvo
