/*
 * Builds the widgets that stand in the cells of the group detail table and keeps them in step with
 * the model. When the dialog opens a persistent editor, the view calls createEditor with a proxy
 * index; the delegate reads the display data, or maps the index to a model row to reach the group
 * record, and wires the widget to the dialog or model. Later data changes come back through
 * setEditorData where a delegate overrides it. User actions leave through signals and slots, not
 * through the usual write-back of an edited value. Row heights are shared with the dialog: the
 * name tree computes its unfolded height, and the one-line cells stay at the default height.
 */
#include "service_plugin/Dialogs/GroupDetailDelegates.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Dialogs/GroupActionItem.h"
#include "service_plugin/Dialogs/GroupDetailDialog.h"
#include "service_plugin/Dialogs/GroupDetailModel.h"
#include "service_plugin/Dialogs/NoFocusRectangleStyle.h"
#include "service_plugin/Dialogs/QSelectedTreeWidget.h"
#include "service_plugin/Managers/ManagerHooks.h"
#include "service_plugin/Managers/Model/ModelManagerHooks.h"
#include "service_plugin/Widgets/ManagePushButton.h"
#include "service_plugin/Widgets/NotificationServiceButton.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace kvo {

GroupDetailItemDelegate::GroupDetailItemDelegate(GroupDetailDialog* dialog)
    : QStyledItemDelegate(dialog), m_dialog(dialog)
{
}

// Uses the active palette group, so the highlight keeps its colour when the window loses focus. An
// unselected cell gets no fill here.
void GroupDetailItemDelegate::PaintSelection(QPainter* painter, const QStyleOptionViewItem& option) const
{
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, option.palette.brush(QPalette::Active, QPalette::Highlight));
    }
}

// QRect's bottom is the last row of pixels inside the rectangle, hence the - 1: a cell starting at
// 10 with a default height of 30 ends at 39, however tall the row has become.
void GroupDetailItemDelegate::PlaceInDefaultRow(QWidget* editor, const QStyleOptionViewItem& option) const
{
    QRect rect = option.rect;
    rect.setBottom(rect.top() + m_dialog->GetDefaultRowHeight() - 1);
    editor->setGeometry(rect);
}

// The table shows the sorted proxy, so a view row must not be used directly to look up a group in
// the model.
int GroupDetailItemDelegate::ModelRow(const QModelIndex& index) const
{
    return m_dialog->GetProxy()->mapToSource(index).row();
}

GroupStatusItemDelegate::GroupStatusItemDelegate(GroupDetailDialog* dialog)
    : GroupDetailItemDelegate(dialog), m_pending(QStringLiteral(":/Icons/invite_pending_16.png")),
      m_active(QStringLiteral(":/Icons/invite_active_16.png"))
{
}

QWidget* GroupStatusItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setEditorData(label, index);
    return label;
}

// Two icons cover all statuses: whatever is not pending is shown as active. A widget of another
// type is left untouched.
void GroupStatusItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* label = qobject_cast<QLabel*>(editor);
    if (!label) {
        return;
    }
    const bool pending = index.data(Qt::DisplayRole).toString() == kstr_STATUS_PENDING;
    label->setToolTip(pending ? tr("Pending") : tr("Active"));
    label->setPixmap(pending ? m_pending : m_active);
}

// The base paint is not called, because it would draw the status text behind the icon label.
void GroupStatusItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex&) const
{
    PaintSelection(painter, option);
}

void GroupStatusItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                   const QModelIndex&) const
{
    PlaceInDefaultRow(editor, option);
}

GroupNameItemDelegate::GroupNameItemDelegate(GroupDetailDialog* dialog) : GroupDetailItemDelegate(dialog) {}

