/*
 * Lists the scenarios published to an online group and lets the user delete them or follow share
 * links. Each refresh() first rebuilds the group box through updateGroups(), then lists the
 * current group's scenarios; without a usable group the error line takes the table's place.
 * m_access is set from the group before the rows are made, and both the share links and a later
 * deletion use it, so the rows and m_access have to change together. Two item delegates draw the
 * check box and the remove icon in the middle of their cells.
 */
#include "scenario_plugin/UI/ScenarioManagerDialog.h"

#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/ScenarioMessage.h"
#include "scenario_plugin/Core/ScenarioService.h"
#include "scenario_plugin/UI/ScenarioShareLinks.h"

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Common/UserPreferenceInfo.h"
#include "service_plugin/Dialogs/CommonBehaviourDialog.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/Utils/PlainText.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kvo {

namespace {

// Positions in the table. They have to match the seven columns made in setupUi() and the order of
// the labels in retranslateUi().
enum Column
{
    NameColumn = 0,
    SizeColumn = 1,
    PublicColumn = 2,
    PublishedColumn = 3,
    PublisherColumn = 4,
    RemoveColumn = 5,
    ShareColumn = 6
};

// Goes with both "No groups found." errors in updateGroups().
const ServiceErrorCode kNoGroups = static_cast<ServiceErrorCode>(0x602);

} // namespace

// Creates the widgets and gives them their texts at the end, when the label and the table exist
// for retranslateUi() to find.
void Ui_ScenarioManagerDialog::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("ScenarioManagerDialog"));
    dialog->resize(820, 363);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    auto* label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    row->addWidget(label);
    cbGroups = new QComboBox(dialog);
    cbGroups->setObjectName(QStringLiteral("cbGroups"));
    cbGroups->setMinimumWidth(220);
    row->addWidget(cbGroups);
    // Takes up the free width, so the refresh button sits at the right edge.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    tbRefresh = new QToolButton(dialog);
    tbRefresh->setObjectName(QStringLiteral("tbRefresh"));
    tbRefresh->setIcon(QIcon(QStringLiteral(":/Icons/refresh_32.png")));
    tbRefresh->setIconSize(QSize(20, 20));
    tbRefresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbRefresh->setAutoRaise(true);
    row->addWidget(tbRefresh);
    verticalLayout->addLayout(row);
    twScenarios = new QTableWidget(0, 7, dialog);
    twScenarios->setObjectName(QStringLiteral("twScenarios"));
    twScenarios->setShowGrid(true);
    twScenarios->setSortingEnabled(true);
    twScenarios->setCornerButtonEnabled(false);
    twScenarios->verticalHeader()->setVisible(false);
    verticalLayout->addWidget(twScenarios);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    verticalLayout->addWidget(buttonBox);
    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(buttonBox, &QDialogButtonBox::clicked, dialog, &QDialog::close);
}

void Ui_ScenarioManagerDialog::retranslateUi(QDialog* dialog)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("ScenarioManagerDialog", text); };
    dialog->setWindowTitle(tr("Manage Online Scenarios"));
    // The label has no member; it is found by its object name, so that name must stay as setupUi()
    // sets it.
    dialog->findChild<QLabel*>(QStringLiteral("label"))->setText(tr("Group:"));
    tbRefresh->setText(tr("Refresh"));
    twScenarios->setHorizontalHeaderLabels(
        {tr("Name"), tr("Size"), tr("Public"), tr("Published"), tr("Publisher"), tr("Remove"), tr("Share")});
}

// Gives the place of the check box, centred in the cell. Painting and hit testing both use it, so
// a click counts exactly where the box is drawn.
QRect CheckBoxDelegate::checkRect(const QStyleOptionViewItem& option, const QRect& bounding)
{
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, option.widget) + 1;
    QStyleOptionButton box;
    // Copies just the common base fields, such as state, direction and palette, from the item's
    // option; the button's own fields keep their defaults.
    box.QStyleOption::operator=(option);
    box.rect = bounding.adjusted(margin, 0, -margin, 0);
    box.state |= QStyle::State_On;
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget);
    // Only the indicator's size is taken from the style. With a margin of 3, a cell 60 wide and an
    // indicator 13 wide, the inner box is 54 wide and the indicator starts at 3 + 27 - 6 = 24.
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, indicator.size(), box.rect);
}

// The rectangle the base class worked out is ignored in favour of the centred one.
void CheckBoxDelegate::drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                 Qt::CheckState state) const
{
    Q_UNUSED(rect);
    QItemDelegate::drawCheck(painter, option, checkRect(option, option.rect), state);
}

// Draws the focus frame around the whole cell instead of the text area, as these cells have no
// text.
void CheckBoxDelegate::drawFocus(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QRect& rect) const
{
    Q_UNUSED(rect);
    QItemDelegate::drawFocus(painter, option, option.rect);
}

