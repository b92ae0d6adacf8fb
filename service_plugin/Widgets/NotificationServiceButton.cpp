/*
 * Drives one button whose action depends on whether the group already carries a Fernwave group id.
 * A click selects the group's row, then creates a notification group if the id is empty or checks
 * access and opens its page if not. Both paths turn exceptions into a captured failure first and
 * talk to the user afterwards, with the button's text showing the progress. The id stored by a
 * successful creation is what sends the next click down the opening path.
 */
#include "service_plugin/Widgets/NotificationServiceButton.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/PlainText.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/GroupTableWidget.h"

#include "YMR_Framework/KvoApplication.h"

#include <QUrl>

namespace kvo {

NotificationServiceButton::NotificationServiceButton(QWidget* parent, AccessInfo* access,
                                                     AccountGroupInfo* group)
    : QPushButton(parent), m_group(group), m_parent(parent), m_access(access)
{
    if (m_group) {
        // Qt reads "&" in a button's text as a shortcut marker, so the group name goes through
        // PlainText::Mnemonic before it is shown. Without a group the button keeps an empty text.
        setText(m_group->GetFernwaveGroupId().isEmpty()
                    ? tr("Join Group %1").arg(PlainText::Mnemonic(m_group->GetGroupName()))
                    : tr("View Group"));
    }
    connect(this, &QPushButton::clicked, this, &NotificationServiceButton::NotificationGroupAction);
}

NotificationServiceButton::~NotificationServiceButton() = default;

QUrl NotificationServiceButton::GroupPageUrl(const QString& notificationGroupId)
{
    // The path is appended without a separator, so the base has to end with a slash. An id "a/b"
    // becomes the segment "a%2Fb"; the encoded bytes are plain ASCII, so fromLatin1 loses nothing.
    // StrictMode makes a malformed address an invalid QUrl instead of letting Qt repair it.
    const QString base = DialogHooks::GetFernwaveManager().GetFernwaveUrl();
    // The id comes from the service: one encoded segment, so it cannot leave the page's path.
    return QUrl(base + QStringLiteral("Groups/Profile/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(notificationGroupId)),
                QUrl::StrictMode);
}

QWidget* NotificationServiceButton::mainWindow() const
{
    // Null when there is no application object; callers pass the result on as the parent of their
    // message boxes.
    const KvoApplication* app = KvoApplication::Instance();
    return app ? app->GetMainWindow() : nullptr;
}

void NotificationServiceButton::NotificationGroupAction()
{
    if (!m_group || !m_access) {
        return;
    }
    // The exact class is compared before the cast. In another parent the row selection is skipped,
    // but the action still runs.
    if (m_parent && m_parent->metaObject() == &GroupTableWidget::staticMetaObject) {
        static_cast<GroupTableWidget*>(m_parent.data())->SelectGroupRow(m_group->GetGroupId());
    }
    if (m_group->GetFernwaveGroupId().isEmpty()) {
        createGroup();
    } else {
        openGroup();
    }
}

void NotificationServiceButton::createGroup()
{
    setText(tr("Creating..."));
    QString id;
    // Declared outside the try block so that the message box opens after the handler has ended,
    // not while the exception is still being handled.
    std::shared_ptr<ServiceException> failure;
    try {
        id = FernwaveManager::CreateNotificationGroup(*m_access, *m_group);
        // An empty id marks a group that has no notification group yet, so it cannot stand for
        // success; throwing here sends it through the same failure path as an error of the call.
        if (id.isEmpty()) {
            ServiceException::Throw(logsrc::NotificationServiceButton, SEC_NOTIFICATION_GROUP_8,
                                    tr("The service made no notification group."));
        }
    } catch (...) {
        failure = ServiceException::Capture(logsrc::NotificationServiceButton, __LINE__);
    }
    if (failure) {
        HostMessage::Warning(logsrc::NotificationServiceButton, mainWindow(),
                             tr("Creating Fernwave Group Failed"),
                             tr("An error occured while trying to create the group\nDetails:\n") +
                                 QString::fromStdWString(failure->message()));
        // Replaces "Creating..." so that the button offers the creation again.
        setText(tr("Join Group %1").arg(PlainText::Mnemonic(m_group->GetGroupName())));
        return;
    }
    m_group->SetFernwaveGroupId(id);
    setText(tr("View Group"));
}

void NotificationServiceButton::openInvitation()
{
    // The address held by the group is tried first. Only when it is empty are the current user and
    // that user's membership in the group looked up to get one.
    QString url = m_group->GetFernwaveInvitationUrl();
    if (url.isEmpty()) {
        try {
            const AccessInfo& access = *m_access;
            const AccountUserInfo user = UserManager::GetCurrentAccountUser(access, false);
            url = GroupUserManager::GetGroupUser(access, m_group->GetGroupId(), user.GetUserId())
                      .GetFernwaveInvitationUrl();
        } catch (...) {
            // No invitation to be had: said below.
            ServiceException::Capture(logsrc::NotificationServiceButton, __LINE__);
        }
    }
    // A failed lookup leaves the address empty, so it ends in the same warning as an address that
    // could not be opened.
    if (url.isEmpty() || !DialogHooks::OpenUrl(QUrl(url))) {
        HostMessage::Warning(logsrc::NotificationServiceButton, this, tr("Open Fernwave Group Failed"),
                             tr("Unable to open group invitation."));
    }
}

void NotificationServiceButton::openGroup()
{
    setText(tr("Opening..."));
    const QString id = m_group->GetFernwaveGroupId();
    std::shared_ptr<ServiceException> failure;
    try {
        // The check reports a problem by throwing; a failure that stays null means it passed.
        FernwaveManager::CheckNotificationGroup(*m_access, id);
    } catch (...) {
        failure = ServiceException::Capture(logsrc::NotificationServiceButton, __LINE__);
    }
    // Starts true, so a passed check goes straight to the page; the cases below clear it where the
    // page should not be opened.
    bool openPage = true;
    if (failure && HostMessage::IsInteractive()) {
        const QString title = tr("Open Fernwave Group Failed");
        switch (failure->GetErrorCode()) {
        case SEC_NOTIFICATION_GROUP_0:
            // "No" is the preselected answer, so the page is tried without a confirmed connection
            // only after an explicit "Yes".
            openPage = HostMessage::Question(
                           logsrc::NotificationServiceButton, mainWindow(), title,
                           tr("Unable to connect to Fernwave.\nAttempt to open the group anyways?"),
                           QMessageBox::No, QMessageBox::Warning) == QMessageBox::Yes;
            break;
        case SEC_NOTIFICATION_GROUP_1:
            // The invitation takes the place of the page, and openInvitation shows its own warning
            // on failure.
            openInvitation();
            openPage = false;
            break;
        case SEC_NOTIFICATION_GROUP_3:
            if (HostMessage::Question(
                    logsrc::NotificationServiceButton, mainWindow(), title,
                    tr("Fernwave group was not found.\nWould you like to create a new group?"),
                    QMessageBox::Yes, QMessageBox::Warning) == QMessageBox::Yes) {
                // createGroup sets the text for its own outcome, so returning here keeps "View
                // Group" below from overwriting it, for example after a failed creation.
                createGroup();
                return;
            }
            break;
        default:
            HostMessage::Warning(logsrc::NotificationServiceButton, mainWindow(), title,
                                 tr("An unknown error occured while trying to open group\nDetails:\n") +
                                     QString::fromStdWString(failure->message()));
            openPage = false;
            break;
        }
    }
    if (openPage) {
        const QUrl url = GroupPageUrl(id);
        if (!DialogHooks::OpenUrl(url)) {
            HostMessage::Warning(logsrc::NotificationServiceButton, this, tr("Open Fernwave Group Failed"),
                                 tr("Unable to open:\n%1").arg(url.toString()));
        }
    }
    // Takes back "Opening..." on the paths that reach the end, whether or not a page was opened.
    setText(tr("View Group"));
}

} // namespace kvo
