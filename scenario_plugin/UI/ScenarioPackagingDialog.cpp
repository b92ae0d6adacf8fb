/*
 * Lets the user pick a package file, a web folder or both, clears whatever stands at those targets
 * and exports the scenario there. The caller hands over the record first, which fills the form and
 * sets which controls are usable. Creating then runs in a fixed order: ask about and delete
 * existing targets, hide, export, report, open the results, store the options. A refusal or failed
 * deletion stops before the export and leaves the form open with the record unchanged.
 */
#include "scenario_plugin/UI/ScenarioPackagingDialog.h"

#include "scenario_plugin/Core/GuardedStep.h"
#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioMessage.h"
#include "scenario_plugin/Core/WorkerWait.h"

#include "core_api/Logger/UXRLogger.h"

#include "YMR_Core/File.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

namespace kvo {

namespace {

// A reference to the shared log source, so the messages and the export step of this dialog report
// under one source.
const LogSource& packagingLog = scenariolog::Scenario;

// Makes the narrow button beside a path field. It has no text yet; retranslateUi sets it.
QPushButton* browseButton(QDialog* dialog, const char* name)
{
    auto* button = new QPushButton(dialog);
    button->setObjectName(QLatin1String(name));
    button->setMaximumWidth(30);
    return button;
}

} // namespace

void Ui_ScenarioPackagingDialog::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("ScenarioPackagingDialog"));
    dialog->resize(485, 197);
    auto* main = new QVBoxLayout(dialog);
    chbITunes = new QCheckBox(dialog);
    chbITunes->setObjectName(QStringLiteral("chbITunes"));
    main->addWidget(chbITunes);
    auto* iTunesRow = new QHBoxLayout;
    iTunesRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    // The fixed 18 pixel spacer indents the path row under its check box. The grid below uses the
    // same width, so both path fields line up.
    iTunesRow->addItem(new QSpacerItem(18, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    leITunes = new QLineEdit(dialog);
    leITunes->setObjectName(QStringLiteral("leITunes"));
    iTunesRow->addWidget(leITunes);
    pbITunes = browseButton(dialog, "pbITunes");
    iTunesRow->addWidget(pbITunes);
    main->addLayout(iTunesRow);
    chbWeb = new QCheckBox(dialog);
    chbWeb->setObjectName(QStringLiteral("chbWeb"));
    main->addWidget(chbWeb);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->addItem(new QSpacerItem(18, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 0);
    leWeb = new QLineEdit(dialog);
    leWeb->setObjectName(QStringLiteral("leWeb"));
    grid->addWidget(leWeb, 0, 1);
    pbWeb = browseButton(dialog, "pbWeb");
    grid->addWidget(pbWeb, 0, 2);
    chbBrowser = new QCheckBox(dialog);
    chbBrowser->setObjectName(QStringLiteral("chbBrowser"));
    // Column 1 puts this box under the folder field, inside the indent, as it depends on the web
    // package being ticked.
    grid->addWidget(chbBrowser, 1, 1);
    main->addLayout(grid);
    chbShowFiles = new QCheckBox(dialog);
    chbShowFiles->setObjectName(QStringLiteral("chbShowFiles"));
    main->addWidget(chbShowFiles);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pbCreate = new QPushButton(dialog);
    pbCreate->setObjectName(QStringLiteral("pbCreate"));
    buttons->addWidget(pbCreate);
    pbCancel = new QPushButton(dialog);
    pbCancel->setObjectName(QStringLiteral("pbCancel"));
    buttons->addWidget(pbCancel);
    main->addLayout(buttons);
    // Has to come last, because it writes to the widgets created above.
    retranslateUi(dialog);
}

void Ui_ScenarioPackagingDialog::retranslateUi(QDialog* dialog)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("ScenarioPackagingDialog", text); };
    dialog->setWindowTitle(tr("Create Scenario Files"));
    chbITunes->setText(tr("Package for iTunes"));
    pbITunes->setText(QStringLiteral("..."));
    chbWeb->setText(tr("Package for Web Viewer"));
    pbWeb->setText(QStringLiteral("..."));
    chbBrowser->setText(tr("Open in default browser"));
    chbShowFiles->setText(tr("Show files after publish"));
    pbCreate->setText(tr("Create"));
    pbCancel->setText(tr("Cancel"));
}

