/*
 * Serves a flat, read-only table of three columns straight from m_entries, where the row number is
 * the position in the list. Both ways of changing the content, SetEntries and sort, run inside a
 * model reset, so attached views drop their selection and current row and read everything again.
 * Sorting reorders the stored list itself, so GetEntries returns the entries in the order shown.
 */
#include "service_plugin/Dialogs/ModelHistoryModel.h"

#include <QAbstractButton>

#include <algorithm>

namespace kvo {

ModelHistoryModel::ModelHistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

ModelHistoryModel::~ModelHistoryModel() = default;

QModelIndex ModelHistoryModel::index(int row, int column, const QModelIndex& parent) const
{
    // A valid parent has no children in a flat table. With 2 entries, row 1 with column 2 gives an
    // index, while row 2 or column 3 gives an invalid one.
    if (parent.isValid() || row < 0 || column < 0 || row >= m_entries.size() || column >= 3) {
        return QModelIndex();
    }
    return createIndex(row, column);
}

QModelIndex ModelHistoryModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int ModelHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_entries.size();
}

int ModelHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ModelHistoryModel::data(const QModelIndex& index, int role) const
{
    // The row check covers an index kept from before the list became shorter; at() must not be
    // called with a row past the end.
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() ||
        index.row() >= m_entries.size()) {
        return QVariant();
    }
    const ModelHistoryInfo& entry = m_entries.at(index.row());
    switch (index.column()) {
    case 0:
        return entry.GetModificationDate();
    case 1:
        return entry.GetAuthor();
    case 2:
        return entry.GetDescription();
    default:
        return QVariant();
    }
}

QVariant ModelHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (section) {
    case 0:
        return tr("Updated Date");
    case 1:
        return tr("Author");
    case 2:
        return tr("Description");
    default:
        return QVariant();
    }
}

Qt::ItemFlags ModelHistoryModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void ModelHistoryModel::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    const bool ascending = order == Qt::AscendingOrder;
    // Descending order swaps the arguments instead of negating the result. Two equal texts then
    // compare false in both directions, which std::stable_sort requires of its comparison.
    auto byText = [ascending](const QString& a, const QString& b) {
        return ascending ? QString::compare(a, b, Qt::CaseSensitive) < 0
                         : QString::compare(b, a, Qt::CaseSensitive) < 0;
    };
    switch (column) {
    case 0:
        // A stable sort keeps the earlier order among equal keys: sorting by date and then by
        // author leaves each author's changes in date order.
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [ascending](const ModelHistoryInfo& a, const ModelHistoryInfo& b) {
                             return ascending ? a.GetModificationDate() < b.GetModificationDate()
                                              : b.GetModificationDate() < a.GetModificationDate();
                         });
        break;
    case 1:
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [&](const ModelHistoryInfo& a, const ModelHistoryInfo& b) {
                             return byText(a.GetAuthor(), b.GetAuthor());
                         });
        break;
    case 2:
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [&](const ModelHistoryInfo& a, const ModelHistoryInfo& b) {
                             return byText(a.GetDescription(), b.GetDescription());
                         });
        break;
    default:
        break;
    }
    endResetModel();
    // No history row is current after the reset, so the owner's details have nothing to show.
    if (QObject* owner = QObject::parent()) {
        if (auto* details = owner->findChild<QAbstractButton*>(QStringLiteral("btnDetails"))) {
            details->setEnabled(false);
        }
    }
}

void ModelHistoryModel::SetEntries(const QList<ModelHistoryInfo>& entries)
{
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

} // namespace kvo
