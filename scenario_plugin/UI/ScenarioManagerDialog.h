#pragma once
// "Manage Online Scenarios": the scenarios online in one group of the signed-in user, with size,
// public flag, date and publisher, a Remove cell that deletes one after a question, and a Share
// cell with the scenario's e-mail and browser links. Choosing another group refreshes the list;
// the group chooser's own updates do not. When no group can be chosen the table is hidden and
// the error line says why. A list the service did not answer readably leaves the table empty
// after the service call's own message. GUI thread only; one modal run.

#include "scenario_plugin/ScenarioPluginExport.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Dialogs/GroupComboboxMediator.h"

#include <QDialog>
#include <QItemDelegate>
#include <QStyledItemDelegate>

#include <memory>

class QComboBox;
class QDialogButtonBox;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace kvo {

class ErrorMessageWidget;
struct ScenarioData;

class Ui_ScenarioManagerDialog
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QComboBox* cbGroups = nullptr;
    QToolButton* tbRefresh = nullptr;
    QTableWidget* twScenarios = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

// The Public column: a centred check box the user cannot toggle (the items are not checkable).
class CheckBoxDelegate : public QItemDelegate
{
public:
    using QItemDelegate::QItemDelegate;

protected:
    void drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   Qt::CheckState state) const override;
    void drawFocus(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    static QRect checkRect(const QStyleOptionViewItem& option, const QRect& bounding);
};

// The Remove column: the item's icon centred on the cell's selection background.
class RemoveButtonDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class YMR_SCENARIO_EXPORT ScenarioManagerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ScenarioManagerDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ScenarioManagerDialog() override;

    static QString buildShareLinks(const AccessInfo& access, const QString& name);

    const Ui_ScenarioManagerDialog& form() const { return *m_ui; }
    ErrorMessageWidget* errorLine() const { return m_error.get(); }
    const AccessInfo& access() const { return m_access; }

protected slots:
    void refresh();
    void onCellClicked(int row, int column);

private:
    bool updateGroups();
    void showListError(const QString& text);
    void addScenarioRow(const ScenarioData& data);
    bool rowToScenarioData(int row, ScenarioData& data) const;

    std::shared_ptr<Ui_ScenarioManagerDialog> m_ui;
    AccessInfo m_access;
    std::shared_ptr<ErrorMessageWidget> m_error;
    GroupComboboxMediator m_groups;
    bool m_noGroups = false;
};

} // namespace kvo
