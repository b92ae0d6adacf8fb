#pragma once
// The account administration dialogs' frame (groups, group members, account users): an account
// selector and one table widget of the ServiceTableWidget family on top of CommonBehaviourDialog.
//
// A subclass builds itself in this order: this base with the initial access; its form; its table
// widget, handed over with SetTableWidget; the table widget and the error line inserted into its
// layout (the error line above the table); SetUpServiceSelector, which lists once; its tab order;
// ConnectOkButton. Switching the account offers to save unsaved changes, then lists again.
// GUI thread only.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Dialogs/CommonBehaviourDialog.h"
#include "service_plugin/ServicePluginExport.h"

#include <QPointer>

class QComboBox;

namespace kvo {

class ServiceTableWidget;

class YMR_SERVICE_EXPORT ServiceManagementDialog : public CommonBehaviourDialog
{
    Q_OBJECT
public:
    ServiceManagementDialog(QWidget* parent, const AccessInfo& access);
    ~ServiceManagementDialog() override;

    // The access of the selector's entry.
    virtual AccessInfo GetServiceAccessInfo(int index) = 0;
    virtual void SetTabOrder() = 0;
    // Fills the selector with the accounts the signed-in user administers (sorted by name, each
    // entry's data its AccessInfo), selects the first (none when empty), handles that selection
    // once, then follows the selector's changes.
    virtual void SetUpServiceSelector(QComboBox* selector);
    // Hides the table widget, then shows the failure in the error line.
    void DisplayError(const ServiceException& e) override;
    // The table widget's records hold changes.
    bool IsModified() override;

    const AccessInfo& GetAccess() const { return m_access; }
    ServiceTableWidget* GetTableWidget() const { return m_tableWidget; }

protected slots:
    virtual void OnSelectedServiceChanged(int index);

protected:
    void SetTableWidget(ServiceTableWidget* table) { m_tableWidget = table; }
    void SetAccess(const AccessInfo& access) { m_access = access; }

private:
    QPointer<ServiceTableWidget> m_tableWidget;
    AccessInfo m_access;
};

} // namespace kvo
