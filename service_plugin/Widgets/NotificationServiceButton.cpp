#include "service_plugin/Widgets/NotificationServiceButton.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogHooks.h"

#include <QMetaObject>
#include <QUrl>

namespace kvo {

namespace {

// The group table of the administration dialogs lives in a later layer: it is known by its class
// name only.
bool isGroupTable(const QWidget* widget)
{
    return widget && qstrcmp(widget->metaObject()->className(), "kvo::GroupTableWidget") == 0;
}

void selectGroupRow(QWidget* table, int groupId)
{
    QMetaObject::invokeMethod(table, "SelectGroupRow", Q_ARG(int, groupId));
}

} // namespace

NotificationServiceButton::NotificationServiceButton(QWidget* parent, AccessInfo* access,
                                                     AccountGroupInfo* group)
    : QPushButton(parent), m_group(group), m_parent(parent), m_access(access)
{
    if (m_group) {
        setText(m_group->GetFernwaveGroupId().isEmpty() ? JoinText() : tr("View Group"));
    }
    connect(this, &QPushButton::clicked, this, &NotificationServiceButton::NotificationGroupAction);
}

NotificationServiceButton::~NotificationServiceButton() = default;

QString NotificationServiceButton::JoinText() const
{
    return tr("Join Group %1").arg(m_group ? m_group->GetGroupName() : QString());
}

bool NotificationServiceButton::ParentIsGroupTable() const
{
    return isGroupTable(m_parent);
}

void NotificationServiceButton::NotificationGroupAction()
{
    if (!m_group || !m_access) {
        return;
    }
    if (ParentIsGroupTable()) {
        selectGroupRow(m_parent, m_group->GetGroupId());
    }
    if (m_group->GetFernwaveGroupId().isEmpty()) {
        CreateGroup();
    } else {
        OpenGroup();
    }
}

void NotificationServiceButton::CreateGroup()
{
    setText(tr("Creating..."));
    QString id;
    std::shared_ptr<ServiceException> failure;
    try {
        id = FernwaveManager::CreateNotificationGroup(*m_access, *m_group);
        if (id.isEmpty()) {
            ServiceException::Throw(logsrc::NotificationServiceButton, SEC_NOTIFICATION_GROUP_8,
                                    tr("The service created no notification group."));
        }
    } catch (...) {
        failure = ServiceException::Capture(logsrc::NotificationServiceButton, __LINE__);
    }
    if (failure) {
        HostMessage::Warning(logsrc::NotificationServiceButton, nullptr, tr("Creating Fernwave Group Failed"),
                             tr("An error occured while trying to create the group\nDetails:\n") +
                                 QString::fromStdWString(failure->message()));
        setText(JoinText());
        return;
    }
    // The id is kept wherever the button sits, so a second click opens the group instead of
    // creating another one.
    m_group->SetFernwaveGroupId(id);
    setText(tr("View Group"));
}

bool NotificationServiceButton::OpenInvitation()
{
    QString url = m_group->GetFernwaveInvitationUrl();
    if (url.isEmpty()) {
        try {
            const AccountUserInfo me = UserManager::GetCurrentAccountUser(*m_access, true);
            url = GroupUserManager::GetGroupUser(*m_access, m_group->GetGroupId(), me.GetUserId())
                      .GetFernwaveInvitationUrl();
        } catch (...) {
            url.clear();
        }
    }
    return !url.isEmpty() && DialogHooks::OpenUrl(QUrl(url));
}

void NotificationServiceButton::OpenGroup()
{
    setText(tr("Opening..."));
    const QString title = tr("Open Fernwave Group Failed");
    bool openPage = true;
    try {
        FernwaveManager::CheckNotificationGroup(*m_access, m_group->GetFernwaveGroupId());
    } catch (...) {
        const auto e = ServiceException::Capture(logsrc::NotificationServiceButton, __LINE__);
        if (HostMessage::IsInteractive()) {
            switch (e->GetErrorCode()) {
            case SEC_NOTIFICATION_GROUP_0:
                openPage =
                    HostMessage::Question(logsrc::NotificationServiceButton, nullptr, title,
                                          tr("Unable to connect to Fernwave.\nAttempt to open the group "
                                             "anyways?"),
                                          QMessageBox::No, QMessageBox::Warning) == QMessageBox::Yes;
                break;
            case SEC_NOTIFICATION_GROUP_1:
                if (!OpenInvitation()) {
                    HostMessage::Warning(logsrc::NotificationServiceButton, this, title,
                                         tr("Unable to open group invitation."));
                }
                openPage = false;
                break;
            case SEC_NOTIFICATION_GROUP_3:
                if (HostMessage::Question(logsrc::NotificationServiceButton, nullptr, title,
                                          tr("Fernwave group was not found.\nWould you like to create a new "
                                             "group?"),
                                          QMessageBox::Yes, QMessageBox::Warning) == QMessageBox::Yes) {
                    CreateGroup();
                    return;
                }
                break;
            default:
                HostMessage::Warning(logsrc::NotificationServiceButton, nullptr, title,
                                     tr("An unknown error occured while trying to open group\nDetails:\n") +
                                         QString::fromStdWString(e->message()));
                openPage = false;
                break;
            }
        }
    }
    if (openPage) {
        // The id is the service's text: one path segment, whatever it holds.
        const QString address = DialogHooks::GetFernwaveManager().GetFernwaveUrl() +
                                QStringLiteral("Groups/Profile/") +
                                QString::fromLatin1(QUrl::toPercentEncoding(m_group->GetFernwaveGroupId()));
        if (!DialogHooks::OpenUrl(QUrl(address))) {
            HostMessage::Warning(logsrc::NotificationServiceButton, this, title,
                                 tr("Unable to open:\n%1").arg(address));
        }
    }
    setText(tr("View Group"));
}

} // namespace kvo
