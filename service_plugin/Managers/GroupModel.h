#pragma once
// A flat table of account groups for the group combo boxes and tables: nine columns (id, name as
// "<group>@<account>", description, user count, disk usage, notification group id, creation and
// modification date, modifying user). The description is the only editable cell. Names come from
// the service: views show them as plain text. GUI thread only.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QAbstractItemModel>
#include <QList>

namespace kvo {

class YMR_SERVICE_EXPORT GroupModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column
    {
        GroupIdColumn,
        GroupNameColumn,
        GroupDescriptionColumn,
        UserCountColumn,
        GroupDiskUsageColumn,
        FernwaveIdColumn,
        CreationDateColumn,
        ModificationDateColumn,
        ModificationUserColumn,
        ColumnCount
    };

    explicit GroupModel(QObject* parent = nullptr);
    ~GroupModel() override;

    // Replaces the rows: all removed in one notification, then all inserted in one.
    void SetGroups(const QList<AccountGroupInfo>& groups);
    const QList<AccountGroupInfo>& GetGroups() const { return m_groups; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display and edit roles of existing cells; an invalid variant otherwise.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only the edit role on the description: the text trimmed, dataChanged emitted.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isCell(const QModelIndex& index) const;

    QList<AccountGroupInfo> m_groups;
};

} // namespace kvo
