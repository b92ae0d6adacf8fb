#pragma once
// The "Join Group" / "View Group" button of a group row: creates the group's notification group on
// the notification site, or opens the group's page there in the system's browser after checking
// that the signed-in user can reach it (with a way out for each failure of the check). Errors
// reach the user only in message boxes; none leaves the slot. GUI thread only.

#include "service_plugin/ServicePluginExport.h"

#include <QPushButton>

namespace kvo {

class AccessInfo;
class AccountGroupInfo;

class YMR_SERVICE_EXPORT NotificationServiceButton : public QPushButton
{
    Q_OBJECT
public:
    // access and group are not owned and must outlive the button; group may be null (the button
    // then does nothing). A created notification group's id is written into group.
    NotificationServiceButton(QWidget* parent, AccessInfo* access, AccountGroupInfo* group);
    ~NotificationServiceButton() override;

public slots:
    void NotificationGroupAction();

private:
    void CreateGroup();
    void OpenGroup();
    // The group page, or when the user has not joined yet the invitation; false when nothing
    // could be handed to the browser.
    bool OpenInvitation();
    bool ParentIsGroupTable() const;
    QString JoinText() const;

    AccountGroupInfo* m_group;
    QWidget* m_parent;
    AccessInfo* m_access;
};

} // namespace kvo
