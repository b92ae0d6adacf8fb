#pragma once
// The rows of the online models dialog's history table: one change of an online model or
// proposal per row, as "Updated Date" (a QDateTime), "Author" and "Description". The update
// details dialog reads the same rows. The owner replaces the entries as a whole. GUI thread only.

#include "service_plugin/Common/ModelHistoryInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QAbstractTableModel>
#include <QList>

namespace kvo {

class YMR_SERVICE_EXPORT ModelHistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // parent: the online models dialog; a sort disables its "btnDetails" button.
    explicit ModelHistoryModel(QObject* parent = nullptr);
    ~ModelHistoryModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Dates in time order; authors and descriptions in case-sensitive text order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Replaces every entry inside a model reset.
    void SetEntries(const QList<ModelHistoryInfo>& entries);
    const QList<ModelHistoryInfo>& GetEntries() const { return m_entries; }

private:
    QList<ModelHistoryInfo> m_entries;
};

} // namespace kvo
