#pragma once
// The "Users (n)" button of a group row: opens the group's member administration. In the groups
// table only (elsewhere a click does nothing): a group with unsaved table changes is saved first
// (asking when it is already stored), and after the member dialog was accepted the groups are
// listed again when members changed. GUI thread only.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QPointer>
#include <QPushButton>

namespace kvo {

class YMR_SERVICE_EXPORT ManagePushButton : public QPushButton
{
    Q_OBJECT
public:
    // parent: the table the button belongs to (the cell reparents the button; this stays).
    ManagePushButton(QWidget* parent, const AccountGroupInfo& group);
    ~ManagePushButton() override;

    const AccountGroupInfo& GetGroup() const { return m_group; }

public slots:
    void OpenDialog();

private:
    AccountGroupInfo m_group;
    QPointer<QWidget> m_parent;
};

} // namespace kvo
