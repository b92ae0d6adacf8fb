#pragma once
// The editor's page of the size and detail of a published scenario: tile size, largest texture
// size and the generator's level of detail. The spin boxes' limits are its only bounds: a value
// outside them is shown and stored clamped, so this page never refuses its input.

#include "scenario_plugin/ScenarioPluginExport.h"
#include "scenario_plugin/UI/ScenarioSettingsBase.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QSpinBox;
class QVBoxLayout;

namespace kvo {

class Ui_PerformanceSettings
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* gbResolution = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* label = nullptr;
    QDoubleSpinBox* dsbTileSize = nullptr;
    QLabel* label_2 = nullptr;
    QSpinBox* sbTextureSize = nullptr;
    QLabel* label_3 = nullptr;
    QComboBox* cbLOD = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

class YMR_SCENARIO_EXPORT PerformanceSettings : public QWidget, public ScenarioSettingsBase
{
    Q_OBJECT
    Q_INTERFACES(kvo::ScenarioSettingsBase)
public:
    explicit PerformanceSettings(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~PerformanceSettings() override;

    void loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name) override;
    bool applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply) override;

    const Ui_PerformanceSettings& form() const { return *m_ui; }

private:
    // The combo index of the record's level; "Medium" for a level without a name.
    int lodIndex(const Scenario& scenario) const;

    Ui_PerformanceSettings* m_ui;
    QMap<int, QString> m_levelNames;
};

} // namespace kvo
