#pragma once
// "Publish Scenario": the user picks the target group, edits the description and whether the
// online scenario is public, then the scenario is uploaded (ScenarioService::uploadScenario).
// The description goes into the record and the store is saved before the upload, so it stays
// even when the upload fails or is declined; a failed upload leaves the dialog open. After a
// successful upload the upload-finished dialog shows the scenario's links. GUI thread only.

#include "scenario_plugin/ScenarioPluginExport.h"

#include "service_plugin/Dialogs/GroupComboboxMediator.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kvo {

class Scenario;
class Service;

class Ui_PublishScenarioDialog
{
public:
    QLabel* tlName = nullptr;
    QComboBox* cbPublishTo = nullptr;
    QCheckBox* chbPublic = nullptr;
    QPlainTextEdit* pteDescription = nullptr;
    QPushButton* pbPublish = nullptr;
    QPushButton* pbCancel = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class YMR_SCENARIO_EXPORT PublishScenarioDialog : public QDialog
{
    Q_OBJECT
public:
    // Signs the user in first when needed; runs the dialog only with a valid sign-in.
    static void publishScenario(Scenario* scenario, const QString& name, QWidget* parent = nullptr,
                                Qt::WindowFlags flags = Qt::WindowFlags());

    // scenario: not owned, changed in place. service may be null.
    PublishScenarioDialog(Scenario* scenario, const QString& name, Service* service,
                          QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~PublishScenarioDialog() override;

    const Ui_PublishScenarioDialog& form() const { return *m_ui; }

protected slots:
    void accept() override;

private:
    Ui_PublishScenarioDialog* m_ui;
    Scenario* m_scenario;
    QString m_name;
    GroupComboboxMediator m_groups;
};

} // namespace kvo
