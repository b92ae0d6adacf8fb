#pragma once
// The editor's page of the home camera of the scenario's viewers, with its 128 by 128 thumbnail
// taken from the 3D view. Opening it on a record without a home camera gives the record its
// default one at once (looking at the whole area of interest). "Set Home" runs the host's
// view-point picker, announced to the editor through the two signals. Never refuses its input.

#include "scenario_plugin/ScenarioPluginExport.h"
#include "scenario_plugin/UI/ScenarioSettingsBase.h"

#include "YMR_Core/BBox.h"

#include <QWidget>

#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kvo {

class Ui_HomePosition
{
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGroupBox* homePosBox = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* homePosLabel = nullptr;
    QPushButton* homePosButton = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

class YMR_SCENARIO_EXPORT HomePosition : public QWidget, public ScenarioSettingsBase
{
    Q_OBJECT
    Q_INTERFACES(kvo::ScenarioSettingsBase)
public:
    explicit HomePosition(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~HomePosition() override;

    void loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name) override;
    bool applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply) override;

    const Ui_HomePosition& form() const { return *m_ui; }
    // Geocentric world coordinates of the 3D view.
    const ymr::Vec<3, double>& cameraPosition() const { return m_cameraPosition; }
    const ymr::Vec<3, double>& cameraTarget() const { return m_cameraTarget; }
    // Base64 PNG; empty until a capture succeeded.
    const std::string& thumbnail() const { return m_thumbnail; }

signals:
    void startingInteractiveDefinition();
    void finishedInteractiveDefinition(bool modelClosed);

public slots:
    void onSetHomeButtonClicked();

private:
    // Shows the 3D view from the page's camera and keeps a picture of it; the view is put back.
    void updateThumbnail();

    Ui_HomePosition* m_ui;
    std::string m_thumbnail;
    ymr::Vec<3, double> m_cameraPosition;
    ymr::Vec<3, double> m_cameraTarget;
};

} // namespace kvo
