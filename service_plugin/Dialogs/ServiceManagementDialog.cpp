#include "service_plugin/Dialogs/ServiceManagementDialog.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/ServiceTableWidget.h"

#include "YMR_Core/Log.h"
#include "YMR_Framework/WaitCursor.h"

#include <QComboBox>

namespace kvo {

ServiceManagementDialog::ServiceManagementDialog(QWidget* parent, const AccessInfo& access)
    : CommonBehaviourDialog(parent), m_access(access)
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
    selector->model()->sort(0, Qt::AscendingOrder);
    selector->setCurrentIndex(selector->count() > 0 ? 0 : -1);
    OnSelectedServiceChanged(selector->currentIndex());
    connect(selector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ServiceManagementDialog::OnSelectedServiceChanged);
}

void ServiceManagementDialog::OnSelectedServiceChanged(int index)
{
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

} // namespace kvo