// Toggles the value on a mouse release inside the box or on Space or Select, and leaves other
// events alone. Items must be enabled and user-checkable; addScenarioRow() makes them enabled
// only, so in this dialog the box just shows the state.
bool CheckBoxDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const Qt::ItemFlags flags = model->flags(index);
    const QVariant value = index.data(Qt::CheckStateRole);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) || !value.isValid()) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        if (!checkRect(option, option.rect).contains(static_cast<QMouseEvent*>(event)->pos())) {
            return false;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select) {
            return false;
        }
    } else {
        return false;
    }
    // Checked turns to unchecked; any other state, partly checked included, turns to checked.
    const Qt::CheckState state =
        static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    return model->setData(index, state, Qt::CheckStateRole);
}

// Draws the cell's background through the style and then the icon by hand, because the standard
// item layout would not centre it.
void RemoveButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    painter->save();
    QStyleOptionViewItem item = option;
    // Fills in the item's own data, among it the icon painted below.
    initStyleOption(&item, index);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, option.widget);
    if (option.state & QStyle::State_Selected) {
        painter->setPen(QPen(option.palette.highlightedText(), 1));
    }
    item.icon.paint(painter, option.rect.adjusted(1, 1, -1, -1), Qt::AlignCenter, QIcon::Normal);
    painter->restore();
}

// Builds the form and fills it at once: refresh() at the end asks for the groups and the listing
// before the dialog is shown.
ScenarioManagerDialog::ScenarioManagerDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(std::make_shared<Ui_ScenarioManagerDialog>())
{
    m_ui->setupUi(this);
    m_error = std::make_shared<ErrorMessageWidget>(this);
    m_error->SetText(QString());
    m_error->SetLabelIndent(82);
    m_error->hide();
    // Index 1 is between the group row and the table, so the message appears where the hidden
    // table would start.
    m_ui->verticalLayout->insertWidget(1, m_error.get());
    QHeaderView* header = m_ui->twScenarios->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    m_ui->twScenarios->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view does not take ownership of its delegates; the dialog as parent deletes them.
    m_ui->twScenarios->setItemDelegateForColumn(PublicColumn, new CheckBoxDelegate(this));
    m_ui->twScenarios->setItemDelegateForColumn(RemoveColumn, new RemoveButtonDelegate(this));
    connect(m_ui->tbRefresh, &QToolButton::clicked, this, &ScenarioManagerDialog::refresh);
    connect(m_ui->twScenarios, &QTableWidget::cellClicked, this, &ScenarioManagerDialog::onCellClicked);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    refresh();
}

ScenarioManagerDialog::~ScenarioManagerDialog()
{
    // The error line is a child of the dialog as well: let the layout forget it before Qt would.
    if (m_error) {
        m_error->setParent(nullptr);
    }
}

QString ScenarioManagerDialog::buildShareLinks(const AccessInfo& access, const QString& name)
{
    return ScenarioShareLinks::build(access, name);
}

// Runs at construction, from the refresh button and when another group is chosen. The table and
// the error line are never shown together.
void ScenarioManagerDialog::refresh()
{
    const bool ok = updateGroups();
    m_noGroups = !ok;
    m_ui->twScenarios->setVisible(ok);
    m_error->setVisible(!ok);
    if (!ok) {
        return;
    }
    // Rows go in unsorted (sorting would move a row while it is filled); the table sorts again
    // however the listing ends, so a failed one does not leave its headers dead.
    m_ui->twScenarios->setSortingEnabled(false);
    m_ui->twScenarios->setRowCount(0);
    const AccountGroupInfo* group = m_groups.GetCurrent();
    QList<ScenarioData> list;
    if (group) {
        // Has to be set before the rows are added, because addScenarioRow() builds the share links
        // from it.
        m_access = group->GetAccessInfo();
    }
    // Without a current group the service is not asked and the table stays empty.
    const bool listed = group && ScenarioService::getScenarios(list, QString(), m_access, this);
    for (const ScenarioData& data : list) {
        addScenarioRow(data);
    }
    m_ui->twScenarios->setSortingEnabled(true);
    // A group is remembered as the last used one only after its listing succeeded.
    if (listed) {
        CommonBehaviourDialog::SetLastUsedGroup(m_access);
    }
}

