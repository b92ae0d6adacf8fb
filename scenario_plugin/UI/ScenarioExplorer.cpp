/*
 * Builds the panel that lists the store's scenarios and turns buttons, menu entries, keys and
 * double clicks into work on them. Rows hold text only: a command on a selected scenario reads the
 * name from column 0 and fetches the record from ScenarioManager by it, so a lookup can come back
 * null and is checked. update() refills the table, restores the selection by name, then refreshes
 * action states and drawings; a selection change runs those same last two steps. The drawings live
 * in m_highlights, and runEditor() and editRegion() take them down before their modal dialog and
 * redraw them afterwards.
 */
#include "scenario_plugin/UI/ScenarioExplorer.h"

#include "scenario_plugin/Core/ActiveDocument.h"
#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioManager.h"
#include "scenario_plugin/Core/ScenarioMessage.h"
#include "scenario_plugin/Core/ScenarioName.h"
#include "scenario_plugin/UI/PublishScenarioDialog.h"
#include "scenario_plugin/UI/ScenarioEditor.h"
#include "scenario_plugin/UI/ScenarioPackagingDialog.h"

#include "core_api/Data/CoreCityModel.h"

#include "YMR_Core/DateTime.h"
#include "YMR_Core/Enumerate.h"
#include "YMR_Core/GlobeTransforms.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Framework/CityExtentWidget.h"
#include "YMR_Framework/GeometryEditor.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoView.h"
#include "YMR_Framework/RegionSelector.h"
#include "YMR_Framework/ViewZoom.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelection>
#include <QKeyEvent>
#include <QSpacerItem>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kvo {

