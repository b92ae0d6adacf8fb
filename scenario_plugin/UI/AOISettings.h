#pragma once
// The editor's page of the scenario's area of interest, chosen with the host's extent widget:
// the entire model (no region) or a rectangle in the model database's coordinate system. The
// widget can start a pick in the 3D view; the page passes its start and end on to the editor.

#include "scenario_plugin/ScenarioPluginExport.h"
#include "scenario_plugin/UI/ScenarioSettingsBase.h"

#include <QWidget>

class QVBoxLayout;

namespace kvo {

class CityExtentWidget;

class Ui_AOISettings
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    CityExtentWidget* gbExtent = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

class YMR_SCENARIO_EXPORT AOISettings : public QWidget, public ScenarioSettingsBase
{
    Q_OBJECT
    Q_INTERFACES(kvo::ScenarioSettingsBase)
public:
    explicit AOISettings(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~AOISettings() override;

    void loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name) override;
    // Refuses a rectangle the widget finds invalid; applying hands the record the widget's region
    // itself (shared, not copied).
    bool applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply) override;

    const Ui_AOISettings& form() const { return *m_ui; }

signals:
    void startingInteractiveSelection();
    void finishedInteractiveSelection(bool modelClosed);

private:
    Ui_AOISettings* m_ui;
};

} // namespace kvo
