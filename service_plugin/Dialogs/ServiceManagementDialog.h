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
#include "service_plugin/Widgets/ServiceTableWidget.h"

#include <QPointer>

class QComboBox;

namespace kvo {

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
    // entry's data its AccessInfo), selects the account the dialog was opened for, else the first
    // (none when empty), handles that selection once, then follows the selector's changes.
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
    // The access the dialog was opened with.
    const AccessInfo& GetInitialAccess() const { return m_initialAccess; }
    // The selector entry's access; the opening group is kept when the entry is its account.
    AccessInfo SelectorAccess(const QComboBox* selector, int index) const;
    // Raises 0x608 when nobody is signed in or the session has expired.
    static void CheckSession();
    // What the table widget's table lacks for every column to show whole.
    int TableWidthLacking() override;

private:
    QPointer<ServiceTableWidget> m_tableWidget;
    AccessInfo m_access;
    AccessInfo m_initialAccess;
};

} // namespace kvo
