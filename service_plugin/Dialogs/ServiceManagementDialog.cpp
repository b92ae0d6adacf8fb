/*
 * Keeps the chosen account, the table widget and the listing in step. The selector is filled from
 * the accounts the access manager returns, and each selection then runs one path: offer to save,
 * replace the current access, hand it to the table widget, list the items. The initial access is
 * kept apart from the current one, because it decides which entry is preselected and which entry
 * gets its group back. When fetching the accounts fails, no entries are added, and an empty
 * selector takes the path for index -1.
 */
#include "service_plugin/Dialogs/ServiceManagementDialog.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/ServiceTableWidget.h"
#include "service_plugin/Widgets/TableWidgetResizeScale.h"

#include "YMR_Core/Log.h"
#include "YMR_Framework/WaitCursor.h"

#include <QComboBox>

namespace kvo {

ServiceManagementDialog::ServiceManagementDialog(QWidget* parent, const AccessInfo& access)
    : CommonBehaviourDialog(parent), m_access(access), m_initialAccess(access)
{
    Qt::WindowFlags flags = windowFlags();
    flags &= ~Qt::WindowContextHelpButtonHint;
    flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
}

ServiceManagementDialog::~ServiceManagementDialog() = default;

void ServiceManagementDialog::SetUpServiceSelector(QComboBox* selector)
{
    if (!selector) {
        return;
    }
    QList<AccessInfo> accounts;
    if (AccessManager* manager = DialogHooks::GetAccessManager()) {
        try {
            accounts = manager->GetAccessInfoList(true);
        } catch (const ServiceException& e) {
            // An empty selector reads as "not an administrator"; the reason goes to the log.
            KVO_LOG_WARN(logsrc::ServiceManagementDialog, e.message());
        } catch (const std::exception& e) {
            KVO_LOG_WARN(logsrc::ServiceManagementDialog, std::string(e.what()));
        }
    }
    for (const AccessInfo& account : accounts) {
        selector->addItem(account.GetAccountName(), QVariant::fromValue(account));
    }
    // Sorting moves the entries, so it has to come before the search, whose result is a position
    // in the sorted list.
    selector->model()->sort(0, Qt::AscendingOrder);
    int index = selector->count() > 0 ? 0 : -1;
    for (int i = 0; i < selector->count(); ++i) {
        const AccessInfo entry = selector->itemData(i).value<AccessInfo>();
        // The host is compared as well as the account id, so equal ids on different hosts stay
        // distinct. An empty initial id matches nothing and leaves the first entry chosen.
        if (!m_initialAccess.GetAccountId().isEmpty() &&
            entry.GetAccountId() == m_initialAccess.GetAccountId() &&
            entry.GetServiceHost() == m_initialAccess.GetServiceHost()) {
            index = i;
            break;
        }
    }
    selector->setCurrentIndex(index);
    // Called by hand before the signal is connected, so the first selection is handled exactly
    // once, even when setCurrentIndex changes nothing.
    OnSelectedServiceChanged(selector->currentIndex());
    connect(selector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ServiceManagementDialog::OnSelectedServiceChanged);
}

void ServiceManagementDialog::OnSelectedServiceChanged(int index)
{
    // Runs while m_access and the table widget still hold the previous account, since the unsaved
    // edits belong to it.
    OfferToSave();
    {
        WaitCursor wait;
        if (index < 0) {
            if (m_tableWidget) {
                m_tableWidget->hide();
            }
            GetErrorMessageWidget()->show();
            m_access = AccessInfo();
        } else {
            m_access = GetServiceAccessInfo(index);
        }
        if (m_tableWidget) {
            m_tableWidget->SetAccessInfo(m_access);
        }
    }
    ListItems();
}

AccessInfo ServiceManagementDialog::SelectorAccess(const QComboBox* selector, int index) const
{
    AccessInfo access = selector ? selector->itemData(index).value<AccessInfo>() : AccessInfo();
    // If the dialog was opened for group 7 of an account, that account's entry comes back with
    // group 7, while an entry for another account keeps the group stored in its own data.
    if (access.GetAccountId() == m_initialAccess.GetAccountId() &&
        access.GetServiceHost() == m_initialAccess.GetServiceHost()) {
        access.SetGroupId(m_initialAccess.GetGroupId());
        access.SetGroupName(m_initialAccess.GetGroupName());
    }
    return access;
}

void ServiceManagementDialog::CheckSession()
{
    const LoginSession* session = LoginSession::Current();
    if (!session || !session->IsLoginValid()) {
        ServiceException::Throw(logsrc::ServiceManagementDialog, SEC_SESSION_EXPIRED,
                                tr("Your session has expired or you do not have permissions. Login again or "
                                   "contact your administrator."));
    }
}

void ServiceManagementDialog::DisplayError(const ServiceException& e)
{
    if (m_tableWidget) {
        m_tableWidget->hide();
    }
    CommonBehaviourDialog::DisplayError(e);
}

bool ServiceManagementDialog::IsModified()
{
    return m_tableWidget && m_tableWidget->IsModified();
}

int ServiceManagementDialog::TableWidthLacking()
{
    QTableWidget* table = m_tableWidget ? m_tableWidget->GetTable() : nullptr;
    // A hidden table reports 0, so the dialog is not widened for columns nobody sees.
    return table && m_tableWidget->isVisible() ? m_tableWidget->GetColumnScale().PrepareWiderTable(*table)
                                               : 0;
}

} // namespace kvo
