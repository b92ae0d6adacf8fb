#pragma once
// The notification-group button of a group row: "Join Group <name>" creates the group's
// notification group, "View Group" checks the user's membership there and opens the group's page
// (https, the id as one path segment) in the system browser, or the invitation when the user has
// not joined yet. Failures show as message boxes; nothing leaves the slot. The group record is
// changed in place when a notification group is made. GUI thread only.

#include "service_plugin/ServicePluginExport.h"

#include <QPointer>
#include <QPushButton>

namespace kvo {

class AccessInfo;
class AccountGroupInfo;

class YMR_SERVICE_EXPORT NotificationServiceButton : public QPushButton
{
    Q_OBJECT
public:
    // access and group are not owned and must outlive the button; without either a click does
    // nothing. parent: the table it belongs to. A created notification group's id is written
    // into group wherever the button sits.
    NotificationServiceButton(QWidget* parent, AccessInfo* access, AccountGroupInfo* group);
    ~NotificationServiceButton() override;

    // The group's page on the notification site.
    static QUrl GroupPageUrl(const QString& notificationGroupId);

public slots:
    void NotificationGroupAction();

private:
    void createGroup();
    void openGroup();
    void openInvitation();
    QWidget* mainWindow() const;

    AccountGroupInfo* m_group;
    QPointer<QWidget> m_parent;
    AccessInfo* m_access;
};

} // namespace kvo