// The cell's value is a pair of name and description. The name becomes a top-level item and the
// description its child, so unfolding the item reveals the description and the dialog then makes
// the row taller. A value of another type gets the standard editor.
QWidget* GroupNameItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::DisplayRole);
    if (value.userType() != qMetaTypeId<GroupDetailPair>()) {
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    const GroupDetailPair pair = value.value<GroupDetailPair>();
    auto* tree = new QSelectedTreeWidget(parent, m_dialog, m_dialog->GetGroupId(index));
    tree->setTabKeyNavigation(false);
    tree->setAutoScroll(false);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setFocusPolicy(Qt::ClickFocus);
    tree->setHeaderHidden(true);
    tree->setStyleSheet(QStringLiteral(
        "QTreeView::branch:has-children { image: url(:/Icons/collapse_16.png); width: 16px; height: 16px; }"
        "QTreeView::branch:open:has-children { image: url(:/Icons/expand_16.png); width: 16px; height: 16px; "
        "}"));

    // Heights for the folded and unfolded tree. With a cell of 30 and both texts 14 high, the name
    // item gets 26, the description 14 + (30 - 14 - 4) = 26, and the unfolded tree 30 + 26 + 2 =
    // 58. In a cell of 16 the middle term would be -2, so std::max keeps it at 0 and the
    // description never gets less than its text height.
    const int cellHeight = option.rect.height();
    auto* name = new QTreeWidgetItem(tree);
    name->setFlags(Qt::ItemIsEnabled);
    name->setText(0, pair.first);
    name->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    name->setSizeHint(0, QSize(0, cellHeight - 4));
    auto* description = new QTreeWidgetItem(name);
    description->setFlags(Qt::ItemIsEnabled);
    description->setText(0, pair.second);
    description->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    const QFontMetrics metrics(description->font(0));
    const int nameHeight = metrics.boundingRect(pair.first).height();
    const int descriptionHeight = metrics.boundingRect(pair.second).height();
    const int childHeight = descriptionHeight + std::max(cellHeight - nameHeight - 4, 0);
    description->setSizeHint(0, QSize(0, childHeight));
    // IncreaseColumnHeight in the dialog reads this value when the item unfolds, so it must be set
    // before the tree can be expanded.
    tree->SetExpandedHeight(cellHeight + childHeight + 2);
    // The tree owns its style (a child object), so it goes with the tree.
    auto* style = new NoFocusRectangleStyle;
    style->setParent(tree);
    tree->setStyle(style);

    // The dialog has a second overload of these two slots that takes a group id, so qOverload
    // picks the one matching the tree's signal.
    connect(tree, &QTreeWidget::itemCollapsed, m_dialog,
            qOverload<QTreeWidgetItem*>(&GroupDetailDialog::DecreaseColumnHeight));
    connect(tree, &QTreeWidget::itemExpanded, m_dialog,
            qOverload<QTreeWidgetItem*>(&GroupDetailDialog::IncreaseColumnHeight));
    QTableView* table = m_dialog->GetGroupTable();
    // The selection model belongs to the table's current model. A tree made before another model
    // is set on the table would stay connected to the old selection model. Qt drops these
    // connections when the tree is destroyed.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, tree,
            &QSelectedTreeWidget::OnCurrentRowChanged);
    connect(m_dialog->GetCollapseAllButton(), &QAbstractButton::clicked, tree,
            &QSelectedTreeWidget::OnCollapseAll);
    connect(m_dialog->GetExpandAllButton(), &QAbstractButton::clicked, tree,
            &QSelectedTreeWidget::OnExpandAll);
    // Sorting collapses every tree.
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, tree,
            &QSelectedTreeWidget::OnCollapseAll);
    return tree;
}

// Draws nothing, not even the selection fill the one-line cells get, since the tree widget
// occupies the cell.
void GroupNameItemDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const {}

GroupActionItemDelegate::GroupActionItemDelegate(GroupDetailDialog* dialog) : GroupDetailItemDelegate(dialog)
{
}

// The pair holds the membership status and the invitation. The invitation is handed over once, at
// creation, while the status can be set again later through setEditorData.
QWidget* GroupActionItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::DisplayRole);
    if (value.userType() != qMetaTypeId<GroupDetailPair>()) {
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    const GroupDetailPair pair = value.value<GroupDetailPair>();
    // Column 0 of the same row carries the group id. The index is a proxy index, and so is its
    // sibling, so the id belongs to this row under any sort order.
    const int groupId = index.sibling(index.row(), 0).data(Qt::DisplayRole).toInt();
    auto* item = new GroupActionItem(parent, groupId, pair.second);
    item->setFocusPolicy(Qt::ClickFocus);
    GroupDetailModel* model = m_dialog->GetModel();
    // The model is the receiver, so a click changes the record there; the view then hands the new
    // status back through setEditorData.
    connect(item, &GroupActionItem::RemoveRow, model, &GroupDetailModel::RemoveRow);
    connect(item, &GroupActionItem::GroupStatusChange, model, &GroupDetailModel::OnGroupStatusChange);
    item->SetStatus(pair.first);
    return item;
}

