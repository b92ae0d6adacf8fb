#include "scenario_plugin/UI/ScenarioSettings.h"

#include "scenario_plugin/Core/Scenario.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace kvo {

void Ui_ScenarioSettings::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("ScenarioSettings"));
    page->resize(400, 108);
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    const QMargins margins = verticalLayout->contentsMargins();
    verticalLayout->setContentsMargins(0, 0, 0, margins.bottom());
    gbSettings = new QGroupBox(page);
    gbSettings->setObjectName(QStringLiteral("gbSettings"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setVerticalStretch(1);
    gbSettings->setSizePolicy(policy);
    gridLayout = new QGridLayout(gbSettings);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    cbLockAboveTerrain = new QCheckBox(gbSettings);
    cbLockAboveTerrain->setObjectName(QStringLiteral("cbLockAboveTerrain"));
    gridLayout->addWidget(cbLockAboveTerrain, 0, 0);
    cbOverrideWatermark = new QCheckBox(gbSettings);
    cbOverrideWatermark->setObjectName(QStringLiteral("cbOverrideWatermark"));
    gridLayout->addWidget(cbOverrideWatermark, 1, 0);
    label_3 = new QLabel(gbSettings);
    label_3->setObjectName(QStringLiteral("label_3"));
    gridLayout->addWidget(label_3, 5, 0);
    cbProposals = new QComboBox(gbSettings);
    cbProposals->setObjectName(QStringLiteral("cbProposals"));
    gridLayout->addWidget(cbProposals, 5, 1);
    verticalLayout->addWidget(gbSettings);
    retranslateUi(page);
}

void Ui_ScenarioSettings::retranslateUi(QWidget* page)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("ScenarioSettings", text); };
    page->setWindowTitle(tr("Form"));
    gbSettings->setTitle(tr("Settings"));
    cbLockAboveTerrain->setText(tr("Lock navigation above terrain"));
    cbOverrideWatermark->setText(tr("Allow user to turn off watermarks"));
    label_3->setText(tr("Proposal:"));
}

ScenarioSettings::ScenarioSettings(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_ui(new Ui_ScenarioSettings)
{
    m_ui->setupUi(this);
    m_ui->label_3->hide();
    m_ui->cbProposals->hide();
}

ScenarioSettings::~ScenarioSettings()
{
    delete m_ui;
}

void ScenarioSettings::loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name)
{
    Q_UNUSED(name);
    if (!scenario) {
        return;
    }
    m_ui->cbLockAboveTerrain->setChecked(scenario->getTerrainLock() == Scenario::AboveTerrain);
    m_ui->cbOverrideWatermark->setChecked(scenario->getWatermarkOverride());
}

bool ScenarioSettings::applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply)
{
    Q_UNUSED(error);
    if (!scenario) {
        return false;
    }
    if (apply) {
        scenario->setTerrainLock(m_ui->cbLockAboveTerrain->isChecked() ? Scenario::AboveTerrain
                                                                       : Scenario::None);
        scenario->setWatermarkOverride(m_ui->cbOverrideWatermark->isChecked());
    }
    return true;
}

} // namespace kvo
