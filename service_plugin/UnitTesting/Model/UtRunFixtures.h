#pragma once
// What a model test set made on the service during its run, so that its Cleanup removes exactly
// that: the test group (only when this run created it) and the online models this run published
// (by their ids). A group or model of the same name that was there before the run stays.
// GUI thread, like the test sets.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/ModelInfo.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kvo {

class UtRunFixtures
{
public:
    // The group of that name, created first when the account lacks it; GroupId 0 when it can be
    // neither found nor created.
    AccountGroupInfo AddGroup(const QString& name);
    const AccountGroupInfo& Group() const { return m_group; }

    // Publishes the local model into the group and records the online model it made.
    bool Publish(const QString& name, const QString& description = QString(),
                 const QStringList& proposals = QStringList());
    // Records the group's current model of that name (after a publication elsewhere); false when
    // the group has none.
    bool Record(const QString& name);

    // Deletes the recorded models that the group still lists, then the group when this run made
    // it. False when any deletion failed.
    bool Remove();

private:
    AccountGroupInfo m_group;
    bool m_createdGroup = false;
    QSet<int> m_models;
};

} // namespace kvo
