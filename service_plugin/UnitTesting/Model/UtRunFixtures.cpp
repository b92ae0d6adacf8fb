/*
 * Keeps one test group and the ids of the online models published into it, so that Remove can take
 * back just those. AddGroup has to run first, since the other methods work on the group it stored.
 */
#include "service_plugin/UnitTesting/Model/UtRunFixtures.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"

namespace kvo {

AccountGroupInfo UtRunFixtures::AddGroup(const QString& name)
{
    m_group = UnitTestManager::FindAccountGroup(name);
    if (m_group.GetGroupId() == 0) {
        UnitTestManager::AddAccountGroups({AccountGroupInfo(0, name)});
        // The object passed in has id 0; the second look-up fetches the assigned id, and a
        // positive one shows that the creation worked.
        m_group = UnitTestManager::FindAccountGroup(name);
        m_createdGroup = m_group.GetGroupId() > 0;
    }
    return m_group;
}

bool UtRunFixtures::Publish(const QString& name, const QString& description, const QStringList& proposals)
{
    return m_group.GetGroupId() > 0 &&
           UnitTestManager::PublishModel(name, m_group.GetGroupName(), description, proposals) &&
           Record(name);
}

bool UtRunFixtures::Record(const QString& name)
{
    ModelInfo model;
    try {
        UnitTestManager::GetGroupModel(m_group, name, model);
    } catch (...) {
        ServiceException::Capture(logsrc::UnitTestManager, __LINE__);
        return false;
    }
    m_models.insert(model.GetModelId());
    return true;
}

bool UtRunFixtures::Remove()
{
    if (m_group.GetGroupId() == 0) {
        return true;
    }
    bool removed = true;
    QList<ModelInfo> models;
    UnitTestManager::ListGroupModels(m_group, models);
    for (const ModelInfo& model : models) {
        if (m_models.contains(model.GetModelId())) {
            // DeleteModel stands before the && so that it runs even after an earlier failure: with
            // results false and then true, both models are tried and removed ends false.
            removed = UnitTestManager::DeleteModel(model) && removed;
        }
    }
    m_models.clear();
    if (m_createdGroup) {
        removed = UnitTestManager::DeleteAccountGroups({m_group}) && removed;
        m_createdGroup = false;
    }
    return removed;
}

} // namespace kvo
