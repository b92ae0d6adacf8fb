/*
 * Keeps a list of accounts as a flat, editable table and checks single rows for problems. Cell
 * reads and edits both go through one mapping from column to account field, so the two cannot
 * drift apart. Changes to the list are wrapped in the model's begin and end calls, or followed by
 * dataChanged, which attached views rely on to stay in step. CheckRow is separate from editing:
 * setData accepts any text, and the caller asks for the problem bits when it wants them.
 */
#include "service_plugin/Core/AccountModel.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ServiceHooks.h"

#include <QRegularExpression>
#include <QUrl>

namespace kvo {

namespace {

// Indexed by Column, so the order must follow the enum. The entries are only marked for
// translation here; headerData translates them on each call, with the class name as the context.
const char* const kTitles[AccountModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("kvo::AccountModel", "Account Name"),
    QT_TRANSLATE_NOOP("kvo::AccountModel", "Account ID"),
    QT_TRANSLATE_NOOP("kvo::AccountModel", "Service Host"),
    QT_TRANSLATE_NOOP("kvo::AccountModel", "Account Description"),
};

// Not 32 hexadecimal digits, so CheckRow reports InvalidAccountId for a new row until its id is
// replaced.
const QString kNewAccountId = QStringLiteral("NewAccountID");

// The default branch stands for the description column; data and setData refuse columns from
// ColumnCount up before calling.
QString field(const AccountInfo& account, int column)
{
    switch (column) {
    case AccountModel::AccountNameColumn:
        return account.GetAccountName();
    case AccountModel::AccountIdColumn:
        return account.GetAccountId();
    case AccountModel::ServiceHostColumn:
        return account.GetServiceHost();
    default:
        return account.GetAccountDescription();
    }
}

void setField(AccountInfo& account, int column, const QString& value)
{
    switch (column) {
    case AccountModel::AccountNameColumn:
        account.SetAccountName(value);
        break;
    case AccountModel::AccountIdColumn:
        account.SetAccountId(value);
        break;
    case AccountModel::ServiceHostColumn:
        account.SetServiceHost(value);
        break;
    default:
        account.SetAccountDescription(value);
        break;
    }
}

// A service host is a host name with an optional port, as the service URL puts it after "https://".
bool isServiceHost(const QString& host)
{
    // The prefix lets QUrl do the parsing, and the tests below then refuse whatever is more than
    // host and port. "host:8443" passes; "host/" fails because its path is "/", "user@host"
    // because of the user part, and "host:99999" because the port is out of range.
    const QUrl url(QStringLiteral("https://") + host, QUrl::StrictMode);
    return !host.isEmpty() && url.isValid() && !url.host().isEmpty() && url.path().isEmpty() &&
           url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

} // namespace

AccountModel::AccountModel(QObject* parent)
    : QAbstractTableModel(parent), m_status(tr("(Test Connection to update)"))
{
}

AccountModel::~AccountModel() = default;

int AccountModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children, hence 0.
    return parent.isValid() ? 0 : m_accounts.size();
}

int AccountModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AccountModel::data(const QModelIndex& index, int role) const
{
    // A valid index has no negative row or column, so only the upper bounds need a test. They
    // catch an index kept from before rows were removed.
    if (!index.isValid() || index.row() >= m_accounts.size() || index.column() >= ColumnCount ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return QVariant();
    }
    return field(m_accounts[index.row()], index.column());
}

bool AccountModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_accounts.size() ||
        index.column() >= ColumnCount) {
        return false;
    }
    AccountInfo& account = m_accounts[index.row()];
    const QString text = value.toString().trimmed();
    // Compared before setField overwrites the old value. The comparison uses the trimmed text, so
    // adding only outer spaces to a trimmed value counts as no change.
    const bool changed = field(account, index.column()) != text;
    setField(account, index.column(), text);
    emit dataChanged(index, index);
    // Both signals are sent even when the text is the same; the flag lets receivers tell a real
    // edit from a confirmed but unchanged cell.
    emit EditDataChanged(index, changed);
    return true;
}

QVariant AccountModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount) {
        return tr(kTitles[section]);
    }
    // Row headers come from the base class, which numbers them from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags AccountModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

void AccountModel::SetAccounts(const QList<AccountInfo>& accounts)
{
    // A reset invalidates all indexes views hold, which is needed since the new list may have
    // nothing in common with the old one.
    beginResetModel();
    m_accounts = accounts;
    endResetModel();
}

int AccountModel::AddRow()
{
    // Compares ids exactly and ignores the host, so a placeholder is unique in the whole table.
    auto taken = [this](const QString& id) {
        for (const AccountInfo& account : m_accounts) {
            if (account.GetAccountId() == id) {
                return true;
            }
        }
        return false;
    };
    QString id = kNewAccountId;
    // With "NewAccountID" and "NewAccountID2" present, n stops at 3. A gap is filled first: if
    // only "NewAccountID" and "NewAccountID3" exist, the new id ends in 2.
    for (int n = 2; taken(id); ++n) {
        id = kNewAccountId + QString::number(n);
    }
    AccountInfo account;
    account.SetAccountId(id);
    account.SetServiceHost(ServiceHooks::GetCurrentAccess().GetServiceHost());
    const int row = m_accounts.size();
    // The size before the append is the new row's index; views must be told of it before the list
    // grows.
    beginInsertRows(QModelIndex(), row, row);
    m_accounts.append(account);
    endInsertRows();
    return row;
}

void AccountModel::RemoveRow(int row)
{
    if (row < 0 || row >= m_accounts.size()) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_accounts.removeAt(row);
    endRemoveRows();
}

// Replaces the whole account without trimming and sends dataChanged for the full row, but not
// EditDataChanged, which is kept for edits through setData.
void AccountModel::SetAccount(int row, const AccountInfo& account)
{
    if (row < 0 || row >= m_accounts.size()) {
        return;
    }
    m_accounts[row] = account;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int AccountModel::CheckRow(int row) const
{
    if (row < 0 || row >= m_accounts.size()) {
        return 0;
    }
    const AccountInfo& account = m_accounts[row];
    int problems = 0;
    for (int other = 0; other < m_accounts.size(); ++other) {
        if (other != row &&
            m_accounts[other].GetAccountId().compare(account.GetAccountId(), Qt::CaseInsensitive) == 0 &&
            m_accounts[other].GetServiceHost().compare(account.GetServiceHost(), Qt::CaseInsensitive) == 0) {
            // One match is enough to set the bit. The test is symmetric, so the other row gets the
            // same bit when it is checked.
            problems |= DuplicateAccount;
            break;
        }
    }
    // Anchored with \A and \z because $ would also accept a line break after the last digit, and
    // ids set through SetAccounts or SetAccount are not trimmed.
    static const QRegularExpression id(QStringLiteral("\\A[0-9a-fA-F]{32}\\z"));
    if (!id.match(account.GetAccountId()).hasMatch()) {
        problems |= InvalidAccountId;
    }
    if (!isServiceHost(account.GetServiceHost())) {
        problems |= InvalidServiceHost;
    }
    // The bits add up: a repeated id of the wrong form on the same valid host gives 1 + 2 = 3.
    return problems;
}

} // namespace kvo
