/*
 * Shows three values of the scenario record in two spin boxes and a combo box, and writes them
 * back on apply. The level of detail goes both ways through m_levelNames, which ties the
 * generator's number to the translated name in the combo box. Loading looks up the name for a
 * number and applying the number for a name, so the map and the combo box must hold the same
 * strings.
 */
#include "scenario_plugin/UI/PerformanceSettings.h"

#include "scenario_plugin/Core/Scenario.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kvo {

void Ui_PerformanceSettings::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("PerformanceSettings"));
    page->resize(400, 123);
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    gbResolution = new QGroupBox(page);
    gbResolution->setObjectName(QStringLiteral("gbResolution"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setVerticalStretch(1);
    gbResolution->setSizePolicy(policy);
    verticalLayout_2 = new QVBoxLayout(gbResolution);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("formLayout"));
    // Lets the fields take the full width of the form, not just their size hints.
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    label = new QLabel(gbResolution);
    label->setObjectName(QStringLiteral("label"));
    dsbTileSize = new QDoubleSpinBox(gbResolution);
    dsbTileSize->setObjectName(QStringLiteral("dsbTileSize"));
    dsbTileSize->setMinimum(1.0);
    dsbTileSize->setMaximum(10000000.0);
    // A typed value out of range becomes the nearest limit rather than the value before.
    dsbTileSize->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    formLayout->addRow(label, dsbTileSize);
    label_2 = new QLabel(gbResolution);
    label_2->setObjectName(QStringLiteral("label_2"));
    sbTextureSize = new QSpinBox(gbResolution);
    sbTextureSize->setObjectName(QStringLiteral("sbTextureSize"));
    sbTextureSize->setMinimum(1);
    sbTextureSize->setMaximum(1000000);
    // The arrows go up in twos from the minimum: 1, 3, 5. Even sizes have to be typed.
    sbTextureSize->setSingleStep(2);
    sbTextureSize->setValue(1);
    sbTextureSize->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    formLayout->addRow(label_2, sbTextureSize);
    label_3 = new QLabel(gbResolution);
    label_3->setObjectName(QStringLiteral("label_3"));
    cbLOD = new QComboBox(gbResolution);
    cbLOD->setObjectName(QStringLiteral("cbLOD"));
    formLayout->addRow(label_3, cbLOD);
    // The form layout was made without a parent; adding it here hands it to the group box's
    // layout, which then owns it.
    verticalLayout_2->addLayout(formLayout);
    verticalLayout->addWidget(gbResolution);
    retranslateUi(page);
}

void Ui_PerformanceSettings::retranslateUi(QWidget* page)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("PerformanceSettings", text); };
    page->setWindowTitle(tr("Form"));
    gbResolution->setTitle(tr("Scenario Resolution"));
    label->setText(tr("Tile Size:"));
    label_2->setText(tr("Texture Size:"));
    label_3->setText(tr("LOD:"));
}

PerformanceSettings::PerformanceSettings(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_ui(new Ui_PerformanceSettings)
{
    m_ui->setupUi(this);
    // A QMap is walked in the order of its keys, so the entries of the combo box follow the
    // numeric values of the levels, not the order of these inserts. Code that needs an entry must
    // therefore look it up by text and not assume an index.
    m_levelNames.insert(GeneratorLOD_High, tr("High"));
    m_levelNames.insert(GeneratorLOD_Medium, tr("Medium"));
    m_levelNames.insert(GeneratorLOD_Low, tr("Low"));
    for (const QString& levelName : m_levelNames) {
        m_ui->cbLOD->addItem(levelName);
    }
}

PerformanceSettings::~PerformanceSettings()
{
    // The widgets belong to the page as its children; only the struct of pointers is freed here.
    delete m_ui;
}

void PerformanceSettings::loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name)
{
    Q_UNUSED(name);
    if (!scenario) {
        return;
    }
    // The spin box clamps and also rounds to its decimals, two by default in Qt. A record with 0.5
    // shows 1.00, and applying the untouched page then stores 1.
    m_ui->dsbTileSize->setValue(scenario->getTileSize());
    // Beyond the spin box's range shows (and later stores) its maximum, not a wrapped value.
    const uint64_t imageSize = scenario->getMaxImageSize();
    // Compared in 64 bits before the cast to int. A size of 4294967297 shows as 1000000, while
    // casting it first would typically give 1.
    m_ui->sbTextureSize->setValue(imageSize > uint64_t(m_ui->sbTextureSize->maximum())
                                      ? m_ui->sbTextureSize->maximum()
                                      : int(imageSize));
    m_ui->cbLOD->setCurrentIndex(lodIndex(*scenario));
}

bool PerformanceSettings::applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply)
{
    Q_UNUSED(error);
    if (!scenario) {
        return false;
    }
    // There is nothing to refuse, so a mere check ends here and the record stays unchanged.
    if (!apply) {
        return true;
    }
    // Both spin boxes stay within values the record accepts (at least 1), so the setters hold.
    scenario->setTileSize(m_ui->dsbTileSize->value());
    scenario->setMaxImageSize(uint64_t(m_ui->sbTextureSize->value()));
    // Looks the map up backwards, from name to number. Low is the fallback for a text the map does
    // not hold, such as that of a combo box without a selection.
    const int level = m_levelNames.key(m_ui->cbLOD->currentText(), GeneratorLOD_Low);
    scenario->setLoD(GeneratorLOD(level));
    return true;
}

// Goes from the number to the name and from there to the position in the combo box. A level
// missing from the map finds no entry and falls back to Medium, so applying the page afterwards
// stores Medium in place of the unknown level.
int PerformanceSettings::lodIndex(const Scenario& scenario) const
{
    int index = m_ui->cbLOD->findText(m_levelNames.value(scenario.getLoD()),
                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        index = m_ui->cbLOD->findText(m_levelNames.value(GeneratorLOD_Medium),
                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    return index;
}

} // namespace kvo
