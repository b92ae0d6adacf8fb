/*
 * Asks for the group, the visibility and the description of a scenario and uploads it.
 * publishScenario is the way in: it makes sure of a valid login first, because the dialog fills
 * its group chooser from the login session. The constructor prepares the choices, and accept saves
 * the description, runs the upload and closes the dialog only when that succeeded. The scenario is
 * a plain pointer that the dialog uses but does not own, so it must outlive the dialog.
 */
#include "scenario_plugin/UI/PublishScenarioDialog.h"

#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioManager.h"
#include "scenario_plugin/Core/ScenarioService.h"
#include "scenario_plugin/UI/UploadFinishedDialog.h"

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/UserPreferenceInfo.h"
#include "service_plugin/Core/Service.h"
#include "service_plugin/Dialogs/CommonBehaviourDialog.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/Widgets/DialogHooks.h"

#include "core_api/Logger/UXRLogger.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvo {

void Ui_PublishScenarioDialog::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("PublishScenarioDialog"));
    dialog->resize(485, 252);
    auto* main = new QVBoxLayout(dialog);
    main->setObjectName(QStringLiteral("verticalLayout"));
    tlName = new QLabel(dialog);
    tlName->setObjectName(QStringLiteral("tlName"));
    tlName->setTextFormat(Qt::PlainText); // the scenario's name, as its author typed it
    main->addWidget(tlName);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto* label = new QLabel(dialog);
    // retranslateUi finds this label and label_2 by their object names, as they have no member
    // here. It uses the result without a null check, so a name must be changed in both places.
    label->setObjectName(QStringLiteral("label"));
    grid->addWidget(label, 0, 0);
    cbPublishTo = new QComboBox(dialog);
    cbPublishTo->setObjectName(QStringLiteral("cbPublishTo"));
    grid->addWidget(cbPublishTo, 0, 1);
    chbPublic = new QCheckBox(dialog);
    chbPublic->setObjectName(QStringLiteral("chbPublic"));
    grid->addWidget(chbPublic, 1, 1);
    auto* label2 = new QLabel(dialog);
    label2->setObjectName(QStringLiteral("label_2"));
    label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(label2, 2, 0);
    pteDescription = new QPlainTextEdit(dialog);
    pteDescription->setObjectName(QStringLiteral("pteDescription"));
    grid->addWidget(pteDescription, 2, 1);
    main->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    // The expanding spacer takes the free width and pushes both buttons to the right.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pbPublish = new QPushButton(dialog);
    pbPublish->setObjectName(QStringLiteral("pbPublish"));
    buttons->addWidget(pbPublish);
    pbCancel = new QPushButton(dialog);
    pbCancel->setObjectName(QStringLiteral("pbCancel"));
    buttons->addWidget(pbCancel);
    main->addLayout(buttons);
    retranslateUi(dialog);
}

void Ui_PublishScenarioDialog::retranslateUi(QDialog* dialog)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("PublishScenarioDialog", text); };
    dialog->setWindowTitle(tr("Publish Scenario"));
    // Only a filler until the constructor sets the scenario's name. Running this function again
    // later would put the filler back over the name.
    tlName->setText(tr("TextLabel"));
    dialog->findChild<QLabel*>(QStringLiteral("label"))->setText(tr("Publish To:"));
    chbPublic->setText(tr("Make Public (No Login Required)"));
    dialog->findChild<QLabel*>(QStringLiteral("label_2"))->setText(tr("Description:"));
    pbPublish->setText(tr("Publish"));
    pbCancel->setText(tr("Cancel"));
}

void PublishScenarioDialog::publishScenario(Scenario* scenario, const QString& name, QWidget* parent,
                                            Qt::WindowFlags flags)
{
    Service* service = Service::Instance();
    if (!service) {
        return;
    }
    LoginManager& login = service->GetLoginManager();
    if (!login.IsLoginValid()) {
        login.OnLogin();
    }
    // OnLogin's outcome is read by asking again. If there is still no valid login, for instance
    // after the user gave up, publishing ends without a message.
    if (!login.IsLoginValid()) {
        return;
    }
    PublishScenarioDialog dialog(scenario, name, service, parent, flags);
    dialog.exec();
}

