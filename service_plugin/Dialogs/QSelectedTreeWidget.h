#pragma once
// The name cell of a group detail row: the group's name with its description folded beneath. It
// paints itself highlighted while its group's row is the table's current row, and asks the dialog
// to make the row taller while it is unfolded. GUI thread only.

#include "service_plugin/ServicePluginExport.h"
#include <QTreeWidget>

namespace kvo {

class GroupDetailDialog;

class YMR_SERVICE_EXPORT QSelectedTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    // dialog is not owned and outlives the tree (the tree is an editor of its table).
    QSelectedTreeWidget(QWidget* parent, GroupDetailDialog* dialog, int groupId);
    ~QSelectedTreeWidget() override;

    int GetGroupId() const { return m_groupId; }
    bool IsSelected() const { return m_selected; }
    // The row height to use while the tree is unfolded.
    void SetExpandedHeight(int height) { m_expandedHeight = height; }
    int GetExpandedHeight() const { return m_expandedHeight; }

public slots:
    void OnCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void OnExpandAll();
    void OnCollapseAll();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_groupId;
    bool m_selected = false;
    GroupDetailDialog* m_dialog;
    int m_expandedHeight = 0;
};

} // namespace kvo
