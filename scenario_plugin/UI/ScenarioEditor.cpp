/*
 * Puts six settings pages into one dialog and runs them as a group through ScenarioSettingsBase:
 * loadPages fills them from the record, applyPages checks and then writes them. Ok and the two
 * hand-over actions all pass through applyPages, so refused input is neither accepted nor handed
 * to the explorer. The pages work on the caller's shared_ptr itself, which is held by reference.
 * The area and home pages can send the editor out of sight for a pick; its modal run goes on
 * meanwhile, and the matching finished slot shows the editor again or rejects it.
 */
#include "scenario_plugin/UI/ScenarioEditor.h"

#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/UI/AOISettings.h"
#include "scenario_plugin/UI/HomePosition.h"
#include "scenario_plugin/UI/PerformanceSettings.h"
#include "scenario_plugin/UI/ReelcastSettings.h"
#include "scenario_plugin/UI/ScenarioExplorer.h"
#include "scenario_plugin/UI/ScenarioNameDecs.h"
#include "scenario_plugin/UI/ScenarioSettings.h"
#include "scenario_plugin/UI/ScenarioSettingsBase.h"

#include "YMR_Core/DateTime.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVector>

namespace kvo {

namespace {

QToolButton* editorToolButton(QDialog* dialog, const char* name)
{
    auto* button = new QToolButton(dialog);
    button->setObjectName(QLatin1String(name));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    return button;
}

} // namespace

void Ui_ScenarioEditor::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("ScenarioEditor"));
    dialog->resize(431, 170);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/Icons/icon.png")));
    actionPublish = new QAction(dialog);
    actionPublish->setObjectName(QStringLiteral("actionPublish"));
    actionPublish->setIcon(QIcon(QStringLiteral(":/Icons/scenario_publish_32.png")));
    actionCreate_File = new QAction(dialog);
    actionCreate_File->setObjectName(QStringLiteral("actionCreate_File"));
    actionCreate_File->setIcon(QIcon(QStringLiteral(":/Icons/scenario_createfile_32.png")));

    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // Left empty here; the constructor fills it with the pages. It spans all five columns, which
    // the buttons below share, and the expanding spacer in column 3 pushes the button box to the
    // right.
    vLayout = new QVBoxLayout;
    vLayout->setObjectName(QStringLiteral("vLayout"));
    gridLayout->addLayout(vLayout, 0, 0, 1, 5);
    pbCreateFile = editorToolButton(dialog, "pbCreateFile");
    gridLayout->addWidget(pbCreateFile, 1, 0, 1, 2);
    pbPublish = editorToolButton(dialog, "pbPublish");
    gridLayout->addWidget(pbPublish, 1, 2);
    gridLayout->addItem(new QSpacerItem(164, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttonBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    gridLayout->addWidget(buttonBox, 1, 4);

    retranslateUi(dialog);
    // QDialog::accept is virtual, so Ok arrives in ScenarioEditor::accept, which keeps the dialog
    // open when a page refuses its input.
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

void Ui_ScenarioEditor::retranslateUi(QDialog* dialog)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("ScenarioEditor", text); };
    dialog->setWindowTitle(tr("Scenario Package"));
    actionPublish->setText(tr("Publish"));
    actionPublish->setToolTip(tr("Publish the selected scenario to Zenolith Velmora."));
    actionCreate_File->setText(tr("Create File"));
    actionCreate_File->setToolTip(tr("Create the selected scenario and store it in the file system."));
}

// The order of the addPage calls is the order in which the pages load, apply and have their
// messages numbered. loadPages comes last, when all pages exist and are connected.
ScenarioEditor::ScenarioEditor(std::shared_ptr<Scenario>& scenario, const QString& name,
                               ScenarioExplorer* explorer, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(new Ui_ScenarioEditor), m_scenario(scenario), m_name(name),
      m_explorer(explorer)
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    const bool withExplorer = !m_explorer.isNull();
    m_ui->actionPublish->setEnabled(withExplorer);
    m_ui->actionCreate_File->setEnabled(withExplorer);
    // A tool button takes its icon, tooltip and enabled state from its default action, so enabling
    // or disabling the action is enough.
    m_ui->pbPublish->setDefaultAction(m_ui->actionPublish);
    m_ui->pbCreateFile->setDefaultAction(m_ui->actionCreate_File);
    connect(m_ui->actionPublish, &QAction::triggered, this, &ScenarioEditor::publishToService);
    connect(m_ui->actionCreate_File, &QAction::triggered, this, &ScenarioEditor::publishToFile);

    auto* namePage = new ScenarioNameDecs(this, Qt::WindowFlags(), m_explorer.data(), this);
    m_ui->vLayout->addWidget(namePage);
    addPage(namePage);

    m_areaPage = new AOISettings(this);
    connect(m_areaPage, &AOISettings::startingInteractiveSelection, this,
            &ScenarioEditor::onInteractiveSelection);
    connect(m_areaPage, &AOISettings::finishedInteractiveSelection, this,
            &ScenarioEditor::onAOISelectionFinished);
    addPage(m_areaPage);
    m_homePage = new HomePosition(this);
    connect(m_homePage, &HomePosition::startingInteractiveDefinition, this,
            &ScenarioEditor::onInteractiveSelection);
    connect(m_homePage, &HomePosition::finishedInteractiveDefinition, this,
            &ScenarioEditor::onHomePositionSelectionFinished);
    addPage(m_homePage);
    auto* sideBySide = new QHBoxLayout;
    sideBySide->addWidget(m_areaPage);
    sideBySide->addWidget(m_homePage);
    m_ui->vLayout->addLayout(sideBySide);

    auto* reelcastPage = new ReelcastSettings(this);
    m_ui->vLayout->addWidget(reelcastPage);
    addPage(reelcastPage);
    auto* settingsPage = new ScenarioSettings(this);
    m_ui->vLayout->addWidget(settingsPage);
    addPage(settingsPage);
    auto* performancePage = new PerformanceSettings(this);
    m_ui->vLayout->addWidget(performancePage);
    addPage(performancePage);

    loadPages();
}

