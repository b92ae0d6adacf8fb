#pragma once
// The rows of the group detail dialog: every group of every account that the signed-in user
// belongs to, pending invitations included, in eight columns (id, status, name with description,
// action, account, notification, models, users). Accepting an invitation or leaving a group
// changes the row and leaves a change record (Modified for a status change, Deleted for a
// removal) that the dialog's save sends; rows that never change have no record. The proxy sorts
// pending invitations first. GUI thread only.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Widgets/TableInfoRecordsManager.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMetaType>
#include <QSortFilterProxyModel>
#include <QString>

#include <list>

namespace kvo {

// (name, description) of column 2 and (status, invitation) of column 3; a type of its own so that
// a QVariant of it is told apart from any other pair of texts.
struct GroupDetailPair
{
    QString first;
    QString second;

    bool operator==(const GroupDetailPair& other) const
    {
        return first == other.first && second == other.second;
    }
};

class YMR_SERVICE_EXPORT GroupDetailModel : public QAbstractTableModel, public TableInfoRecordsManager
{
    Q_OBJECT
public:
    explicit GroupDetailModel(QObject* parent = nullptr);
    ~GroupDetailModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Edit role only: columns 1 and 5 take a status text, column 3 a GroupDetailPair (anything else
    // there is accepted and ignored).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces the rows and forgets every change.
    void SetGroups(const QList<AccountGroupInfo>& groups);
    void GetGroup(int row, AccountGroupInfo& group) const;
    // Null when row is not a row.
    AccountGroupInfo* GetGroupAt(int row);
    const QList<AccountGroupInfo>& GetGroups() const { return m_groups; }

    void RecordRemoval(int row, const QString& groupStatus);
    void RecordStatusChange(int row, const QString& groupStatus);

    void ClearRecords() override;
    void AddRecord(ResourceInfo* item, TableInfoRecord::RecordState state) override;
    void DeleteRecord(const RecordEntry& entry) override;
    void ModifyRecord(const RecordEntry& entry) override;
    QList<RecordEntry> GetRecords(const QList<int>& rows) override;

public slots:
    // The row of the group gets the status, is recorded as removed and leaves the model.
    void RemoveRow(int groupId, const QString& groupStatus);
    // The row of the group gets the status and is recorded as changed.
    void OnGroupStatusChange(int groupId, const QString& groupStatus);

private:
    int RowOfGroup(int groupId) const;
    void RecordChange(int row, const QString& groupStatus, TableInfoRecord::RecordState state);

    QList<AccountGroupInfo> m_groups;
    // One copy per changed group; a list keeps each copy where the records point at it.
    std::list<AccountGroupInfo> m_changedGroups;
};

class YMR_SERVICE_EXPORT GroupDetailSortFilterProxyModel : public QSortFilterProxyModel
{
public:
    explicit GroupDetailSortFilterProxyModel(QObject* parent = nullptr);

    // Pending rows before all others; equal statuses by name, without regard to case.
    bool LessThanByStatus(int leftRow, int rightRow, const QString& leftStatus,
                          const QString& rightStatus) const;
    static bool LessThanByName(const QVariant& left, const QVariant& right);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace kvo

Q_DECLARE_METATYPE(kvo::GroupDetailPair)
