/*
 * Publishes the host's active document, with chosen proposals and notes, to a group in which the
 * user may publish. The constructor builds the controls, lists the proposals and then loads the
 * groups; each group change runs a role check that decides whether Publish is enabled and whether
 * the controls or the error text are visible. Publishing collects the inputs into a
 * PublishContext, hands it to the publish manager and keeps the result in m_lastResult. The dialog
 * is accepted only after a publish that returned code 0.
 */
#include "service_plugin/Dialogs/PublishModelDialog.h"

#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Dialogs/CommonBehaviourDialog.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/Model/PublishContext.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogFit.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/PlainTextEditWithSelectBehavior.h"
#include "ui_PublishModelDialog.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ProgressDialogEx.h"
#include "YMR_Framework/WaitCursor.h"
#include "core_api/Logger/UXRLogger.h"

#include <QListWidget>

#include <algorithm>

namespace kvo {

namespace {

const QString kPublishNoNotes = QStringLiteral("<none>");
const QString kPublishMaster = QStringLiteral("master");

} // namespace

// Draws the text from a copy of the option with the enabled state added, so the disabled "master"
// row does not look greyed out. The item itself stays disabled.
void ProposalDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                   const QString& text) const
{
    QStyleOptionViewItem enabled(option);
    enabled.state |= QStyle::State_Enabled;
    QItemDelegate::drawDisplay(painter, enabled, rect, text);
}

PublishModelDialog::PublishModelDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_PublishModelDialog>()), m_document(nullptr)
{
    WaitCursor wait;
    // -1 stands for "nothing published yet", because 0 means success in
    // on_pushButtonPublish_clicked.
    m_lastResult.code = -1;
    // These widgets have two owners, the shared pointer and the Qt parent. The members are
    // destroyed before the QWidget base deletes its children, and a deleted widget removes itself
    // from its parent, so neither is deleted twice.
    m_notes = std::make_shared<PlainTextEditWithSelectBehavior>(this);
    m_error = std::make_shared<ErrorMessageWidget>(this);
    m_proposals = std::make_shared<QListWidget>(this);
    // Taken once here: the proposal list, the model name and the publish call all use this
    // document. Without an application or an open document it stays null, the name is empty and
    // "master" is the only proposal listed.
    if (const KvoApplication* app = KvoApplication::Instance()) {
        m_document = app->GetActiveDocument();
    }
    m_ui->setupUi(this);

    m_notes->setObjectName(QStringLiteral("publishingNotes"));
    m_notes->setTabChangesFocus(true);
    m_notes->setPlainText(kPublishNoNotes);
    m_notes->SetSelectAllText(kPublishNoNotes);
    // With the placeholder selected and the focus set at the end of the constructor, the first
    // typed character replaces it.
    m_notes->selectAll();
    m_notes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_ui->publishGridLayout->addWidget(m_notes.get(), 4, 1, 2, 1);

    // This text serves the case where the role check succeeds but denies publishing; ShowError
    // puts the exception's text in its place.
    m_error->SetText(tr("Unable to publish to this service. You do not have the required permissions."));
    m_error->hide();
    m_error->SetLabelIndent(102);
    m_ui->publishGridLayout->addWidget(m_error.get(), 0, 0);

    m_proposals->setObjectName(QStringLiteral("proposalListWidget"));
    m_ui->publishGridLayout->addWidget(m_proposals.get(), 2, 1, 2, 1);

    m_ui->labelModelName->setText(m_document ? m_document->GetModelName() : QString());
    m_ui->labelModelName->adjustSize();

    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->checkBoxSendNotes->setChecked(true);
    m_ui->pushButtonPublish->setEnabled(false);

    setTabOrder(m_ui->groupButton, m_proposals.get());
    setTabOrder(m_proposals.get(), m_notes.get());
    setTabOrder(m_notes.get(), m_ui->checkBoxSendNotes);
    setTabOrder(m_ui->checkBoxSendNotes, m_ui->pushButtonPublish);
    setTabOrder(m_ui->pushButtonPublish, m_ui->pushButtonCancel);
    setTabOrder(m_ui->pushButtonCancel, m_ui->comboBoxGroup);
    setTabOrder(m_ui->comboBoxGroup, m_ui->groupButton);

    LoadProposals();
    LoadGroups();
    connect(m_ui->groupButton, &QPushButton::clicked, this, &PublishModelDialog::OnManageGroups);
    m_notes->setFocus();
}

PublishModelDialog::~PublishModelDialog() = default;

void PublishModelDialog::showEvent(QShowEvent* event)
{
    // The flag is set before the base handler runs, so the dialog is grown on its first show only
    // and later shows leave its size alone.
    const bool first = !m_shown;
    m_shown = true;
    QDialog::showEvent(event);
    if (first) {
        DialogFit::Grow(*this);
    }
}