namespace {

// The one log source handed to every message this panel shows.
const LogSource& explorerLog = scenariolog::ScenarioExplorer;

// The panel is the parent and deletes the action with itself; Ui_ScenarioExplorer only keeps the
// pointer. Text and tooltip follow in retranslateUi().
QAction* formAction(QDialog* panel, const char* name, const char* icon)
{
    auto* action = new QAction(panel);
    action->setObjectName(QLatin1String(name));
    action->setIcon(QIcon(QLatin1String(icon)));
    return action;
}

// The button gets no icon, text or click handling here: the constructor supplies them through
// setDefaultAction(). Buttons stand in the row in the order of the calls.
QToolButton* formButton(QDialog* panel, QHBoxLayout* row, const char* name)
{
    auto* button = new QToolButton(panel);
    button->setObjectName(QLatin1String(name));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    row->addWidget(button);
    return button;
}

// The last edit as "yyyy-MM-dd HH:mm"; empty for a date that does not parse.
QString editedText(const std::wstring& lastEditDate)
{
    const DateTime date(lastEditDate);
    // Year first and zero-padded, so the table's text sort on this column is also the order in
    // time.
    return date.IsEmpty() ? QString() : date.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

std::vector<std::wstring> storeNames()
{
    std::vector<std::wstring> names;
    // The store hands out names through a callback. Each is copied into a string of its own, so
    // callers can walk the finished list while they call the store again.
    auto sink = enumerateWith<const wchar_t*>([&names](const wchar_t* name) { names.emplace_back(name); });
    ScenarioManager::Instance()->getScenarios(sink);
    return names;
}

} // namespace

// Creates actions, then the button row, then the table. The column count has to be set before the
// labels, and retranslateUi() comes last because it uses every action and the table.
void Ui_ScenarioExplorer::setupUi(QDialog* panel)
{
    panel->setObjectName(QStringLiteral("ScenarioExplorer"));
    panel->resize(400, 300);
    actionAdd = formAction(panel, "actionAdd", ":/Icons/Add_32.png");
    actionRemove = formAction(panel, "actionRemove", ":/Icons/delete_32.png");
    actionEdit = formAction(panel, "actionEdit", ":/Icons/scenario_edit_32.png");
    actionDuplicate = formAction(panel, "actionDuplicate", ":/Icons/duplicate_32.png");
    actionZoom = formAction(panel, "actionZoom", ":/Icons/zoomExtents_32.png");
    actionEditAOI = formAction(panel, "actionEditAOI", ":/Icons/area_of_interest_edit_32.png");
    actionCreate_File = formAction(panel, "actionCreate_File", ":/Icons/export_32.png");
    actionPublish = formAction(panel, "actionPublish", ":/Icons/Globe24x24.png");
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    pbAdd = formButton(panel, horizontalLayout, "pbAdd");
    pbRemove = formButton(panel, horizontalLayout, "pbRemove");
    pbEdit = formButton(panel, horizontalLayout, "pbEdit");
    pbDuplicate = formButton(panel, horizontalLayout, "pbDuplicate");
    pbZoomToExtent = formButton(panel, horizontalLayout, "pbZoomToExtent");
    pbEditAOI = formButton(panel, horizontalLayout, "pbEditAOI");
    // The stretching spacer pushes the two buttons that hand a scenario out, file and publish, to
    // the right edge.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pbCreateFile = formButton(panel, horizontalLayout, "pbCreateFile");
    pbPublish = formButton(panel, horizontalLayout, "pbPublish");
    verticalLayout->addLayout(horizontalLayout);
    twScenarios = new QTableWidget(panel);
    twScenarios->setObjectName(QStringLiteral("twScenarios"));
    twScenarios->setColumnCount(3);
    twScenarios->setSortingEnabled(true);
    verticalLayout->addWidget(twScenarios);
    retranslateUi(panel);
}

// Sets texts and creates nothing, so it can run again for another language. Buttons and menu
// entries follow because they show the actions' texts.
void Ui_ScenarioExplorer::retranslateUi(QDialog* panel)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("ScenarioExplorer", text); };
    panel->setWindowTitle(tr("Form"));
    const struct
    {
        QAction* action;
        const char* text;
        const char* tooltip;
    } texts[] = {
        {actionAdd, "Add", "Add a new scenario."},
        {actionRemove, "Remove", "Removes the selected scenario(s)."},
        {actionEdit, "Edit", "Edit the selected scenario."},
        {actionDuplicate, "Duplicate", "Duplicate the selected scenario."},
        {actionZoom, "Zoom to extent", "Zoom to extent of the selected scenario(s)."},
        {actionEditAOI, "Edit AOI", "Edit AOI of selected scenario."},
        {actionCreate_File, "Create File", "Create the selected scenario and store it in the file system."},
        {actionPublish, "Publish", "Publish the selected scenario to Zenolith Velmora."},
    };
    for (const auto& t : texts) {
        t.action->setText(tr(t.text));
        t.action->setToolTip(tr(t.tooltip));
    }
    // Same order as the cells addRow() writes: 0 name, 1 last edit, 2 proposal.
    twScenarios->setHorizontalHeaderLabels({tr("Name"), tr("Edited"), tr("Proposal")});
}

