#pragma once
// The action cell of a group detail row: accept, remove (or reject) and view-invitation buttons
// for the group's membership status. Accepting and removing only emit signals; the group detail
// model changes the row and records the change, and reports the new status back through the
// delegate. GUI thread only.

#include "service_plugin/ServicePluginExport.h"
#include <QString>
#include <QWidget>

class QPushButton;

namespace kvo {

class YMR_SERVICE_EXPORT GroupActionItem : public QWidget
{
    Q_OBJECT
public:
    // invitation: the group's invitation record as JSON.
    GroupActionItem(QWidget* parent, int groupId, const QString& invitation);
    ~GroupActionItem() override;

    // "Pending": all three buttons, remove reading "Reject"; "Accepted": remove and view; any
    // other status: none.
    void SetStatus(const QString& status);
    const QString& GetStatus() const { return m_status; }

signals:
    void RemoveRow(int m_groupId, const QString& groupStatus);
    void GroupStatusChange(int m_groupId, const QString& groupStatus);

private slots:
    void OnAcceptClicked();
    // Asks first; No keeps the membership.
    void OnRemoveClicked();
    void OnViewClicked();

private:
    QString m_status;
    QString m_invitation;
    int m_groupId;
    QPushButton* m_accept;
    QPushButton* m_remove;
    QPushButton* m_view;
};

} // namespace kvo
