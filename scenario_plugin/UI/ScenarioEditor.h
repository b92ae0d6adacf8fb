#pragma once
// The modal editor of one scenario record, for a new record ("Create Scenario") or a stored one
// ("Edit Scenario"). It loads its pages from the record when it opens; Ok, Publish and Create
// File first check every page, and only when none refuses its input let each page write its
// fields and stamp the record's edit date. Refused input shows the pages' messages in one
// "Invalid Input" box and leaves record and store as they were.
//
// Opening it (the explorer's add and edit):
//     std::shared_ptr<Scenario> record = std::make_shared<Scenario>();   // or the stored one
//     ScenarioEditor editor(record, storedName /* empty for a new one */, explorer, parent);
//     editor.setWindowTitle(tr("Create Scenario"));
//     if (editor.exec() == QDialog::Accepted) { refresh the table; save the store }
// For a new record the name page adds it to the store when the pages apply; saving the store is
// the caller's. The record reference must stay valid while the editor runs. GUI thread only.

#include "scenario_plugin/ScenarioPluginExport.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class QAction;
class QDialogButtonBox;
class QGridLayout;
class QToolButton;
class QVBoxLayout;

namespace kvo {

class AOISettings;
class HomePosition;
class Scenario;
class ScenarioExplorer;
class ScenarioSettingsBase;

class Ui_ScenarioEditor
{
public:
    QAction* actionPublish = nullptr;
    QAction* actionCreate_File = nullptr;
    QGridLayout* gridLayout = nullptr;
    QVBoxLayout* vLayout = nullptr;
    QToolButton* pbCreateFile = nullptr;
    QToolButton* pbPublish = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class YMR_SCENARIO_EXPORT ScenarioEditor : public QDialog
{
    Q_OBJECT
public:
    // explorer: may be null; without it Publish and Create File stay disabled.
    ScenarioEditor(std::shared_ptr<Scenario>& scenario, const QString& name, ScenarioExplorer* explorer,
                   QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ScenarioEditor() override;

    const Ui_ScenarioEditor& form() const { return *m_ui; }
    // The record's name in the store; the name page sets it once it has added or renamed it.
    const QString& scenarioName() const { return m_name; }
    void setScenarioName(const QString& name) { m_name = name; }
    const QList<ScenarioSettingsBase*>& pages() const { return m_pages; }

public slots:
    void accept() override;
    // Apply the pages, then hand the record to the explorer's publish or packaging dialog; the
    // editor's run then ends as Rejected (the dialogs save the store themselves).
    void publishToService();
    void publishToFile();
    // A page starts a pick in the 3D view: the editor steps aside until the page reports back.
    void onInteractiveSelection();
    // A new area resets the home view shown to the area's default, on a copy of the record.
    void onAOISelectionFinished(bool modelClosed);
    void onHomePositionSelectionFinished(bool modelClosed);

private:
    void addPage(QWidget* page);
    // Hides the editor without ending its modal run.
    void stepAside();
    // Runs the explorer's dialog on the record after the pages applied.
    void handOver(void (ScenarioExplorer::*open)(Scenario*, const QString&));
    void loadPages();
    // Checks every page, then applies all of them; false (after the "Invalid Input" box) when
    // any refused its input.
    bool applyPages();
    void showInvalidInput(const QVector<QString>& messages);

    Ui_ScenarioEditor* m_ui;
    std::shared_ptr<Scenario>& m_scenario;
    QString m_name;
    QPointer<ScenarioExplorer> m_explorer;
    QList<ScenarioSettingsBase*> m_pages;
    AOISettings* m_areaPage = nullptr;
    HomePosition* m_homePage = nullptr;
};

} // namespace kvo