// Puts "master" in row 0, ticked and disabled so that the user cannot clear it, and the document's
// other proposals below it, unticked. on_pushButtonPublish_clicked relies on row 0 being "master".
void PublishModelDialog::LoadProposals()
{
    m_proposals->setItemDelegate(new ProposalDelegate(m_proposals.get()));
    auto* master = new QListWidgetItem(kPublishMaster, m_proposals.get());
    master->setFlags(master->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    master->setCheckState(Qt::Checked);
    const QFontMetrics metrics(master->font());
    master->setSizeHint(QSize(metrics.horizontalAdvance(kPublishMaster), 24));

    QStringList names;
    QString error;
    if (m_document) {
        m_document->GetProposalHandler().GetProposals(names, error);
    }
    // "master" already has its own row. The match is case-sensitive, so a proposal called "Master"
    // stays in the list.
    names.removeAll(kPublishMaster);
    // Ignoring case gives "alpha", "Beta", "gamma"; a case-sensitive order would put "Beta" first.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, m_proposals.get());
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(metrics.horizontalAdvance(name), 24));
    }
}

bool PublishModelDialog::LoadGroups()
{
    // Filling the combo box changes its current index, and each change would start a role check.
    // The slot is therefore detached meanwhile and called once by hand when the selection is
    // settled.
    disconnect(m_ui->comboBoxGroup, qOverload<int>(&QComboBox::currentIndexChanged), this,
               &PublishModelDialog::OnGroupChanged);
    std::shared_ptr<ServiceException> failure;
    try {
        WaitCursor wait;
        const QString login = LoginSession::Current()
                                  ? LoginSession::Current()->GetHelixidInfo().GetLoginUserName()
                                  : QString();
        m_groups.SetUpComboBox(m_ui->comboBoxGroup, login, kstr_ROLE_PUBLISHER, false);
        // A single group is selected at once. With 0 or 3 groups the index is -1, so the user has
        // to make the choice.
        m_ui->comboBoxGroup->setCurrentIndex(m_ui->comboBoxGroup->count() == 1 ? 0 : -1);
        OnGroupChanged(m_ui->comboBoxGroup->currentIndex());
    } catch (...) {
        failure = ServiceException::Capture(logsrc::PublishModelDialog, __LINE__);
    }
    // The exception is held in failure until here so that the slot is connected again on both
    // paths; otherwise later group changes would go unnoticed after an error.
    connect(m_ui->comboBoxGroup, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PublishModelDialog::OnGroupChanged);
    if (failure) {
        m_ui->comboBoxGroup->clear();
        ShowError(*failure);
        return false;
    }
    return true;
}

// Ignores the index it is given and asks m_groups for the current group, which is why LoadGroups
// can call it directly.
void PublishModelDialog::OnGroupChanged(int)
{
    const AccountGroupInfo* group = m_groups.GetCurrent();
    const int groupId = group ? group->GetGroupId() : -1;
    // No group counts as -1, and ids below 1 are treated alike: Publish is disabled without a role
    // check, and the visibility of the controls is left as it was.
    if (groupId < 1) {
        m_ui->pushButtonPublish->setEnabled(false);
        return;
    }
    bool permitted = false;
    try {
        WaitCursor wait;
        const AccessInfo access = group->GetAccessInfo();
        const AccountUserInfo user = UserManager::GetCurrentAccountUser(access, true);
        const GroupUserInfo member =
            SecurityManager::GetGroupUserInfo(access, kstr_ROLE_PUBLISHER, user, ModelInfo(groupId));
        permitted =
            SecurityManager::HasPermission(member.GetEffectiveGroupUserRole(), kstr_ROLE_PUBLISHER, true);
    } catch (...) {
        // ShowError sets the message; as permitted is false, the two calls after the catch block
        // keep the button disabled and the error visible.
        ShowError(*ServiceException::Capture(logsrc::PublishModelDialog, __LINE__));
        permitted = false;
    }
    m_ui->pushButtonPublish->setEnabled(permitted);
    ShowPublishControls(permitted);
}

// Switches between two views, the publishing controls or the error text. Cancel is not in the
// list, so it stays available beside an error.
void PublishModelDialog::ShowPublishControls(bool visible)
{
    for (QWidget* widget :
         {static_cast<QWidget*>(m_notes.get()), static_cast<QWidget*>(m_ui->label),
          static_cast<QWidget*>(m_proposals.get()), static_cast<QWidget*>(m_ui->proposalLabel),
          static_cast<QWidget*>(m_ui->labelPublishModel), static_cast<QWidget*>(m_ui->labelModelName),
          static_cast<QWidget*>(m_ui->labelGroup), static_cast<QWidget*>(m_ui->comboBoxGroup),
          static_cast<QWidget*>(m_ui->groupButton), static_cast<QWidget*>(m_ui->checkBoxSendNotes),
          static_cast<QWidget*>(m_ui->pushButtonPublish)}) {
        widget->setVisible(visible);
    }
    m_error->setVisible(!visible);
}

