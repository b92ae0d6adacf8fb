#pragma once
// What one run of a model test set made on the service: the account groups it created and the
// online models it published or found published by its own flows. The clean-up deletes only
// these, so a run never removes a group or model that was there before it or that someone else
// added meanwhile. GUI thread.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/ModelInfo.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kvo {

class UtRunRecord
{
public:
    // The group of that name (any case): created and recorded when the account has none yet.
    // GroupId 0 when it can be neither found nor created.
    AccountGroupInfo AddGroup(const QString& name);
    // Publishes the local model of the model directory into the group and records the online
    // model it made; false when the publish failed or the group does not list the model then.
    // A group that was neither found nor made (GroupId 0) gets no request.
    bool Publish(const QString& name, const AccountGroupInfo& group, const QString& description = QString(),
                 const QStringList& proposals = QStringList());
    // Records the group's online model of that name, made by this run in another way (a flow of
    // its own); false when the group does not list it.
    bool RecordModel(const AccountGroupInfo& group, const QString& name);
    void Forget(int modelId) { m_models.remove(modelId); }
    bool IsRecorded(int modelId) const { return m_models.contains(modelId); }

    // Deletes the recorded models that the recorded or given groups still list, then the
    // recorded groups; forgets everything.
    void DeleteRecorded(const QList<AccountGroupInfo>& groups);

private:
    QList<AccountGroupInfo> m_groups;
    QSet<int> m_models;
};

} // namespace kvo
