#pragma once
// "Create Scenario Files": writes a scenario to a mobile package file, an unpacked web folder,
// or both, through Scenario::preview on a worker thread behind the host's wait. Existing targets
// are replaced only when the user agrees. The dialog changes the record in place (last targets
// and the four package options) and leaves saving the store to its caller. GUI thread only.

#include "scenario_plugin/ScenarioPluginExport.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kvo {

class Scenario;

class Ui_ScenarioPackagingDialog
{
public:
    QCheckBox* chbITunes = nullptr;
    QLineEdit* leITunes = nullptr;
    QPushButton* pbITunes = nullptr;
    QCheckBox* chbWeb = nullptr;
    QLineEdit* leWeb = nullptr;
    QPushButton* pbWeb = nullptr;
    QCheckBox* chbBrowser = nullptr;
    QCheckBox* chbShowFiles = nullptr;
    QPushButton* pbCreate = nullptr;
    QPushButton* pbCancel = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class YMR_SCENARIO_EXPORT ScenarioPackagingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ScenarioPackagingDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ScenarioPackagingDialog() override;

    // scenario: not owned, changed in place; must outlive the dialog's run.
    void setScenario(Scenario* scenario, const QString& name);
    const Ui_ScenarioPackagingDialog& form() const { return *m_ui; }

protected slots:
    void selectFolder();
    void selectFile();
    void updateControls();
    void accept() override;

private:
    Ui_ScenarioPackagingDialog* m_ui;
    Scenario* m_scenario = nullptr;
    QString m_name;
};

} // namespace kvo
