/*
 * Implements the list, edit and save cycle on top of three virtual hooks: SaveItems, ListItems and
 * IsModified. The slots only decide the order in which the hooks run; the base versions do nothing
 * and report success, so a dialog without editable items works unchanged. Two static helpers at
 * the end write a chosen group into the cached user preference through one shared routine.
 */
#include "service_plugin/Dialogs/CommonBehaviourDialog.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogFit.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QPushButton>

namespace kvo {

CommonBehaviourDialog::CommonBehaviourDialog(QWidget* parent)
    : QDialog(parent), m_errorMessage(new ErrorMessageWidget(this))
{
    m_errorMessage->hide();
    Qt::WindowFlags flags = windowFlags();
    flags &= ~Qt::WindowContextHelpButtonHint;
    flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
}

CommonBehaviourDialog::~CommonBehaviourDialog() = default;

int CommonBehaviourDialog::SaveItems()
{
    return 1;
}

void CommonBehaviourDialog::ListItems() {}

bool CommonBehaviourDialog::IsModified()
{
    return false;
}

void CommonBehaviourDialog::DisplayError(const ServiceException& e)
{
    // Nothing in this class hides the line again, so a subclass whose later listing succeeds has
    // to do it.
    m_errorMessage->setVisible(true);
    if (e.GetErrorCode() == SEC_NO_PERMISSION) {
        m_errorMessage->SetText(
            tr("Unable to administer the account. You are not an administrator of the account."));
    } else {
        m_errorMessage->SetText(
            tr("Unable to administer the account.\n\n%1").arg(QString::fromStdWString(e.message())));
    }
}

void CommonBehaviourDialog::OfferToSave()
{
    if (!IsModified()) {
        return;
    }
    // Any answer but Yes drops through without saving, and the listing that follows in OnRefresh
    // then replaces the edits.
    if (HostMessage::Question(logsrc::CommonBehaviourDialog, this, windowTitle(),
                              tr("Save changes before refreshing?")) == QMessageBox::Yes) {
        SaveItems();
    }
}

void CommonBehaviourDialog::OnRefresh()
{
    OfferToSave();
    ListItems();
}

void CommonBehaviourDialog::OnOK()
{
    // Only bit 0 counts: 1 or 3 closes the dialog, 0 or 2 lists again and keeps it open.
    if (SaveItems() & 1) {
        accept();
    } else {
        ListItems();
    }
}

void CommonBehaviourDialog::OnSave()
{
    SaveItems();
    ListItems();
}

void CommonBehaviourDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Grows once only, so a size the user has chosen survives hiding and showing the dialog again.
    if (!m_shown) {
        m_shown = true;
        DialogFit::Grow(*this, TableWidthLacking());
    }
}

void CommonBehaviourDialog::closeEvent(QCloseEvent* event)
{
    reject();
    event->accept();
}

void CommonBehaviourDialog::ConnectOkButton(QDialogButtonBox* box)
{
    if (!box) {
        return;
    }
    QPushButton* ok = box->button(QDialogButtonBox::Ok);
    if (!ok) {
        return;
    }
    // Also cuts the box's own link from the button, through which a click becomes accepted(). Were
    // either route left in place, the dialog could close through accept() without SaveItems having
    // run.
    disconnect(ok, nullptr, nullptr, nullptr);
    disconnect(box, &QDialogButtonBox::accepted, nullptr, nullptr);
    connect(ok, &QPushButton::clicked, this, &CommonBehaviourDialog::OnOK);
}

namespace {

// The member pointer selects which of the two group fields is set; the rest of the preference is
// carried over. The setter works on a local copy, so the manager can still compare it with its
// cache.
void storeGroup(const AccessInfo& access, void (UserPreferenceInfo::*set)(const AccessInfo&))
{
    DialogHooks::RequestStartPageRefresh(DialogHooks::PreferredGroupChanged);
    UserPreferenceManager& manager = DialogHooks::GetUserPreferenceManager();
    UserPreferenceInfo preference = manager.GetUserPreference(false);
    (preference.*set)(access);
    // Marks the cache modified only when the copy differs from it.
    manager.SetUserPreference(preference);
}

} // namespace

void CommonBehaviourDialog::SetDefaultGroup(const AccessInfo& access)
{
    storeGroup(access, &UserPreferenceInfo::SetDefaultGroup);
}

void CommonBehaviourDialog::SetLastUsedGroup(const AccessInfo& access)
{
    storeGroup(access, &UserPreferenceInfo::SetLastUsedGroup);
}

} // namespace kvo
