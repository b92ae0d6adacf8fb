#pragma once
// The body of a group notification: the message and the group it goes to. Written by JsonUtil.

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT NotificationInfo
{
public:
    NotificationInfo(const QString& message = QString(), int groupId = 0)
        : m_message(message), m_groupId(groupId)
    {
    }

    const QString& GetMessage() const { return m_message; }
    int GetGroupId() const { return m_groupId; }
    void SetMessage(const QString& value) { m_message = value; }
    void SetGroupId(int value) { m_groupId = value; }

private:
    QString m_message;
    int m_groupId = 0;
};

} // namespace kvo
