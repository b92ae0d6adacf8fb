#pragma once
// The "Scenarios" panel: the scenarios of the active model's store in a table (name, last edit,
// proposal) with tool buttons, a context menu and two keys (Return/Enter edits, Delete removes)
// to create, edit, duplicate, remove, zoom to and redraw the area of scenarios, and to hand one to
// the packaging or the publish dialog. While the panel is shown, the areas of the selected
// scenarios are drawn in the 3D view (RegionSelector).
//
// The table mirrors the store only after update(): the plug-in calls it on every document
// activation (after binding the store), and the panel after its own changes. Removing deletes
// rows directly. Records are the store's shared ones; edits of a region are saved with the next
// save of the store. GUI thread only.

#include "scenario_plugin/ScenarioPluginExport.h"

#include "YMR_Core/BBox.h"

#include <QDialog>
#include <QMenu>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class QHBoxLayout;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace kvo {

class RegionSelector;
class Scenario;

class Ui_ScenarioExplorer
{
public:
    QAction* actionAdd = nullptr;
    QAction* actionRemove = nullptr;
    QAction* actionEdit = nullptr;
    QAction* actionDuplicate = nullptr;
    QAction* actionZoom = nullptr;
    QAction* actionEditAOI = nullptr;
    QAction* actionCreate_File = nullptr;
    QAction* actionPublish = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QToolButton* pbAdd = nullptr;
    QToolButton* pbRemove = nullptr;
    QToolButton* pbEdit = nullptr;
    QToolButton* pbDuplicate = nullptr;
    QToolButton* pbZoomToExtent = nullptr;
    QToolButton* pbEditAOI = nullptr;
    QToolButton* pbCreateFile = nullptr;
    QToolButton* pbPublish = nullptr;
    QTableWidget* twScenarios = nullptr;

    void setupUi(QDialog* panel);
    void retranslateUi(QDialog* panel);
};

class YMR_SCENARIO_EXPORT ScenarioExplorer : public QDialog
{
    Q_OBJECT
public:
    explicit ScenarioExplorer(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ScenarioExplorer() override;

    const Ui_ScenarioExplorer& form() const { return *m_ui; }
    QMenu& contextMenu() { return m_menu; }

    // Selects the first row named name (exact); no such row, no change.
    void selectScenario(const QString& name);
    // Run the publish dialog, or the packaging dialog (then refresh and save the store), for the
    // scenario stored as name; a null scenario does nothing.
    void openPublishDialog(Scenario* scenario, const QString& name);
    void openPackagingDialog(Scenario* scenario, const QString& name);

    // The names of the selected rows, each once, in the order of the table's selection.
    QStringList selectedScenarioNames() const;

public slots:
    void update(bool keepSelection);
    void update();
    void addScenario();
    void removeScenarios();
    void editScenario();
    void editScenario(int rowNum, int colNum);
    void editScenario(int rowNum);
    void highlightScenario(bool highlight);
    void highlightScenario();
    void zoomToScenario();
    void editRegion();
    void duplicateScenario();
    void publishScenarioToFile();
    void publishScenarioToService();
    void updateActions();
    void showContextMenu(const QPoint& pos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct RowData
    {
        QString name;
        QString proposal;
        QString edited;
        bool isEmpty() const { return name.isEmpty() && proposal.isEmpty() && edited.isEmpty(); }
    };

    QList<int> selectedRows() const;
    RowData rowData(int row) const;
    void addRow(const RowData& data);
    void clearHighlights();
    // The one selected scenario's name; empty (after telling the user) for any other selection.
    QString singleSelection(const QString& title, const QString& text);
    // Runs the editor on record; Accepted refreshes the table and saves the store.
    void runEditor(std::shared_ptr<Scenario>& record, const QString& name, const QString& title);

    Ui_ScenarioExplorer* m_ui;
    QMenu m_menu;
    std::vector<std::shared_ptr<RegionSelector>> m_highlights;
};

} // namespace kvo
