/*
 * Puts accept, remove and view buttons for one group into a single widget. Accepting or removing
 * only records the new status and emits a signal carrying the group id; carrying the change out is
 * left to whoever is connected. SetStatus goes the other way and fits the buttons to a status
 * given from outside, without emitting anything. Viewing opens the stored invitation and leaves
 * the status alone.
 */
#include "service_plugin/Dialogs/GroupActionItem.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Dialogs/InvitationDialog.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kvo {

namespace {

QPushButton* actionButton(QWidget* parent, const char* icon)
{
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setFlat(false);
    // A small minimum with an expanding policy lets the buttons share whatever room the row gives
    // them.
    button->setMinimumSize(16, 16);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Keeps a click from moving the keyboard focus away from the surrounding view.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// The buttons are created in the initialiser list, already as children of this widget; the body
// then names them, lays them out and connects them. All three start visible until SetStatus
// chooses among them.
GroupActionItem::GroupActionItem(QWidget* parent, int groupId, const QString& invitation)
    : QWidget(parent), m_status(kstr_STATUS_PENDING), m_invitation(invitation), m_groupId(groupId),
      m_accept(actionButton(this, ":/Icons/accept_16.png")),
      m_remove(actionButton(this, ":/Icons/decline_16.png")),
      m_view(actionButton(this, ":/Icons/view_invite_16.png"))
{
    m_accept->setObjectName(QStringLiteral("acceptButton"));
    m_remove->setObjectName(QStringLiteral("removeButton"));
    m_view->setObjectName(QStringLiteral("viewButton"));
    m_accept->setToolTip(tr("Accept"));
    m_remove->setToolTip(tr("Remove"));
    m_view->setToolTip(tr("View invitation"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_accept);
    layout->addWidget(m_remove);
    layout->addWidget(m_view);
    connect(m_accept, &QPushButton::clicked, this, &GroupActionItem::OnAcceptClicked);
    connect(m_remove, &QPushButton::clicked, this, &GroupActionItem::OnRemoveClicked);
    connect(m_view, &QPushButton::clicked, this, &GroupActionItem::OnViewClicked);
}

GroupActionItem::~GroupActionItem() = default;

// A pending group can be accepted, rejected or viewed; an accepted one loses the accept button,
// and its remove button is relabelled. Any other status, the removed one included, hides all
// three.
void GroupActionItem::SetStatus(const QString& status)
{
    if (status == kstr_STATUS_PENDING) {
        m_accept->show();
        m_remove->show();
        m_remove->setToolTip(tr("Reject"));
        m_view->show();
    } else if (status == kstr_STATUS_ACCEPTED) {
        m_accept->hide();
        m_remove->show();
        m_remove->setToolTip(tr("Remove"));
        m_view->show();
    } else {
        m_accept->hide();
        m_remove->hide();
        m_view->hide();
    }
    m_status = status;
}

void GroupActionItem::OnAcceptClicked()
{
    // Changes the recorded status only; the accept button stays visible until SetStatus is called.
    m_status = kstr_STATUS_ACCEPTED;
    emit GroupStatusChange(m_groupId, m_status);
}

void GroupActionItem::OnRemoveClicked()
{
    const int answer = HostMessage::Question(
        logsrc::GroupActionItem, this, tr("Reject Invitation"),
        tr("Rejecting this invitation will remove your membership from this group, continue?"),
        QMessageBox::No, QMessageBox::Warning);
    // Declining leaves the status untouched and emits nothing, so the row stays as it was.
    if (answer == QMessageBox::No) {
        return;
    }
    // Set before the signal, which passes this member on as its argument.
    m_status = kstr_STATUS_REMOVED;
    emit RemoveRow(m_groupId, m_status);
}

void GroupActionItem::OnViewClicked()
{
    InvitationDialog dialog(this);
    try {
        // Loaded before exec(), so a failure ends here with the message and the dialog never
        // appears.
        dialog.setInvitation(m_invitation);
    } catch (const ServiceException& e) {
        // An invitation that cannot be read is reported rather than shown as an empty page.
        HostMessage::Show(logsrc::GroupActionItem, {QMessageBox::Warning, this, tr("View invitation"),
                                                    QString::fromStdWString(e.message())});
        return;
    }
    dialog.exec();
}

} // namespace kvo