void PublishModelDialog::ShowError(const ServiceException& e)
{
    m_error->SetText(tr("Unable to publish to this service.\n\n%1").arg(QString::fromUtf8(e.what())));
    m_ui->pushButtonPublish->setEnabled(false);
    ShowPublishControls(false);
}

void PublishModelDialog::OnManageGroups()
{
    m_ui->pushButtonPublish->setEnabled(false);
    const AccountGroupInfo* current = m_groups.GetCurrent();
    // The id is copied before the reload because the reload may replace the group objects, and
    // current must not be used after it. The id then finds the same group in the new list.
    const int groupId = current ? current->GetGroupId() : -1;
    DialogHooks::GetGroupManager().OnManageGroups();
    LoadGroups();
    m_groups.SetCurrent(groupId);
}

bool PublishModelDialog::SelectGroup(int groupId)
{
    return m_groups.SetCurrent(groupId) != nullptr;
}

void PublishModelDialog::on_pushButtonCancel_clicked()
{
    reject();
}

void PublishModelDialog::on_pushButtonPublish_clicked()
{
    if (m_ui->comboBoxGroup->currentIndex() < 0) {
        HostMessage::Critical(logsrc::PublishModelDialog, tr("Publish Model"),
                              tr("Details:\nPlease select a group."));
        return;
    }
    const AccountGroupInfo* group = m_groups.GetCurrent();
    if (!group || group->GetGroupId() < 0) {
        return;
    }
    const QString modelName = m_ui->labelModelName->text();
    // Lives until the function returns, on the failure path as well as on success, so it still
    // exists while the result messages are shown.
    ProgressDialogEx progress(tr("Publishing model %1").arg(modelName), this, true);

    PublishContext context{};
    context.document = m_document;
    context.accessInfo = group->GetAccessInfo();
    context.modelInfo = ModelInfo(group->GetGroupId(), 0, modelName);
    // The untouched placeholder is no description.
    const QString notes = m_notes->toPlainText();
    context.modelInfo.SetModelDescription(notes == kPublishNoNotes ? QString() : notes);
    context.sendNotification = m_ui->checkBoxSendNotes->isChecked();
    // Starts at 1 because row 0 is "master", which is ticked but not passed on as a proposal.
    // Ticks in rows 1 and 3 add two names.
    for (int row = 1; row < m_proposals->count(); ++row) {
        const QListWidgetItem* item = m_proposals->item(row);
        if (item->checkState() == Qt::Checked) {
            context.proposals.append(item->text());
        }
    }
    m_lastResult = DialogHooks::GetModelManager().GetModelPublishManager().PublishModel(&context);
    // A failure leaves the dialog open with its inputs, so the user can try again; m_published and
    // m_publishedAccess are not touched.
    if (m_lastResult.code != 0) {
        ShowFailure(m_lastResult);
        return;
    }
    // Copied from the context after the call, not from the controls, so anything PublishModel
    // writes through the pointer is kept.
    m_published = context.modelInfo;
    m_publishedAccess = context.accessInfo;
    CommonBehaviourDialog::SetLastUsedGroup(context.accessInfo);
    DialogHooks::RequestStartPageRefresh(DialogHooks::GroupsChanged);
    UXRLogger::LogUsage(UXRLogger::PublishModel);
    HostMessage::Information(logsrc::PublishModelDialog, this, tr("Publish Model"),
                             tr("The model \"%1\" published successfully.").arg(modelName));
    accept();
}

// Only a full account gets a fixed text. A model over the size limit gets its own title, and every
// other code the general one, both with the message of the result.
void PublishModelDialog::ShowFailure(const ServiceOperationResult& result)
{
    constexpr int kAccountFull = 0x806;
    constexpr int kModelTooLarge = 0xC05;
    if (result.code == kAccountFull) {
        HostMessage::Critical(
            logsrc::PublishModelDialog, tr("Publish Model Failed"),
            tr("You cannot publish to this account because it is full. Delete some models to "
               "create space."));
    } else if (result.code == kModelTooLarge) {
        HostMessage::Critical(logsrc::PublishModelDialog, tr("Model Size Limit Exceeded"), result.message);
    } else {
        HostMessage::Critical(logsrc::PublishModelDialog, tr("Publish Model Failed"), result.message);
    }
}

} // namespace kvo