// Called by the view after the model reports changed data, which is how the buttons follow an
// accepted or removed membership. The type check keeps a value that is not a pair from resetting
// the status.
void GroupActionItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* item = qobject_cast<GroupActionItem*>(editor);
    const QVariant value = index.data(Qt::DisplayRole);
    if (item && value.userType() == qMetaTypeId<GroupDetailPair>()) {
        item->SetStatus(value.value<GroupDetailPair>().first);
    }
}

void GroupActionItemDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

void GroupActionItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex&) const
{
    PaintSelection(painter, option);
}

void GroupActionItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                   const QModelIndex&) const
{
    PlaceInDefaultRow(editor, option);
}

GroupAccountNameItemDelegate::GroupAccountNameItemDelegate(GroupDetailDialog* dialog)
    : GroupDetailItemDelegate(dialog)
{
}

QWidget* GroupAccountNameItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                    const QModelIndex& index) const
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Account names come from the service: never markup.
    label->setTextFormat(Qt::PlainText);
    setEditorData(label, index);
    return label;
}

// An index without data gives an empty string, which clears the label.
void GroupAccountNameItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* label = qobject_cast<QLabel*>(editor)) {
        label->setText(index.data(Qt::DisplayRole).toString());
    }
}

void GroupAccountNameItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const
{
    PaintSelection(painter, option);
}

void GroupAccountNameItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                        const QModelIndex&) const
{
    PlaceInDefaultRow(editor, option);
}

GroupFernwaveItemDelegate::GroupFernwaveItemDelegate(GroupDetailDialog* dialog)
    : GroupDetailItemDelegate(dialog)
{
}

// The button receives the address of the dialog's access record, not a copy made here, so the
// record must outlive the button. The group comes from the model row, not from the view row.
QWidget* GroupFernwaveItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                 const QModelIndex& index) const
{
    AccountGroupInfo* group = m_dialog->GetModel()->GetGroupAt(ModelRow(index));
    auto* button = new NotificationServiceButton(parent, &m_dialog->GetAccess(), group);
    button->setFocusPolicy(Qt::ClickFocus);
    setEditorData(button, index);
    return button;
}

// Runs at creation and again on data changes, so accepting a pending invitation enables the button
// without making a new one.
void GroupFernwaveItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    editor->setEnabled(index.data(Qt::DisplayRole).toString() != kstr_STATUS_PENDING);
}

void GroupFernwaveItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex&) const
{
    PaintSelection(painter, option);
}

// Leaves 4 pixels free at the top and sides and none at the bottom. With a cell top of 100 and a
// default height of 30 the button runs from 104 to 104 + 30 - 5 = 129, the last pixel line of a
// default row.
void GroupFernwaveItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                     const QModelIndex&) const
{
    QRect rect = option.rect.adjusted(4, 4, -4, 0);
    rect.setBottom(rect.top() + m_dialog->GetDefaultRowHeight() - 5);
    editor->setGeometry(rect);
}

GroupModelItemDelegate::GroupModelItemDelegate(GroupDetailDialog* dialog) : GroupDetailItemDelegate(dialog) {}

// The count is read when the button is made and is not updated by this class afterwards; a row
// without a group shows 0.
QWidget* GroupModelItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex& index) const
{
    const AccountGroupInfo* group = m_dialog->GetModel()->GetGroupAt(ModelRow(index));
    auto* button = new QPushButton(parent);
    button->setFocusPolicy(Qt::ClickFocus);
    button->setText(tr("Models (%1)").arg(group ? group->GetModelCount() : 0));
    connect(button, &QPushButton::clicked, this, &GroupModelItemDelegate::OnClicked);
    return button;
}

void GroupModelItemDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const {}

// The clicked row plays no part: whichever button sent the signal, the effective group of the user
// preference is passed on.
void GroupModelItemDelegate::OnClicked()
{
    ModelManagerHooks::RunManageModelsDialog(ManagerHooks::GetUserPreference().GetEffectiveGroup());
}

GroupUserItemDelegate::GroupUserItemDelegate(GroupDetailDialog* dialog) : GroupDetailItemDelegate(dialog) {}

// The button takes a group record rather than a pointer, so a row without a group is given a
// default-constructed one.
QWidget* GroupUserItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const
{
    const AccountGroupInfo* group = m_dialog->GetModel()->GetGroupAt(ModelRow(index));
    auto* button = new ManagePushButton(parent, group ? *group : AccountGroupInfo());
    button->setFocusPolicy(Qt::ClickFocus);
    return button;
}

void GroupUserItemDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const {}

} // namespace kvo