ScenarioPackagingDialog::ScenarioPackagingDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(new Ui_ScenarioPackagingDialog)
{
    m_ui->setupUi(this);
    connect(m_ui->pbITunes, &QPushButton::clicked, this, &ScenarioPackagingDialog::selectFile);
    connect(m_ui->pbWeb, &QPushButton::clicked, this, &ScenarioPackagingDialog::selectFolder);
    connect(m_ui->chbITunes, &QCheckBox::stateChanged, this, &ScenarioPackagingDialog::updateControls);
    connect(m_ui->chbWeb, &QCheckBox::stateChanged, this, &ScenarioPackagingDialog::updateControls);
    connect(m_ui->chbShowFiles, &QCheckBox::stateChanged, this, &ScenarioPackagingDialog::updateControls);
    connect(m_ui->pbCreate, &QPushButton::clicked, this, &ScenarioPackagingDialog::accept);
    connect(m_ui->pbCancel, &QPushButton::clicked, this, &ScenarioPackagingDialog::reject);
    // Takes away the title bar's help button and keeps the other flags. Qt hides a visible window
    // when its flags change, so this belongs in the constructor, before the dialog is shown.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

ScenarioPackagingDialog::~ScenarioPackagingDialog()
{
    // Frees the struct of pointers; the widgets themselves are destroyed as children of the
    // dialog.
    delete m_ui;
}

// Fills the form from the options kept in the record. With a null scenario the controls keep their
// state, and accept returns at once.
void ScenarioPackagingDialog::setScenario(Scenario* scenario, const QString& name)
{
    m_scenario = scenario;
    m_name = name;
    if (!scenario) {
        return;
    }
    const QString lastWeb = QString::fromStdWString(scenario->getLastSaveDir());
    // accept stores the folder with a trailing slash, and absolutePath drops it again: a stored
    // "C:/out/" is shown as "C:/out". A record without a stored folder starts in the home
    // directory.
    m_ui->leWeb->setText(lastWeb.isEmpty() ? QDir::homePath() : QDir(lastWeb).absolutePath());
    const QString lastPackage = QString::fromStdWString(scenario->getLastSaveITunes());
    // Without an earlier package the proposal is built from the scenario's name, so "Tour" gives
    // Tour.qmsz in the home directory.
    m_ui->leITunes->setText(lastPackage.isEmpty()
                                ? QDir(QDir::homePath()).filePath(name + QStringLiteral(".qmsz"))
                                : QFileInfo(lastPackage).absoluteFilePath());
    m_ui->chbBrowser->setChecked(scenario->openInBrowser());
    m_ui->chbShowFiles->setChecked(scenario->showFilesAfterPublishing());
    m_ui->chbITunes->setChecked(scenario->enableITunesPackage());
    m_ui->chbWeb->setChecked(scenario->enableWebPackage());
    // A check box signals only when its state changes, so a record whose options match the current
    // boxes would trigger no update. The direct call covers that case.
    updateControls();
}

// Derives each enabled state from the two package boxes, so it can run at any time and in any
// order. With just the web box ticked, the folder row, the browser box, the show-files box and
// Create are usable and the package row is not. With neither ticked, Create is disabled.
void ScenarioPackagingDialog::updateControls()
{
    const bool iTunes = m_ui->chbITunes->isChecked();
    const bool web = m_ui->chbWeb->isChecked();
    m_ui->leITunes->setEnabled(iTunes);
    m_ui->pbITunes->setEnabled(iTunes);
    m_ui->leWeb->setEnabled(web);
    m_ui->pbWeb->setEnabled(web);
    m_ui->chbBrowser->setEnabled(web);
    m_ui->chbShowFiles->setEnabled(iTunes || web);
    m_ui->pbCreate->setEnabled(iTunes || web);
}

void ScenarioPackagingDialog::selectFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select target directory"),
                                                             m_ui->leWeb->text(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) {
        m_ui->leWeb->setText(folder);
    }
}

