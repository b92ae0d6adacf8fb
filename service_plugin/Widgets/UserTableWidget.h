#pragma once
// The users of one account in "Account Admins": e-mail and an administrator check box per row.
// Adding takes e-mail addresses (AddUserDialog); an address that the e-mail column already shows
// (letter case aside) is skipped and named in one warning. New users are not administrators until
// the box is ticked. The signed-in user's own row can be neither selected (so not removed) nor
// ticked; the service refuses such changes anyway.
//
// Change records follow TableInfoRecordsManager's rules; a removed row that was added since the
// last listing is dropped. Rows of listed users point into the dialog's list; users added here
// belong to this widget until the next ClearRecords. GUI thread only.

#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Widgets/ServiceTableWidget.h"

#include <QList>

#include <list>
#include <memory>

class Ui_UserTableWidget;

namespace kvo {

class YMR_SERVICE_EXPORT UserTableWidget : public ServiceTableWidget
{
    Q_OBJECT
public:
    enum Column
    {
        UserIdColumn,
        EmailColumn,
        AdminColumn,
        CreationDateColumn,
        ModificationDateColumn,
        ModificationUserColumn,
        ColumnCount
    };

    explicit UserTableWidget(QWidget* parent);
    ~UserTableWidget() override;

    void SelectFirstRow() override;
    void SetUpTable() override;
    void AddNewRecord() override;

    void ClearRecords() override;
    void AddRecord(ResourceInfo* item, TableInfoRecord::RecordState state) override;
    void DeleteRecord(const RecordEntry& entry) override;
    QList<RecordEntry> GetRecords(const QList<int>& rows) override;

    QTableWidget* GetUserTable() const;

signals:
    void CanApplyChanged();
    void Refresh();
    void Apply();

public slots:
    void OnRefresh() override;

protected slots:
    void OnSelectionChanged() override;
    // Toggles the administrator flag of the user's row and record.
    void OnAdminFlagChanged(int userId);

private:
    std::shared_ptr<Ui_UserTableWidget> m_ui;
    // Users added since the last listing; owned here.
    std::list<AccountUserInfo> m_addedUsers;
};

} // namespace kvo
