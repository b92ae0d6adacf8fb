/*
 * Remembers which groups and online models a run made and deletes them at its end. AddGroup and
 * Publish fill the record as the test set works, and RecordModel adds a model by looking up its id
 * in the group. Models are matched by id and not by name, so a namesake from elsewhere is left
 * alone.
 */
#include "service_plugin/UnitTesting/Model/UtRunRecord.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

AccountGroupInfo UtRunRecord::AddGroup(const QString& name)
{
    AccountGroupInfo group = UnitTestManager::FindAccountGroup(name);
    // A group found here is not recorded, so the clean-up leaves it in place.
    if (group.GetGroupId() > 0) {
        return group;
    }
    UnitTestManager::AddAccountGroup(AccountGroupInfo(0, name));
    group = UnitTestManager::FindAccountGroup(name);
    if (group.GetGroupId() > 0) {
        m_groups.append(group);
    }
    return group;
}

bool UtRunRecord::Publish(const QString& name, const AccountGroupInfo& group, const QString& description,
                          const QStringList& proposals)
{
    return group.GetGroupId() > 0 &&
           UnitTestManager::PublishModel(name, group.GetGroupName(), description, proposals) &&
           RecordModel(group, name);
}

bool UtRunRecord::RecordModel(const AccountGroupInfo& group, const QString& name)
{
    try {
        ModelInfo model;
        UnitTestManager::GetGroupModel(group, name, model);
        m_models.insert(model.GetModelId());
        return true;
    } catch (...) {
        ServiceException::Capture(logsrc::UnitTestManager, __LINE__);
        return false;
    }
}

void UtRunRecord::DeleteRecorded(const QList<AccountGroupInfo>& groups)
{
    QList<AccountGroupInfo> listed = m_groups;
    for (const AccountGroupInfo& group : groups) {
        if (group.GetGroupId() > 0) {
            listed.append(group);
        }
    }
    // A created group is often passed in by the caller as well: with 7 recorded and 7 and 9 given,
    // the list is 7, 7, 9, and this set makes each be searched once.
    QSet<int> seen;
    for (const AccountGroupInfo& group : listed) {
        if (seen.contains(group.GetGroupId())) {
            continue;
        }
        seen.insert(group.GetGroupId());
        QList<ModelInfo> models;
        UnitTestManager::ListGroupModels(group, models);
        for (const ModelInfo& model : models) {
            if (m_models.contains(model.GetModelId())) {
                UnitTestManager::DeleteModel(model);
            }
        }
    }
    // Runs over the recorded groups only, after their models are gone; a given group that existed
    // before is not among them.
    for (const AccountGroupInfo& group : m_groups) {
        UnitTestManager::DeleteAccountGroup(group);
    }
    m_groups.clear();
    m_models.clear();
}

} // namespace kvo