void ScenarioPackagingDialog::selectFile()
{
    // The file chooser's own overwrite question is switched off because accept asks it. That also
    // covers a path typed into the field, and the user is not asked twice.
    const QString file = QFileDialog::getSaveFileName(this, tr("Select target file"), m_ui->leITunes->text(),
                                                      tr("Scenario Package (*.qmsz)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty()) {
        m_ui->leITunes->setText(file);
    }
}

// Returning before hide() keeps the dialog open, so the user can choose another target and try
// again.
void ScenarioPackagingDialog::accept()
{
    if (!m_scenario) {
        return;
    }
    QString mobilePath;
    QString webFolder;
    if (m_ui->chbITunes->isChecked()) {
        mobilePath = m_ui->leITunes->text();
        if (File::Exists(mobilePath.toStdWString())) {
            if (!ScenarioMessage::question(
                    packagingLog, this, tr("Scenario Package Exists"),
                    tr("A scenario package with the name '%1' already exists.\n\nAre you "
                       "sure you want to continue and overwrite '%1'?")
                        .arg(mobilePath))) {
                return;
            }
            // A failed removal matters only if the file is still there; one that vanished in the
            // meantime is no obstacle.
            if (!File::Remove(mobilePath.toStdWString()) && File::Exists(mobilePath.toStdWString())) {
                ScenarioMessage::warning(packagingLog, this, tr("File Error"),
                                         tr("Could not delete the existing file:\n\n%1.").arg(mobilePath));
                return;
            }
        }
    }
    if (m_ui->chbWeb->isChecked()) {
        webFolder = QDir(m_ui->leWeb->text()).absolutePath();
        // absolutePath ends in a slash only for a root, so "C:/" stays as it is and "C:/out"
        // becomes "C:/out/". The joins below rely on exactly one slash.
        if (!webFolder.endsWith(QLatin1Char('/'))) {
            webFolder += QLatin1Char('/');
        }
        // Just the subfolder named after the scenario is checked and replaced, not the chosen
        // folder. With "C:/out/" and "Tour" that is "C:/out/Tour/", and its neighbours in
        // "C:/out/" stay.
        const QString target = webFolder + m_name + QLatin1Char('/');
        if (File::Exists(target.toStdWString())) {
            bool overwrite = false;
            if (ScenarioMessage::isInteractive()) {
                QMessageBox box(
                    QMessageBox::Warning, tr("Directory Exists"),
                    tr("A directory with the name '%1' already exists and if you proceed all the data "
                       "it contains will be removed.\n\nAre you sure you want to continue and "
                       "overwrite: '%1'?")
                        .arg(target),
                    QMessageBox::Cancel);
                box.setTextFormat(Qt::PlainText); // the folder holds the scenario's name
                QPushButton* yes = box.addButton(tr("Overwrite"), QMessageBox::YesRole);
                box.exec();
                // Only a click on Overwrite counts as consent. Cancel or closing the box leaves
                // the flag false.
                overwrite = box.clickedButton() == yes;
            } else {
                // With nobody to ask, the flag stays false, so an existing directory ends the run
                // instead of being deleted.
                ScenarioMessage::warning(packagingLog, this, tr("Directory Exists"),
                                         tr("'%1' already exists; it is left as it is.").arg(target));
            }
            if (!overwrite) {
                return;
            }
            if (!File::DeleteFolder(target.toStdWString(), true) && File::Exists(target.toStdWString())) {
                ScenarioMessage::warning(
                    packagingLog, this, tr("Publish Scenario"),
                    tr("Could not delete the existing target directory:\n\n%1.").arg(target));
                return;
            }
        }
    }

    // In a modal run this tells exec() to finish, but exec() returns only after this method does.
    // The result set by QDialog::accept further down therefore still counts, and after a failed
    // export it stays Rejected.
    hide();
    const bool iTunes = m_ui->chbITunes->isChecked();
    const bool web = m_ui->chbWeb->isChecked();
    if (iTunes || web) {
        const Scenario* scenario = m_scenario;
        // The strings are converted here and copied into the lambda, so the worker does not read
        // the widgets or m_name. The scenario itself is passed as a plain pointer and must stay
        // alive until the step has returned.
        const std::wstring name = m_name.toStdWString();
        const std::wstring mobile = mobilePath.toStdWString();
        const std::wstring folder = webFolder.toStdWString();
        // Why the export failed, as the run logged it on the worker.
        std::wstring why;
        const bool written = runGuardedStep<bool>(
            [scenario, name, mobile, folder] { return scenario->preview(name, mobile, folder); }, false,
            packagingLog, 16, tr("Publishing Scenario %1").arg(m_name), why);
        if (!written) {
            // The reason logged by the run is shown when there is one; otherwise the message
            // points to the log.
            ScenarioMessage::critical(
                packagingLog, this, tr("Export Scenario Failed"),
                why.empty() ? tr("The scenario '%1' could not be exported. Please check the log file for "
                                 "detailed information.")
                                  .arg(m_name)
                            : tr("The scenario '%1' could not be exported:\n\n%2")
                                  .arg(m_name, QString::fromStdWString(why)));
        } else {
            ScenarioMessage::resourcesLeftOut(packagingLog, this, m_scenario->resourcesLeftOut(),
                                              m_scenario->texturesReplaced());
            // The last targets are stored after a successful export only, so a failed run keeps
            // the earlier proposals.
            if (web) {
                m_scenario->setLastSaveDir(folder);
                if (m_ui->chbBrowser->isChecked()) {
                    // The scenario's name occurs twice in the path: with "C:/out/" and "Tour" the
                    // page is C:/out/Tour/Tour/html/index.html. Changing the folder layout of the
                    // export means changing this path too.
                    QDesktopServices::openUrl(QUrl::fromLocalFile(
                        webFolder + m_name + QLatin1Char('/') + m_name + QStringLiteral("/html/index.html")));
                }
                if (m_ui->chbShowFiles->isChecked()) {
                    QDesktopServices::openUrl(QUrl::fromLocalFile(webFolder));
                }
            }
            if (iTunes) {
                m_scenario->setLastSaveITunes(mobile);
                if (m_ui->chbShowFiles->isChecked()) {
                    // Opens the folder that holds the package, not the package file.
                    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(mobilePath).absolutePath()));
                }
            }
            UXRLogger::LogUsage(UXRLogger::PublishScenario_Local);
            QDialog::accept();
        }
    }
    // The four options are stored after a failed export as well, so the next run starts with the
    // user's last choices.
    m_scenario->openInBrowser(m_ui->chbBrowser->isChecked());
    m_scenario->showFilesAfterPublishing(m_ui->chbShowFiles->isChecked());
    m_scenario->enableITunesPackage(iTunes);
    m_scenario->enableWebPackage(web);
}

} // namespace kvo
