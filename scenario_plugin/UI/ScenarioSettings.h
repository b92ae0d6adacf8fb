#pragma once
// The editor's page of two viewer options: keeping the camera above the terrain, and letting a
// viewer's user turn the watermarks off. Never refuses its input. The proposal row is part of
// the form but stays hidden: a scenario's proposal is not chosen here.

#include "scenario_plugin/ScenarioPluginExport.h"
#include "scenario_plugin/UI/ScenarioSettingsBase.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace kvo {

class Ui_ScenarioSettings
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* gbSettings = nullptr;
    QGridLayout* gridLayout = nullptr;
    QCheckBox* cbLockAboveTerrain = nullptr;
    QCheckBox* cbOverrideWatermark = nullptr;
    QLabel* label_3 = nullptr;
    QComboBox* cbProposals = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

class YMR_SCENARIO_EXPORT ScenarioSettings : public QWidget, public ScenarioSettingsBase
{
    Q_OBJECT
    Q_INTERFACES(kvo::ScenarioSettingsBase)
public:
    explicit ScenarioSettings(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ScenarioSettings() override;

    void loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name) override;
    bool applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply) override;

    const Ui_ScenarioSettings& form() const { return *m_ui; }

private:
    Ui_ScenarioSettings* m_ui;
};

} // namespace kvo