ScenarioEditor::~ScenarioEditor()
{
    delete m_ui;
}

// The page's class must name ScenarioSettingsBase in Q_INTERFACES; otherwise the cast yields null,
// and loadPages and applyPages call through the entries without a check.
void ScenarioEditor::addPage(QWidget* page)
{
    m_pages.append(qobject_cast<ScenarioSettingsBase*>(page));
}

void ScenarioEditor::loadPages()
{
    for (ScenarioSettingsBase* page : m_pages) {
        page->loadSettings(m_scenario, m_name);
    }
}

// Runs all pages with apply false to collect refusals, and again with apply true only when there
// were none. A refusal does not stop a pass, so the box lists the messages of all pages that
// objected.
bool ScenarioEditor::applyPages()
{
    // Each page gets its own error text, so that no message is repeated under a later number.
    auto runPages = [this](bool apply) {
        QVector<QString> messages;
        for (ScenarioSettingsBase* page : m_pages) {
            QString error;
            if (!page->applySettings(m_scenario, error, apply)) {
                // showInvalidInput puts the line breaks between messages itself; trailing ones
                // would leave blank lines in the box.
                while (error.endsWith(QLatin1Char('\n'))) {
                    error.chop(1);
                }
                messages.append(error);
            }
        }
        return messages;
    };
    QVector<QString> messages = runPages(false);
    if (messages.isEmpty()) {
        // Applying can still fail where the store refuses a name; that is no success either.
        messages = runPages(true);
        if (messages.isEmpty()) {
            m_scenario->setLastEditDate(DateTime::Now().ToString());
            return true;
        }
    }
    showInvalidInput(messages);
    return false;
}

// Needs at least one message, since it reads first(). A single message is shown bare; two become
// "1. A" and "2. B" on separate lines, because the loop numbers index 1 as 2.
void ScenarioEditor::showInvalidInput(const QVector<QString>& messages)
{
    QString text;
    if (messages.size() == 1) {
        text = messages.first();
    } else {
        text = tr("1. ") + messages.first();
        for (int i = 1; i < messages.size(); ++i) {
            text += QLatin1Char('\n') + QString::number(i + 1) + tr(". ") + messages.at(i);
        }
    }
    QMessageBox box(QMessageBox::NoIcon, tr("Invalid Input"), text, QMessageBox::Ok, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setIconPixmap(QPixmap(QStringLiteral(":/Icons/warning_32.png")));
    box.setTextFormat(Qt::PlainText); // the messages quote names as typed
    box.exec();
}

void ScenarioEditor::accept()
{
    if (applyPages()) {
        QDialog::accept();
    }
}

void ScenarioEditor::publishToService()
{
    handOver(&ScenarioExplorer::openPublishDialog);
}

void ScenarioEditor::publishToFile()
{
    handOver(&ScenarioExplorer::openPackagingDialog);
}

// Shared path of both actions, which differ only in the explorer method passed in. The pages write
// the record before that method receives it, and the editor is hidden but still running during the
// call.
void ScenarioEditor::handOver(void (ScenarioExplorer::*open)(Scenario*, const QString&))
{
    // The QPointer turns null if the explorer is destroyed while the editor is open, even though
    // the actions were enabled at the start.
    if (!m_explorer || !applyPages()) {
        return;
    }
    stepAside();
    (m_explorer.data()->*open)(m_scenario.get(), m_name);
    // Closing a shown modal dialog rejects it: the caller neither refreshes nor saves again.
    show();
    // Closing the editor while it is hidden would not reject it, and the run that stepAside kept
    // alive would go on.
    close();
}

void ScenarioEditor::onInteractiveSelection()
{
    stepAside();
}

void ScenarioEditor::stepAside()
{
    // QDialog's own hide would end a running exec(); the widget's hide keeps the run going. Moving
    // to where it is keeps the editor from being re-centred on its parent when it shows again.
    QWidget::setVisible(false);
    move(pos());
}

// Previews the default home view for a new area. The area page writes its input into a copy,
// initDefaultHomePosition works on that copy, and only the home page is reloaded from it; the real
// record gets the values later through applyPages. If the area page refuses, the home page keeps
// what it shows and the error text is dropped.
void ScenarioEditor::onAOISelectionFinished(bool modelClosed)
{
    if (modelClosed) {
        reject();
        return;
    }
    // The record itself changes only when the pages apply.
    auto preview = m_scenario ? std::make_shared<Scenario>(*m_scenario) : std::shared_ptr<Scenario>();
    QString scratch;
    if (m_areaPage->applySettings(preview, scratch, true)) {
        preview->initDefaultHomePosition();
        m_homePage->loadSettings(preview, m_name);
    }
    show();
}

// Unlike after an area pick, no other page is reloaded here, so showing the editor again is
// enough.
void ScenarioEditor::onHomePositionSelectionFinished(bool modelClosed)
{
    if (modelClosed) {
        reject();
        return;
    }
    show();
}

} // namespace kvo