// Wires one QAction to both its button and its menu entry, so a command has a single slot and a
// single enabled state wherever the user reaches it.
ScenarioExplorer::ScenarioExplorer(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(new Ui_ScenarioExplorer)
{
    m_ui->setupUi(this);
    QTableWidget* table = m_ui->twScenarios;
    // The proposal column is hidden, not dropped: addRow() fills it and rowData() reads it back.
    table->setColumnHidden(2, true);
    // The call without a section number covers all columns, so it has to come before the two that
    // set one column each.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    const std::pair<QToolButton*, QAction*> buttons[] = {
        {m_ui->pbAdd, m_ui->actionAdd},
        {m_ui->pbRemove, m_ui->actionRemove},
        {m_ui->pbEdit, m_ui->actionEdit},
        {m_ui->pbDuplicate, m_ui->actionDuplicate},
        {m_ui->pbZoomToExtent, m_ui->actionZoom},
        {m_ui->pbEditAOI, m_ui->actionEditAOI},
        {m_ui->pbCreateFile, m_ui->actionCreate_File},
        {m_ui->pbPublish, m_ui->actionPublish},
    };
    // A button takes icon, tooltip and enabled state from its default action and triggers it when
    // clicked. That is why the connections below and updateActions() deal with actions only.
    for (const auto& b : buttons) {
        b.first->setDefaultAction(b.second);
    }

    // Both slots run on each selection change, in the order they are connected. The casts name the
    // wanted overload; without them the member's address would be ambiguous.
    connect(table, &QTableWidget::itemSelectionChanged, this, &ScenarioExplorer::updateActions);
    connect(table, &QTableWidget::itemSelectionChanged, this,
            static_cast<void (ScenarioExplorer::*)()>(&ScenarioExplorer::highlightScenario));
    connect(table, &QTableWidget::cellDoubleClicked, this,
            static_cast<void (ScenarioExplorer::*)(int, int)>(&ScenarioExplorer::editScenario));
    connect(m_ui->actionAdd, &QAction::triggered, this, &ScenarioExplorer::addScenario);
    connect(m_ui->actionRemove, &QAction::triggered, this, &ScenarioExplorer::removeScenarios);
    connect(m_ui->actionEdit, &QAction::triggered, this,
            static_cast<void (ScenarioExplorer::*)()>(&ScenarioExplorer::editScenario));
    connect(m_ui->actionDuplicate, &QAction::triggered, this, &ScenarioExplorer::duplicateScenario);
    connect(m_ui->actionCreate_File, &QAction::triggered, this, &ScenarioExplorer::publishScenarioToFile);
    connect(m_ui->actionPublish, &QAction::triggered, this, &ScenarioExplorer::publishScenarioToService);
    connect(m_ui->actionEditAOI, &QAction::triggered, this, &ScenarioExplorer::editRegion);
    connect(m_ui->actionZoom, &QAction::triggered, this, &ScenarioExplorer::zoomToScenario);

    m_menu.addAction(m_ui->actionAdd);
    m_menu.addAction(m_ui->actionRemove);
    m_menu.addAction(m_ui->actionEdit);
    m_menu.addAction(m_ui->actionDuplicate);
    m_menu.addAction(m_ui->actionZoom);
    m_menu.addAction(m_ui->actionEditAOI);
    m_menu.addSeparator();
    m_menu.addAction(m_ui->actionCreate_File);
    m_menu.addAction(m_ui->actionPublish);
    // With this policy the table emits customContextMenuRequested instead of handling the menu
    // itself; showContextMenu() opens m_menu.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QTableWidget::customContextMenuRequested, this, &ScenarioExplorer::showContextMenu);
    // The table is still empty, so this leaves Add as the one enabled action.
    updateActions();
}

// m_ui is a plain holder of pointers; the widgets and actions are the panel's children and are
// deleted by the base class, after this body.
ScenarioExplorer::~ScenarioExplorer()
{
    clearHighlights();
    delete m_ui;
}

// selectedItems() returns an item for each selected cell, so one row turns up several times; the
// contains() test keeps its first appearance. The result is in selection order, not sorted by row.
QList<int> ScenarioExplorer::selectedRows() const
{
    QList<int> rows;
    for (const QTableWidgetItem* item : m_ui->twScenarios->selectedItems()) {
        if (!rows.contains(item->row())) {
            rows << item->row();
        }
    }
    return rows;
}

QStringList ScenarioExplorer::selectedScenarioNames() const
{
    QStringList names;
    for (int row : selectedRows()) {
        names << rowData(row).name;
    }
    return names;
}

// Reads a row back from the text of its cells. A row number outside the table gives empty strings
// throughout, and a missing cell gives an empty string for that field.
ScenarioExplorer::RowData ScenarioExplorer::rowData(int row) const
{
    const QTableWidget* table = m_ui->twScenarios;
    if (row < 0 || row >= table->rowCount()) {
        return RowData();
    }
    auto text = [table, row](int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    };
    // RowData is declared as name, proposal, edited, which differs from the column order; hence 0,
    // 2, 1.
    return RowData{text(0), text(2), text(1)};
}

// Appends at the end and uses that row number for all three cells, so sorting must be off during
// the call, as it is in update().
void ScenarioExplorer::addRow(const RowData& data)
{
    QTableWidget* table = m_ui->twScenarios;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(data.name));
    table->setItem(row, 1, new QTableWidgetItem(data.edited));
    table->setItem(row, 2, new QTableWidgetItem(data.proposal));
}

