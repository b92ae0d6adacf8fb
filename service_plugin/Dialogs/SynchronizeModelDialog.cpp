/*
 * Shows the proposals in a table and runs the synchronisation from it. FillProposalTable builds
 * the rows and resets m_rows, m_publishList and m_localChanges together; the check boxes then edit
 * m_publishList through the signal mapper. Sync copies both name lists into a context, waits for
 * the model manager, reports the result, reloads the document and fills the table again. The
 * report has to come before the refill, because it may read m_publishList, which the refill
 * clears.
 */
#include "service_plugin/Dialogs/SynchronizeModelDialog.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Managers/Model/ModelSynchronizeManager.h"
#include "service_plugin/Managers/Model/SynchronizeContext.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/PlainText.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/PlainTextEditWithSelectBehavior.h"
#include "service_plugin/Widgets/TableWidgetResizeScale.h"
#include "ui_SynchronizeModelDialog.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ProgressDialogEx.h"
#include "YMR_Framework/WaitCursor.h"
#include "YMR_Git/DiffStat.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>

#include <algorithm>

namespace kvo {

namespace {

const QString kSyncNoDescription = QStringLiteral("<none>");
const QString kSyncMaster = QStringLiteral("master");
// This text and the next are compared with the date texts that GetAllProposalInfo supplies, so
// they must match its wording exactly and are not translated.
const QString kSyncNotLocal = QStringLiteral("Not local");
const QString kSyncNotPublished = QStringLiteral("Not published");
const int kSyncColumnWidths[] = {180, 130, 130, 100};

QString productName()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app ? app->GetProductName() : QString();
}

QTableWidgetItem* syncItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

SynchronizeModelDialog::SynchronizeModelDialog(QWidget* parent, KvoDocument* document,
                                               const AccessInfo& access, const ModelInfo& model,
                                               const AccountUserInfo& user, const GroupUserInfo& groupUser)
    : ResizeTableDialog(parent, 4), m_user(user), m_groupUser(groupUser),
      m_ui(std::make_shared<Ui_SynchronizeModelDialog>()), m_document(document), m_access(access),
      m_model(model)
{
    WaitCursor wait;
    m_lastResult.code = -1;
    m_description = std::make_shared<PlainTextEditWithSelectBehavior>(this);
    // setupUi also connects the slots whose names begin with on_ by object name, so renaming such
    // a slot disconnects its button without a compile error.
    m_ui->setupUi(this);
    m_description->setTabChangesFocus(true);
    m_description->setPlainText(kSyncNoDescription);
    m_description->SetSelectAllText(kSyncNoDescription);
    m_ui->verticalLayout->insertWidget(3, m_description.get());
    setTabOrder(m_description.get(), m_ui->pushButtonSync);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
    SetTable(m_ui->tableWidgetSyncManagement);
    SetUpTable();
    m_cityModel = m_document ? m_document->GetCityModel() : nullptr;
    FillProposalTable();
    m_ui->labelServiceName->setText(
        ServiceUtil::FormatGroupAccountName(m_model.GetGroupName(), m_access.GetAccountName()));
    m_ui->groupBox->setTitle(m_ui->groupBox->title() + PlainText::Mnemonic(m_model.GetModelName()));
    // The mapper outlives each refill of the table, so it is connected once here; connecting it
    // per refill would run the slot several times per click.
    connect(&m_mapper, &QSignalMapper::mappedInt, this,
            &SynchronizeModelDialog::OnPublishUpdatesStatusChanged);
    SetBusy(false);
}

SynchronizeModelDialog::~SynchronizeModelDialog() = default;

void SynchronizeModelDialog::SetUpTable()
{
    QTableWidget* table = m_ui->tableWidgetSyncManagement;
    table->setColumnCount(4);
    for (int column = 0; column < 4; ++column) {
        table->setColumnWidth(column, kSyncColumnWidths[column]);
        GetColumnScale().SetColumnWidth(kSyncColumnWidths[column], column, true);
    }
    table->setHorizontalHeaderLabels(
        {tr("Proposal"), tr("Online Last Changed"), tr("Local Last Changed"), tr("Publish Updates")});
    table->setCornerButtonEnabled(true);
    table->verticalHeader()->hide();
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void SynchronizeModelDialog::FillProposalTable()
{
    WaitCursor wait;
    const QIcon upToDate(QStringLiteral(":/Icons/up_to_date_16.png"));
    const QIcon updatesNeeded(QStringLiteral(":/Icons/updates_needed_16.png"));
    QTableWidget* table = m_ui->tableWidgetSyncManagement;
    table->clearContents();
    // clearContents keeps the row count, so the rows themselves are removed here and insertRow
    // below starts again at 0.
    table->setRowCount(0);
    m_publishList.clear();
    m_localChanges.clear();
    m_rows.clear();

    const bool listed = DialogHooks::GetModelManager().GetAllProposalInfo(m_document, m_rows);
    // A failed listing also denies publishing, so the table ends up empty with the publish column
    // hidden.
    const bool mayPublish = listed && SecurityManager::HasPermission(m_groupUser.GetEffectiveGroupUserRole(),
                                                                     kstr_ROLE_AUTHOR, false);
    if (!listed) {
        m_rows.clear();
    }
    // Master goes first, the rest by name without regard to case: b, master, A becomes master, A,
    // b. The sort must run before the rows are built, since each check box is mapped to an index
    // in m_rows.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const ProposalItemData& a, const ProposalItemData& b) {
        if ((a.name == kSyncMaster) != (b.name == kSyncMaster)) {
            return a.name == kSyncMaster;
        }
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    for (int row = 0; row < m_rows.size(); ++row) {
        const ProposalItemData& data = m_rows.at(row);
        table->insertRow(row);
        table->setRowHeight(row, 22);

        QTableWidgetItem* name = syncItem(data.name);
        QFont font = name->font();
        font.setBold(data.name == kSyncMaster);
        font.setItalic(data.name != kSyncMaster);
        name->setFont(font);
        table->setItem(row, 0, name);

        QTableWidgetItem* online = syncItem(data.onlineDate);
        online->setIcon(data.remoteChanged || data.onlineDate == kSyncNotPublished ? updatesNeeded
                                                                                   : upToDate);
        table->setItem(row, 1, online);

        QTableWidgetItem* local = syncItem(data.localDate);
        bool localUpdates = false;
        // Tested before localChanged, so a proposal that is not local gets neither a check box nor
        // a place in m_localChanges.
        if (data.localDate == kSyncNotLocal) {
            local->setIcon(updatesNeeded);
        } else if (data.localChanged) {
            local->setIcon(updatesNeeded);
            localUpdates = true;
            // Recorded whatever the user's role, so m_localChanges can hold names while
            // m_publishList stays empty.
            m_localChanges.append(data.name);
        } else {
            local->setIcon(upToDate);
        }
        table->setItem(row, 2, local);
        SetPublishUpdatesCell(row, mayPublish && localUpdates);
    }
    if (!m_publishList.isEmpty()) {
        m_description->setEnabled(true);
        // The untouched placeholder is selected so that typing replaces it; text the user has
        // written is not selected here.
        if (m_description->toPlainText() == m_description->GetSelectAllText()) {
            m_description->selectAll();
        }
    } else {
        m_description->setEnabled(false);
    }
    table->setColumnHidden(3, !mayPublish);
}

void SynchronizeModelDialog::SetPublishUpdatesCell(int row, bool enabled)
{
    QWidget* cell = nullptr;
    if (enabled) {
        auto* box = new QCheckBox;
        // Ticked before stateChanged is connected, so the slot does not run and the name has to be
        // added to m_publishList by hand.
        box->setChecked(true);
        m_publishList.append(m_rows.at(row).name);
        connect(box, &QCheckBox::stateChanged, &m_mapper, qOverload<>(&QSignalMapper::map));
        m_mapper.setMapping(box, row);
        cell = box;
    } else {
        // A disabled empty label fills the cell; the qobject_cast in OnPublishUpdatesStatusChanged
        // yields null for it.
        auto* label = new QLabel;
        label->setEnabled(false);
        cell = label;
    }
    m_ui->tableWidgetSyncManagement->setCellWidget(row, 3, cell);
}

void SynchronizeModelDialog::OnPublishUpdatesStatusChanged(int row)
{
    auto* box = qobject_cast<QCheckBox*>(m_ui->tableWidgetSyncManagement->cellWidget(row, 3));
    if (!box || row < 0 || row >= m_rows.size()) {
        return;
    }
    const QString& name = m_rows.at(row).name;
    if (box->checkState() == Qt::Unchecked) {
        m_publishList.removeOne(name);
    } else if (!m_publishList.contains(name)) {
        // Ticking again appends at the end, so the list follows the clicks: from a, b, unticking
        // and ticking a gives b, a.
        m_publishList.append(name);
    }
    m_description->setEnabled(!m_publishList.isEmpty());
}

void SynchronizeModelDialog::SetBusy(bool busy)
{
    // Kept for closeEvent, because disabling the Close button does not stop the window frame's own
    // close command.
    m_busy = busy;
    m_ui->toolButtonRefresh->setEnabled(!busy);
    m_ui->pushButtonSync->setEnabled(!busy);
    m_ui->pushButtonClose->setEnabled(!busy);
}

void SynchronizeModelDialog::on_pushButtonSync_clicked()
{
    SetBusy(true);
    SynchronizeContext context;
    {
        // The progress dialog lives only in this block, so it is gone before the report box opens.
        // The context is declared outside, since the report needs its results.
        ProgressDialogEx progress(tr("Synchronizing model %1").arg(m_model.GetModelName()), this, true);
        context.document = m_document;
        context.modelName = m_model.GetModelName();
        if (m_document) {
            const QFileInfo file(m_document->GetFilePath());
            // completeBaseName cuts only the last suffix: town.v2.abc gives town.v2.sqlite in the
            // same folder.
            context.databasePath =
                (file.dir().filePath(file.completeBaseName() + QStringLiteral(".sqlite"))).toStdWString();
        }
        // Two lists go along, the ticked proposals and the local proposals with changes, so
        // unticking a box removes a name only from the first.
        context.publishProposals = m_publishList;
        context.proposals = m_localChanges;
        context.diff = std::make_shared<DiffStat>();
        // The untouched placeholder is no description: no push message and no notification text.
        const QString description = m_description->toPlainText();
        context.description = description == kSyncNoDescription ? QString() : description;
        context.groupId = m_model.GetGroupId();
        context.modelId = m_model.GetModelId();
        m_lastResult = DialogHooks::GetModelManager().GetModelSynchronizeManager().SynchronizeModel(&context);
    }
    if (m_lastResult.code == 0) {
        // Only a success resets the text; after a failure the user's description stays for the
        // next attempt.
        m_description->clear();
        m_description->appendPlainText(kSyncNoDescription);
        // A synchronisation that merged nothing leaves the kept statistics and the start page alone.
        if (context.diff && !context.diff->IsEmpty()) {
            DialogHooks::RequestStartPageRefresh(DialogHooks::OnlineModelsChanged);
            m_diff = context.diff;
        }
    }
    Report(m_lastResult, context.failedPushes, context.warnings);
    if (m_document) {
        // Reloaded after failures too, and the city model is fetched again because the earlier
        // pointer belongs to the state before the reload.
        m_document->Reload();
        m_cityModel = m_document->GetCityModel();
    }
    FillProposalTable();
    SetBusy(false);
}

void SynchronizeModelDialog::Report(const ServiceOperationResult& result, const QStringList& failedPushes,
                                    const QStringList& warnings)
{
    const char* source = logsrc::SynchronizeModelDialog;
    switch (result.code) {
    case 0:
        if (!warnings.isEmpty()) {
            // Warnings replace the plain success box, so one box appears either way. Both
            // arguments go into a single arg call, so a %2 inside the model name is not taken for
            // a placeholder.
            HostMessage::Warning(source, this, tr("Synchronize Model"),
                                 tr("The model \"%1\" synchronized without these parts:\n%2")
                                     .arg(m_model.GetModelName(), warnings.join(QLatin1Char('\n'))));
            break;
        }
        HostMessage::Information(
            source, this, tr("Synchronize Model"),
            tr("The model \"%1\" synchronized successfully.").arg(m_model.GetModelName()));
        break;
    case 0x806:
        HostMessage::Critical(source, tr("Synchronize Model Failed"), result.message);
        break;
    case 0xA03:
        // With failedPushes empty and a and b ticked, the text names a,b; with failedPushes
        // holding b, it names only b.
        HostMessage::Critical(
            source, tr("Publishing Updates Failed"),
            tr("%1 cannot publish the proposals:\n%2")
                .arg(productName(),
                     (failedPushes.isEmpty() ? m_publishList : failedPushes).join(QLatin1Char(','))));
        break;
    case 0xA04:
        HostMessage::Critical(source, tr("Getting Updates Failed"),
                              tr("%1 cannot retrieve the updates.").arg(productName()));
        break;
    case 0xC05:
        HostMessage::Warning(source, this, tr("Model Size Limit Exceeded"),
                             tr("Details:\n") + result.message);
        break;
    case 0xC0C:
        HostMessage::Critical(source, tr("Uploading Rasters Failed"),
                              tr("%1 cannot upload the raster files.").arg(productName()));
        break;
    case 0xC0D:
        HostMessage::Critical(source, tr("Getting Raster List Failed"),
                              tr("%1 cannot get the list of raster files.").arg(productName()));
        break;
    default:
        HostMessage::Critical(source, tr("Synchronizing Failed"),
                              tr("%1 cannot synchronize the model: %2").arg(productName(), result.message));
        break;
    }
}

void SynchronizeModelDialog::on_pushButtonClose_clicked()
{
    reject();
}

void SynchronizeModelDialog::on_toolButtonRefresh_clicked()
{
    SetBusy(true);
    // The boxes are rebuilt ticked, so earlier unticking is lost, while a description already
    // typed stays.
    FillProposalTable();
    SetBusy(false);
}

void SynchronizeModelDialog::on_btnDescription_clicked()
{
    // isHidden tells whether the widget itself was hidden, whereas isVisible would also be false
    // while the dialog is not shown.
    const bool show = m_description->isHidden();
    m_description->setVisible(show);
    m_ui->btnDescription->setArrowType(show ? Qt::DownArrow : Qt::UpArrow);
}

void SynchronizeModelDialog::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    ResizeTableDialog::closeEvent(event);
}

} // namespace kvo
