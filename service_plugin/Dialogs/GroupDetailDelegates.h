#pragma once
// The delegates of the group detail table, one per column from 1 to 7. The dialog opens a
// persistent editor in each visible cell, so each delegate makes the widget that shows its cell
// (a status icon, the name tree, the action buttons, the account name, the notification button,
// the models button) and paints only the selection behind it. Editors of one-line cells keep the
// dialog's default row height at the top of a row that an unfolded name tree made taller. The
// delegates reach the dialog's model, proxy, access and row heights through the dialog, their Qt
// parent. GUI thread only.

#include "service_plugin/ServicePluginExport.h"
#include <QPixmap>
#include <QStyledItemDelegate>

namespace kvo {

class GroupDetailDialog;

// Base of the delegates: the dialog, the selection fill and the default-row-height geometry.
class YMR_SERVICE_EXPORT GroupDetailItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GroupDetailItemDelegate(GroupDetailDialog* dialog);

protected:
    // Fills the cell with the highlight when it is selected; the editor shows the content.
    void PaintSelection(QPainter* painter, const QStyleOptionViewItem& option) const;
    // The cell cut to the dialog's default row height.
    void PlaceInDefaultRow(QWidget* editor, const QStyleOptionViewItem& option) const;
    // The model row of a view index of the table.
    int ModelRow(const QModelIndex& index) const;

    GroupDetailDialog* m_dialog;
};

class YMR_SERVICE_EXPORT GroupStatusItemDelegate : public GroupDetailItemDelegate
{
    Q_OBJECT
public:
    explicit GroupStatusItemDelegate(GroupDetailDialog* dialog);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QPixmap m_pending;
    QPixmap m_active;
};

class YMR_SERVICE_EXPORT GroupNameItemDelegate : public GroupDetailItemDelegate
{
    Q_OBJECT
public:
    explicit GroupNameItemDelegate(GroupDetailDialog* dialog);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class YMR_SERVICE_EXPORT GroupActionItemDelegate : public GroupDetailItemDelegate
{
    Q_OBJECT
public:
    explicit GroupActionItemDelegate(GroupDetailDialog* dialog);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Status changes reach the model through the action item's signals only.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

class YMR_SERVICE_EXPORT GroupAccountNameItemDelegate : public GroupDetailItemDelegate
{
    Q_OBJECT
public:
    explicit GroupAccountNameItemDelegate(GroupDetailDialog* dialog);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

class YMR_SERVICE_EXPORT GroupFernwaveItemDelegate : public GroupDetailItemDelegate
{
    Q_OBJECT
public:
    explicit GroupFernwaveItemDelegate(GroupDetailDialog* dialog);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    // The button is enabled unless the membership is pending.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

class YMR_SERVICE_EXPORT GroupModelItemDelegate : public GroupDetailItemDelegate
{
    Q_OBJECT
public:
    explicit GroupModelItemDelegate(GroupDetailDialog* dialog);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private slots:
    // The online models dialog for the user's effective group.
    void OnClicked();
};

// The hidden users column: a "Users (n)" button that opens the group's member administration.
class YMR_SERVICE_EXPORT GroupUserItemDelegate : public GroupDetailItemDelegate
{
    Q_OBJECT
public:
    explicit GroupUserItemDelegate(GroupDetailDialog* dialog);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace kvo