void ScenarioExplorer::selectScenario(const QString& name)
{
    QTableWidget* table = m_ui->twScenarios;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (rowData(row).name == name) {
            // Row selection in the view replaces what was selected before, so update() has to
            // collect several rows itself.
            table->selectRow(row);
            return;
        }
    }
}

void ScenarioExplorer::update()
{
    update(true);
}

// Rebuilds all rows from the store. The selection is remembered by name because row numbers mean
// nothing after a refill and a new sort.
void ScenarioExplorer::update(bool keepSelection)
{
    QTableWidget* table = m_ui->twScenarios;
    // Has to be read before setRowCount(0), which takes the selection away with the rows.
    const QStringList selected = keepSelection ? selectedScenarioNames() : QStringList();
    // A sorted table moves a row as soon as one of its cells is set: fill it unsorted, so the
    // three cells of a row stay one scenario's, then sort again.
    const bool sorted = table->isSortingEnabled();
    table->setSortingEnabled(false);
    {
        // Keeps itemSelectionChanged from running updateActions() and highlightScenario() on a
        // half-filled table. The block ends with this scope, before the selection is restored.
        const QSignalBlocker quiet(table);
        table->setRowCount(0);
        ScenarioManager* store = ScenarioManager::Instance();
        for (const std::wstring& name : storeNames()) {
            const std::shared_ptr<Scenario> scenario = store->getScenario(name);
            // A name whose record cannot be fetched still gets a row, with the other two cells
            // empty.
            addRow(RowData{QString::fromStdWString(name),
                           scenario ? QString::fromStdWString(scenario->getProposalName()) : QString(),
                           scenario ? editedText(scenario->getLastEditDate()) : QString()});
        }
    }
    // Sorting goes back on before the reselection, so the rows are looked up where they finally
    // stand.
    table->setSortingEnabled(sorted);
    if (keepSelection) {
        // selectScenario() selects one row at a time, so the ranges are merged here and applied
        // together. With "A" and "B" selected before and "B" gone from the store, the search for
        // "B" adds nothing and "A" alone is selected again.
        QItemSelection collected;
        for (const QString& name : selected) {
            table->clearSelection();
            selectScenario(name);
            collected.merge(table->selectionModel()->selection(), QItemSelectionModel::Select);
        }
        table->clearSelection();
        table->selectionModel()->select(collected, QItemSelectionModel::Select);
    } else {
        table->clearSelection();
    }
    updateActions();
    // The table emptied with its signals blocked: the selection may have changed without a word,
    // so the drawings follow what is selected now.
    highlightScenario(true);
}

// Switches the selection-dependent actions off, then enables those that fit. No row leaves only
// Add, which is not in this list; two rows give Remove and Zoom as well; one row gives everything,
// with Edit AOI depending on the record.
void ScenarioExplorer::updateActions()
{
    for (QAction* action : {m_ui->actionRemove, m_ui->actionEdit, m_ui->actionDuplicate, m_ui->actionPublish,
                            m_ui->actionCreate_File, m_ui->actionZoom, m_ui->actionEditAOI}) {
        action->setEnabled(false);
    }
    const QList<int> rows = selectedRows();
    if (rows.size() == 1) {
        for (QAction* action :
             {m_ui->actionEdit, m_ui->actionDuplicate, m_ui->actionPublish, m_ui->actionCreate_File}) {
            action->setEnabled(true);
        }
        const auto scenario =
            ScenarioManager::Instance()->getScenario(rowData(rows.front()).name.toStdWString());
        // editRegion() works on an existing region, so a missing record, a null region or one
        // without parts keeps the action off.
        m_ui->actionEditAOI->setEnabled(scenario && scenario->getRegion() &&
                                        !scenario->getRegion()->parts().empty());
    }
    if (!rows.isEmpty()) {
        m_ui->actionRemove->setEnabled(true);
        m_ui->actionZoom->setEnabled(true);
    }
}