PublishScenarioDialog::PublishScenarioDialog(Scenario* scenario, const QString& name, Service* service,
                                             QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(new Ui_PublishScenarioDialog), m_scenario(scenario), m_name(name)
{
    Q_UNUSED(service);
    m_ui->setupUi(this);
    // Takes the question mark button out of the title bar, as the dialog offers no context help.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Covers the filling of the groups and the reading of the preference. The matching restore
    // stands after both.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QFont bold = m_ui->tlName->font();
    bold.setBold(true);
    bold.setPointSize(12);
    m_ui->tlName->setFont(bold);
    m_ui->tlName->setText(name);
    if (scenario) {
        m_ui->pteDescription->appendPlainText(QString::fromStdWString(scenario->getDescription()));
    }
    LoginSession* session = LoginSession::Current();
    // Without a session the chooser is set up with an empty user name.
    m_groups.SetUpComboBox(m_ui->cbPublishTo,
                           session ? session->GetHelixidInfo().GetLoginUserName() : QString(), QString(),
                           false);
    // With no group to choose there is no target, so publishing is blocked and only cancelling is
    // left.
    m_ui->pbPublish->setEnabled(m_ui->cbPublishTo->count() > 0);
    AccessInfo lastUsed;
    // The last used group is a convenience, so a failure to read it must not keep the dialog from
    // opening. Catching it here also lets control reach the restore of the cursor.
    try {
        lastUsed = DialogHooks::GetUserPreferenceManager().GetUserPreference(false).GetLastUsedGroup();
    } catch (...) {
        // Without a preference the chooser keeps the selection it got when it was filled.
    }
    // After a failure lastUsed is still default-constructed and goes through the same test; a
    // group that is not valid is passed on as 0.
    m_groups.SetCurrent(lastUsed.IsGroupValid() ? lastUsed.GetGroupId() : 0);
    QApplication::restoreOverrideCursor();
    connect(m_ui->pbPublish, &QPushButton::clicked, this, &PublishScenarioDialog::accept);
    connect(m_ui->pbCancel, &QPushButton::clicked, this, &PublishScenarioDialog::reject);
}

PublishScenarioDialog::~PublishScenarioDialog()
{
    delete m_ui;
}

// Replaces QDialog's accept, which would close the dialog at once. The base version is called at
// the very end and only after a successful upload, so after a failure the user can try again.
void PublishScenarioDialog::accept()
{
    if (!m_scenario) {
        return;
    }
    // Stored and saved before the upload, so the text typed here survives a failed upload and is
    // there when the dialog is opened again.
    m_scenario->setDescription(m_ui->pteDescription->toPlainText().toStdWString());
    ScenarioManager::Instance()->saveScenarios();
    // The chooser may have no current group; a default AccessInfo is passed then. The access is
    // held by value, so the steps after the upload use the same one as the upload.
    const AccountGroupInfo* group = m_groups.GetCurrent();
    const AccessInfo access = group ? group->GetAccessInfo() : AccessInfo();
    // Disabled rather than hidden while the upload runs: hiding a modal dialog ends its run, and
    // after a failure the user is to see it again with the choices made.
    setEnabled(false);
    const bool uploaded =
        ScenarioService::uploadScenario(m_scenario, m_name, access, m_ui->chbPublic->isChecked(), this);
    // Enabled again before the result is examined, so the dialog can be used after either outcome.
    setEnabled(true);
    if (uploaded) {
        // Remembered only after a success; a failed attempt leaves the last used group as it was.
        CommonBehaviourDialog::SetLastUsedGroup(access);
        UXRLogger::LogUsage(UXRLogger::PublishScenario);
        UploadFinishedDialog finished(access, m_name, m_ui->chbPublic->isChecked(), this);
        finished.exec();
        // Ends the dialog's run with Accepted, once the user has dismissed the closing message.
        QDialog::accept();
    }
}

} // namespace kvo