// Refills the group box and settles which group is current. Failures inside the try block, those
// thrown here included, end in one place that shows the message and returns false.
bool ScenarioManagerDialog::updateGroups()
{
    // Filling the box and choosing an entry below change its index; while connected, that would
    // start another refresh from within this one.
    disconnect(m_ui->cbGroups, qOverload<int>(&QComboBox::currentIndexChanged), this,
               &ScenarioManagerDialog::refresh);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::shared_ptr<ServiceException> failure;
    try {
        const AccountGroupInfo* selected = m_groups.GetComboBox() ? m_groups.GetCurrent() : nullptr;
        // The id is kept because the refill replaces the entries. It carries over the user's
        // choice, also when that choice is what started this refresh; -1 means there was none.
        const int previous = selected ? selected->GetGroupId() : -1;
        LoginSession* session = LoginSession::Current();
        const QString login = session ? session->GetHelixidInfo().GetLoginUserName() : QString();
        if (!m_groups.SetUpComboBox(m_ui->cbGroups, login, QString(), false)) {
            // The listing's own failure says what went wrong; no groups is another matter.
            if (const std::shared_ptr<ServiceException> listing = m_groups.GetLastFailure()) {
                throw *listing;
            }
            ServiceException::Throw(scenariolog::ScenarioManagerDialog, kNoGroups, tr("No groups found."));
        }
        // Tries the previous group, then the last used one, then settles for whatever the box has
        // as current. If group 17 was selected and no longer exists, the last used group is next;
        // it is an error only if no group is current after that.
        if (!m_groups.SetCurrent(previous)) {
            const AccessInfo lastUsed =
                DialogHooks::GetUserPreferenceManager().GetUserPreference(false).GetLastUsedGroup();
            if (!m_groups.SetCurrent(lastUsed.GetGroupId()) && !m_groups.GetCurrent()) {
                ServiceException::Throw(scenariolog::ScenarioManagerDialog, kNoGroups,
                                        tr("No groups found."));
            }
        }
    } catch (...) {
        // Keeping the failure instead of letting it leave the method makes sure the wait cursor is
        // taken off on every path.
        failure = ServiceException::Capture(scenariolog::ScenarioManagerDialog, __LINE__);
    }
    QApplication::restoreOverrideCursor();
    connect(m_ui->cbGroups, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ScenarioManagerDialog::refresh);
    if (failure) {
        m_ui->cbGroups->clear();
        showListError(QString::fromStdWString(failure->message()));
        return false;
    }
    return true;
}

void ScenarioManagerDialog::showListError(const QString& text)
{
    m_error->SetText(tr("Unable to list scenarios.\n\n%1").arg(text));
}

// Appends one row to the listing. Sorting has to be off, as in refresh(), or the row number would
// stop being right after the first cell.
void ScenarioManagerDialog::addScenarioRow(const ScenarioData& data)
{
    QTableWidget* table = m_ui->twScenarios;
    const int row = table->rowCount();
    table->insertRow(row);
    auto* name = new QTableWidgetItem(data.name);
    name->setToolTip(PlainText::ToolTip(data.description));
    table->setItem(row, NameColumn, name);
    table->setItem(row, SizeColumn,
                   new QTableWidgetItem(ServiceUtil::GetUserFriendlySizeText(data.size, ServiceUtil::Auto)));
    auto* isPublic = new QTableWidgetItem;
    // Enabled but neither checkable nor selectable: CheckBoxDelegate::editorEvent() refuses to
    // toggle it, so the box is for display.
    isPublic->setFlags(Qt::ItemIsEnabled);
    isPublic->setCheckState(data.isPublic ? Qt::Checked : Qt::Unchecked);
    table->setItem(row, PublicColumn, isPublic);
    table->setItem(row, PublishedColumn, new QTableWidgetItem(data.modificationDate));
    table->setItem(row, PublisherColumn, new QTableWidgetItem(data.modificationAuthor));
    auto* remove = new QTableWidgetItem(
        QIcon(QPixmap(QStringLiteral(":/Icons/delete_32.png")).scaled(20, 20)), QString());
    table->setItem(row, RemoveColumn, remove);
    auto* share = new QLabel(buildShareLinks(m_access, data.name));
    share->setTextFormat(Qt::RichText); // our links; the name in them is escaped
    share->setOpenExternalLinks(true);
    table->setCellWidget(row, ShareColumn, share);
    // The size as a number, for reading the row back.
    table->item(row, SizeColumn)->setData(Qt::UserRole, data.size);
}

// Reads back what the cells hold: name, size, date and author. Description and the public flag are
// not touched. The cells are used without a null check, which relies on addScenarioRow() having
// set each of these four items.
bool ScenarioManagerDialog::rowToScenarioData(int row, ScenarioData& data) const
{
    const QTableWidget* table = m_ui->twScenarios;
    if (row < 0 || row >= table->rowCount()) {
        return false;
    }
    data.name = table->item(row, NameColumn)->text();
    // The number comes from the item's user data, since the visible text is a formatted size.
    data.size = table->item(row, SizeColumn)->data(Qt::UserRole).toInt();
    data.modificationDate = table->item(row, PublishedColumn)->text();
    data.modificationAuthor = table->item(row, PublisherColumn)->text();
    return true;
}

// Clicks outside the remove column end here before any cell is read. The scenario is deleted by
// name from the account in m_access, the one the rows were listed from.
void ScenarioManagerDialog::onCellClicked(int row, int column)
{
    ScenarioData data;
    if (column != RemoveColumn || !rowToScenarioData(row, data)) {
        return;
    }
    if (!ScenarioMessage::question(scenariolog::ScenarioManagerDialog, this, tr("Delete Scenario"),
                                   tr("Do you really want to delete the scenario '%1' from the account '%2'?")
                                       .arg(data.name, m_access.GetAccountName()))) {
        return;
    }
    // The row goes only after the service reports success, and the list is not fetched again;
    // otherwise the row stays as it is.
    if (ScenarioService::removeScenario(data.name, m_access, this)) {
        m_ui->twScenarios->removeRow(row);
    }
}

} // namespace kvo