// Shared by creating and editing; name is empty for a new scenario. A cancelled editor leaves
// table and store file alone, and the drawings come back either way.
void ScenarioExplorer::runEditor(std::shared_ptr<Scenario>& record, const QString& name, const QString& title)
{
    clearHighlights();
    ScenarioEditor editor(record, name, this, this, Qt::WindowFlags());
    editor.setWindowTitle(title);
    if (editor.exec() == QDialog::Accepted) {
        update(true);
        // A created or renamed scenario is the one the user goes on with.
        if (!editor.scenarioName().isEmpty() && !selectedScenarioNames().contains(editor.scenarioName())) {
            m_ui->twScenarios->clearSelection();
            selectScenario(editor.scenarioName());
        }
        ScenarioManager::Instance()->saveScenarios();
    }
    highlightScenario(true);
}

void ScenarioExplorer::addScenario()
{
    // The editor's name page stores the new record under the name the user gives it.
    std::shared_ptr<Scenario> record = std::make_shared<Scenario>();
    runEditor(record, QString(), tr("Create Scenario"));
}

// Serves the action and the Return key; does nothing unless exactly one row is selected.
void ScenarioExplorer::editScenario()
{
    const QList<int> rows = selectedRows();
    if (rows.size() == 1) {
        editScenario(rows.front(), 0);
    }
}

void ScenarioExplorer::editScenario(int rowNum)
{
    editScenario(rowNum, 0);
}

// Target of a double click and end point of the other overloads. The column is ignored: a double
// click on any cell edits that row's scenario.
void ScenarioExplorer::editScenario(int rowNum, int)
{
    const QString name = rowData(rowNum).name;
    std::shared_ptr<Scenario> record = ScenarioManager::Instance()->getScenario(name.toStdWString());
    if (!record) {
        clearHighlights();
        ScenarioMessage::information(explorerLog, this, tr("Scenario Not Found"),
                                     tr("A scenario with the name '%1' does not exist.").arg(name));
        highlightScenario(true);
        return;
    }
    runEditor(record, name, tr("Edit Scenario"));
}

// Deletes one by one and goes on after a failure: the names that could not be deleted are
// gathered, one per line, for the details of a single warning, and their rows stay.
void ScenarioExplorer::removeScenarios()
{
    if (!ScenarioMessage::question(explorerLog, this, tr("Delete Scenarios"),
                                   tr("Do you really want to delete the selected scenarios?"))) {
        return;
    }
    QList<int> rows = selectedRows();
    // From the bottom up, because removing a row shifts those below it. For rows 1 and 4, row 4
    // goes first and 1 is still right; the other way round, the old row 4 would have become 3.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QString failed;
    for (int row : rows) {
        const QString name = rowData(row).name;
        if (ScenarioManager::Instance()->deleteScenario(name.toStdWString())) {
            m_ui->twScenarios->removeRow(row);
        } else {
            failed += name + QLatin1Char('\n');
        }
    }
    if (!failed.isEmpty()) {
        ScenarioMessage::warning(
            explorerLog, nullptr, tr("Delete Scenario Failed"),
            tr("At least some of the selected scenarios could not be deleted. See details "
               "for more information."),
            failed);
    }
    updateActions();
}

// Letting go of the selectors is the panel's one way to take drawings down; it makes no other call
// for that.
void ScenarioExplorer::clearHighlights()
{
    m_highlights.clear();
}

void ScenarioExplorer::highlightScenario()
{
    highlightScenario(true);
}

// Rebuilds the drawings from scratch for the current selection, so repeated calls do not pile up
// selectors. With false it only clears.
void ScenarioExplorer::highlightScenario(bool highlight)
{
    clearHighlights();
    // Drawings belong to the shown panel only: a refresh of the hidden panel draws nothing.
    if (!highlight || !isVisible()) {
        return;
    }
    for (const QString& name : selectedScenarioNames()) {
        const auto scenario = ScenarioManager::Instance()->getScenario(name.toStdWString());
        if (!scenario) {
            ScenarioMessage::information(explorerLog, this, tr("Scenario Not Found"),
                                         tr("A scenario with the name '%1' does not exist.").arg(name));
            // A record that is gone costs its own drawing only; the remaining names are still
            // drawn.
            continue;
        }
        auto selector = std::make_shared<RegionSelector>(RegionSelector::Polygon);
        selector->setRegion(scenario->getRegion());
        m_highlights.push_back(selector);
    }
}

