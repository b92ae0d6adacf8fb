#pragma once
// The groups of one account in the groups administration: name, editable description, a
// "Users (n)" button that opens the group's member administration, and a button for the group's
// notification group. Adding asks for name and description (AddGroupDialog); a name that a row
// already has (letter case aside) is refused. Deleting a group with members asks first; deleting
// every row at once is refused (an account keeps a group).
//
// Change records follow TableInfoRecordsManager's rules; a deleted row that was added since the
// last listing is dropped. Rows of listed groups point into the dialog's list; groups added here
// belong to this widget until the next ClearRecords. GUI thread only.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Widgets/ServiceTableWidget.h"

#include <QList>

#include <list>
#include <memory>

class Ui_GroupTableWidget;

namespace kvo {

class YMR_SERVICE_EXPORT GroupTableWidget : public ServiceTableWidget
{
    Q_OBJECT
public:
    enum Column
    {
        GroupIdColumn,
        NameColumn,
        DescriptionColumn,
        UsersColumn,
        CreationDateColumn,
        ModificationDateColumn,
        ModificationUserColumn,
        NotificationColumn,
        ColumnCount
    };

    explicit GroupTableWidget(QWidget* parent);
    ~GroupTableWidget() override;

    void SelectFirstRow() override;
    void SetUpTable() override;
    void AddNewRecord() override;
    // Warns "You cannot delete the last Account Group record." and refuses.
    bool CanDeleteAllRows() override;

    void ClearRecords() override;
    void AddRecord(ResourceInfo* item, TableInfoRecord::RecordState state) override;
    void DeleteRecord(const RecordEntry& entry) override;
    // Takes the row's description into the group; a changed one marks the record Modified.
    void ModifyRecord(const RecordEntry& entry) override;
    QList<RecordEntry> GetRecords(const QList<int>& rows) override;

    // Asks "You must save before proceeding." when ask is set (anything but Yes gives false), then
    // emits SaveGroup(group), whose receiver saves and may give the group its stored id.
    bool RequestSaveGroup(bool ask, AccountGroupInfo& group);
    // Selects the first row with the id; nothing for ids below 1.
    void SelectGroupRow(int groupId);
    // The first row's entry with the id; false when there is none.
    bool FindRecord(RecordEntry& entry, int groupId);
    // Remembers the selected group, lists again when refresh is set (RefreshTable), and selects
    // that group's row.
    void RefreshAndReselect(bool refresh);

    QTableWidget* GetGroupTable() const;

signals:
    void CanApplyChanged();
    void Refresh();
    void Apply();
    void Save();
    void RefreshTable();
    void SaveGroup(AccountGroupInfo& group);

public slots:
    void OnRefresh() override;

protected slots:
    void OnSelectionChanged() override;
    void OnItemChanged(QTableWidgetItem* item);

private:
    void connectItemChanged(bool on);
    int rowOfGroup(int groupId) const;

    std::shared_ptr<Ui_GroupTableWidget> m_ui;
    // Groups added since the last listing; owned here.
    std::list<AccountGroupInfo> m_addedGroups;
};

} // namespace kvo
