#pragma once
// An editable table of service accounts (name, id, service host, description) with a check per
// row, for a view that lets a user list the accounts to use. Rows are edited in place; new rows
// get the current access's service host and a unique placeholder id. GUI thread.

#include "service_plugin/Common/AccountInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT AccountModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        AccountNameColumn,
        AccountIdColumn,
        ServiceHostColumn,
        AccountDescriptionColumn,
        ColumnCount
    };
    // Bits of CheckRow.
    enum Problem
    {
        DuplicateAccount = 1,   // another row has the same id and host (letter case aside)
        InvalidAccountId = 2,   // not 32 hexadecimal digits
        InvalidServiceHost = 4, // not a host name with an optional port
    };

    explicit AccountModel(QObject* parent = nullptr);
    ~AccountModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Edit role only: the text trimmed into the column's field.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QList<AccountInfo>& GetAccounts() const { return m_accounts; }
    void SetAccounts(const QList<AccountInfo>& accounts);
    // Appends a row ("NewAccountID", or "NewAccountID<n>" with the first free n from 2); its row.
    int AddRow();
    // Nothing for a row outside the list.
    void RemoveRow(int row);
    void SetAccount(int row, const AccountInfo& account);
    // The Problem bits of the row; 0 when it is fine or outside the list.
    int CheckRow(int row) const;

    const QString& GetStatusText() const { return m_status; }
    void SetStatusText(const QString& text) { m_status = text; }

signals:
    void EditDataChanged(const QModelIndex& topLeft, bool dataChanged);

private:
    QList<AccountInfo> m_accounts;
    QString m_status;
};

} // namespace kvo