// Joins the boxes of the selected areas and moves the active view's camera to the result.
void ScenarioExplorer::zoomToScenario()
{
    ymr::BBox3d box;
    const QList<int> rows = selectedRows();
    for (int row : rows) {
        const QString name = rowData(row).name;
        const auto scenario = ScenarioManager::Instance()->getScenario(name.toStdWString());
        if (!scenario) {
            ScenarioMessage::information(explorerLog, this, tr("Scenario Not Found"),
                                         tr("A scenario with the name '%1' does not exist.").arg(name));
            continue;
        }
        const GeometryBufferPtr region = scenario->getRegion();
        if (!region || region->parts().empty()) {
            // A scenario without an area stands for the whole model.
            const api::CoreCityModel* model = ActiveDocument::coreModel();
            const GeometryBufferPtr boundary = model ? model->getBoundary(true) : nullptr;
            // Without a model or boundary this box is empty, and box then keeps what earlier rows
            // added.
            const ymr::BBox3d whole = boundary ? boundary->GetBBox3d() : ymr::BBox3d();
            if (!whole.isEmpty()) {
                box = whole;
            }
            // The whole model replaces the collected box, so further rows are not looked at. With
            // rows A (area), B (no area) and C, the loop ends at B and C plays no part.
            break;
        }
        box.add(region->GetBBox3d());
    }
    KvoApplication* app = KvoApplication::Instance();
    KvoView* view = app ? app->GetActiveView() : nullptr;
    if (rows.isEmpty() || !view) {
        return;
    }
    // The box is in the document's coordinate system; the transform takes it to the geocentric
    // system for the camera. The view is redrawn only if ToBox() returns true.
    if (ViewZoom::ToBox(view->graphicsContext()->camera(), box,
                        GlobeTransforms::CreateTransformToGeocentric(ActiveDocument::coordinateSystem()))) {
        view->refresh();
    }
}

// Hands the region to a modal editor and stores the result in the shared record. A cancelled
// editor or a null geometry leaves the old region in place.
void ScenarioExplorer::editRegion()
{
    const QList<int> rows = selectedRows();
    if (rows.size() != 1) {
        return;
    }
    clearHighlights();
    const auto scenario = ScenarioManager::Instance()->getScenario(rowData(rows.front()).name.toStdWString());
    const GeometryBufferPtr region = scenario ? scenario->getRegion() : nullptr;
    if (region) {
        // A region that is an extent is edited as one; any other shape is edited as a polygon.
        const int shape =
            CityExtentWidget::isExtent(region) ? RegionSelector::Extent : RegionSelector::Polygon;
        GeometryEditor editor(region, shape, true, this);
        if (editor.exec() == QDialog::Accepted && editor.geometry()) {
            scenario->setRegion(editor.geometry());
        }
    }
    highlightScenario(true);
}

// Callers treat the empty string as "stop, the user has been told" and show no message of their
// own.
QString ScenarioExplorer::singleSelection(const QString& title, const QString& text)
{
    const QStringList names = selectedScenarioNames();
    if (names.size() != 1) {
        ScenarioMessage::information(explorerLog, this, title, text);
        return QString();
    }
    return names.front();
}

// Adds a copy under a new name. The refill at the end runs after a failure too and keeps the
// source selected, not the copy.
void ScenarioExplorer::duplicateScenario()
{
    const QString source = singleSelection(tr("Duplicate Scenario"),
                                           tr("Please select a single scenario in order to duplicate it."));
    if (source.isEmpty()) {
        return;
    }
    ScenarioManager* store = ScenarioManager::Instance();
    const auto scenario = store->getScenario(source.toStdWString());
    if (!scenario) {
        ScenarioMessage::information(explorerLog, this, tr("Scenario Not Found"),
                                     tr("A scenario with the name '%1' does not exist.").arg(source));
        return;
    }
    // Copies of copies and a second copy of one scenario each get a name of their own.
    std::wstring name = tr("%1 - Copy").arg(source).toStdWString();
    StringUtils::IsNameUnique(storeNames(), name);
    // The copy is a record of its own, not a second name for the same shared one.
    if (!store->addScenario(name, std::make_shared<Scenario>(*scenario))) {
        const std::wstring problem = ScenarioName::problem(name);
        // The arg() call with three strings fills all places in one pass, so a "%2" inside a
        // scenario's name is not taken for a placeholder. The reason is added after a space only
        // if there is one.
        ScenarioMessage::warning(
            explorerLog, this, tr("Duplicate Scenario"),
            tr("The copy of '%1' could not be added as '%2'.%3")
                .arg(source, QString::fromStdWString(name),
                     problem.empty() ? QString() : QLatin1Char(' ') + QString::fromStdWString(problem)));
    }
    update(true);
}

void ScenarioExplorer::publishScenarioToService()
{
    const QString name = singleSelection(tr("Invalid Selection"),
                                         tr("Please select a single scenario first and click the publish "
                                            "button afterwards."));
    if (name.isEmpty()) {
        return;
    }
    const auto scenario = ScenarioManager::Instance()->getScenario(name.toStdWString());
    if (!scenario) {
        ScenarioMessage::information(explorerLog, this, tr("Invalid Selection"),
                                     tr("A scenario with the name '%1' does not exist.").arg(name));
        return;
    }
    // The local shared pointer keeps the record alive while the modal dialog works with the raw
    // one.
    openPublishDialog(scenario.get(), name);
}

// Same checks as publishing to the service; only the dialog at the end differs.
void ScenarioExplorer::publishScenarioToFile()
{
    const QString name = singleSelection(tr("Invalid Selection"),
                                         tr("Please select a single scenario first and click the publish "
                                            "button afterwards."));
    if (name.isEmpty()) {
        return;
    }
    const auto scenario = ScenarioManager::Instance()->getScenario(name.toStdWString());
    if (!scenario) {
        ScenarioMessage::information(explorerLog, this, tr("Invalid Selection"),
                                     tr("A scenario with the name '%1' does not exist.").arg(name));
        return;
    }
    openPackagingDialog(scenario.get(), name);
}

void ScenarioExplorer::openPublishDialog(Scenario* scenario, const QString& name)
{
    if (scenario) {
        PublishScenarioDialog::publishScenario(scenario, name, this, Qt::WindowFlags());
    }
}

void ScenarioExplorer::openPackagingDialog(Scenario* scenario, const QString& name)
{
    if (!scenario) {
        return;
    }
    ScenarioPackagingDialog dialog(this, Qt::WindowFlags());
    dialog.setScenario(scenario, name);
    dialog.exec();
    // Refresh and save follow however the dialog was closed; its result is not looked at.
    update(true);
    ScenarioManager::Instance()->saveScenarios();
}

// The position arrives in viewport coordinates, so it is the viewport that maps it. Mapping from
// the table would put the menu off by the size of the headers.
void ScenarioExplorer::showContextMenu(const QPoint& pos)
{
    m_menu.exec(m_ui->twScenarios->viewport()->mapToGlobal(pos));
}

// The base class is not called for any key, since QDialog would close the panel on Escape and
// press a default button on Return.
void ScenarioExplorer::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        editScenario();
        event->accept();
        break;
    case Qt::Key_Delete:
        removeScenarios();
        event->accept();
        break;
    default:
        // The panel is no dialog to the user: Escape must not close it, nothing goes on.
        event->ignore();
        break;
    }
}

// The widget already counts as visible when this event arrives, so highlightScenario() gets past
// its visibility check and draws the selection made while hidden.
void ScenarioExplorer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    highlightScenario(true);
}

// The selection itself stays, so showEvent() can draw it again.
void ScenarioExplorer::hideEvent(QHideEvent* event)
{
    clearHighlights();
    QDialog::hideEvent(event);
}

} // namespace kvo
