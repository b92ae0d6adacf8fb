/*
 * Shows the online models of a group as a tree with their proposals, lists the history of the
 * selected entry within a time range, and downloads or deletes entries. Choosing a group or
 * refreshing runs LoadModelList, which only starts a request; OnOpListUserModelsFinished fills the
 * tree when the answer arrives. A selection in the tree then leads to LoadHistory, which also
 * decides which buttons are usable. m_busy covers the time from request to answer and blocks both
 * a second request and closing the window. m_access follows the group of the last listing and is
 * used for history, download and delete.
 */
#include "service_plugin/Dialogs/ManageModelsDialog.h"

#include "service_plugin/Common/AccountInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/ModelProposalInfo.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Dialogs/CommonBehaviourDialog.h"
#include "service_plugin/Dialogs/ModelHistoryModel.h"
#include "service_plugin/Dialogs/UpdateDetailsDialog.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/AccountManager.h"
#include "service_plugin/Managers/Model/DeleteModelContext.h"
#include "service_plugin/Managers/Model/DeleteProposalContext.h"
#include "service_plugin/Managers/Model/DownloadContext.h"
#include "service_plugin/Managers/Model/ModelDeleteManager.h"
#include "service_plugin/Managers/Model/ModelDownloadManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LocalModelName.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/TableWidgetResizeScale.h"
#include "ui_ManageModelsDialog.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/ProgressDialogEx.h"
#include "YMR_Framework/SaveAsCityDialog.h"
#include "YMR_Framework/WaitCursor.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>

#include <algorithm>
#include <iterator>

namespace kvo {

namespace {

// Lower case, because the sort compares it with text that has been lowered.
const QString kMasterProposal = QStringLiteral("master");
// One width for each history column. SetUpTable reads exactly three entries, the same number the
// constructor gives to ResizeTableDialog.
const int kHistoryColumnWidths[] = {110, 160, 170};

} // namespace

QSortedTreeWidgetItem::QSortedTreeWidgetItem(QTreeWidget* parent, int type) : QTreeWidgetItem(parent, type) {}

// A child item gets the type Proposal, so the code below can take the parent of a proposal to be
// its model.
QSortedTreeWidgetItem::QSortedTreeWidgetItem(QTreeWidgetItem* parent) : QTreeWidgetItem(parent, Proposal) {}

// Keeps master at the top in both sort directions and orders the rest by name without regard to
// case. For a descending sort Qt swaps the operands, so master must then count as the largest:
// with alpha and master, "alpha < master" is true and "master < alpha" is false, and the swapped
// order puts master first. Items that are not proposals skip this rule, so a model named master
// sorts like any other.
bool QSortedTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    const QString mine = text(0).toLower();
    const QString theirs = other.text(0).toLower();
    if (type() != Proposal) {
        return mine < theirs;
    }
    // An item that is not in a tree yet has no sort indicator to ask and is compared as if
    // ascending.
    const QTreeWidget* tree = treeWidget();
    const bool ascending = !tree || tree->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    if (mine == kMasterProposal) {
        return ascending;
    }
    if (theirs == kMasterProposal) {
        return !ascending;
    }
    return mine < theirs;
}

ManageModelsDialog::ManageModelsDialog(QWidget* parent, const AccessInfo& access)
    : ResizeTableDialog(parent, 3), m_ui(std::make_shared<Ui_ManageModelsDialog>()),
      m_history(new ModelHistoryModel(this)), m_access(access)
{
    // Sets up the widgets, fills the group box, connects the signals and only then starts the
    // first listing. The connection to OperationFinished has to be there before LoadModelList
    // runs, or the answer could be missed and the dialog would stay disabled.
    WaitCursor wait;
    m_ui->setupUi(this);
    SetTable(m_ui->historyTable);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
    // Nothing is selected yet. LoadHistory enables these when a model or proposal becomes current.
    m_ui->toolButtonDownload->setEnabled(false);
    m_ui->toolButtonDelete->setEnabled(false);
    m_ui->modelHistory->setEnabled(false);
    m_ui->modelHistory->setTitle(tr("No model or proposal selected"));
    m_ui->historyTable->setModel(m_history);
    m_ui->startTime->setDateTime(QDateTime(QDate(2011, 1, 1), QTime(0, 0, 0)));
    // The end is the last second of today, so entries made earlier today fall inside the default
    // range.
    m_ui->endTime->setDateTime(QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
    // Each field limits the other, so the start cannot be set later than the end.
    // OnDateTimeFilterChanged renews both limits after a change.
    m_ui->startTime->setMaximumDateTime(m_ui->endTime->dateTime());
    m_ui->endTime->setMinimumDateTime(m_ui->startTime->dateTime());
    m_ui->startTime->calendarWidget()->setLocale(QLocale::system());
    m_ui->endTime->calendarWidget()->setLocale(QLocale::system());
    m_ui->mainLayout->insertWidget(3, GetErrorMessageWidget());
    LoadGroups();

    connect(&m_listOperation, &HttpOperation::OperationFinished, this,
            &ManageModelsDialog::OnOpListUserModelsFinished);
    connect(m_ui->modelTree, &QTreeWidget::currentItemChanged, this,
            &ManageModelsDialog::OnCurrentItemChanged);
    // Setting a model gives the view a new selection model, so this has to come after setModel
    // above; a connection made earlier would watch the wrong object.
    connect(m_ui->historyTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ManageModelsDialog::OnCurrentHistoryItemChanged);
    connect(m_ui->historyTable, &QTableView::doubleClicked, this, &ManageModelsDialog::on_btnDetails_clicked);
    connect(m_ui->startTime, &QDateTimeEdit::dateTimeChanged, this,
            &ManageModelsDialog::OnDateTimeFilterChanged);
    connect(m_ui->endTime, &QDateTimeEdit::dateTimeChanged, this,
            &ManageModelsDialog::OnDateTimeFilterChanged);
    connect(m_ui->btnExpandAll, &QToolButton::clicked, m_ui->modelTree, &QTreeWidget::expandAll);
    connect(m_ui->btnCollapseAll, &QToolButton::clicked, m_ui->modelTree, &QTreeWidget::collapseAll);
    // LoadGroups chose the group while the box was disconnected, so the first listing has to be
    // started by hand.
    LoadModelList();
    SetUpTable();
    ResizeColumns();

    m_ui->historyTable->setTabKeyNavigation(false);
    QWidget* chain[] = {m_ui->comboBoxGroup,     m_ui->toolButtonDownload, m_ui->toolButtonDelete,
                        m_ui->toolButtonRefresh, m_ui->modelTree,          m_ui->historyTable,
                        m_ui->btnDetails,        m_ui->btnExpandAll,       m_ui->btnCollapseAll,
                        m_ui->pushButtonClose,   m_ui->comboBoxGroup};
    // Eleven entries give ten pairs. The group box stands at both ends, so the last pair leads
    // from the Close button back to the start.
    for (size_t i = 0; i + 1 < std::size(chain); ++i) {
        setTabOrder(chain[i], chain[i + 1]);
    }
}

ManageModelsDialog::~ManageModelsDialog() = default;

void ManageModelsDialog::SetUpTable()
{
    for (int column = 0; column < 3; ++column) {
        m_ui->historyTable->setColumnWidth(column, kHistoryColumnWidths[column]);
        // The column scale gets the same widths as the view, so that both start from one set of
        // values before ResizeColumns runs.
        GetColumnScale().SetColumnWidth(kHistoryColumnWidths[column], column, true);
    }
    m_ui->historyTable->setCornerButtonEnabled(true);
    m_ui->historyTable->verticalHeader()->hide();
    m_ui->historyTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Gives 0 when no group is chosen, so callers need no null check of their own.
int ManageModelsDialog::CurrentGroupId() const
{
    const AccountGroupInfo* group = m_groups.GetCurrent();
    return group ? group->GetGroupId() : 0;
}

QString ManageModelsDialog::CurrentGroupName() const
{
    const AccountGroupInfo* group = m_groups.GetCurrent();
    return group ? group->GetGroupName() : QString();
}

// Fills the group box with its signal disconnected, so that neither filling nor preselecting
// starts a listing. A failure is kept in a variable rather than shown at once: the signal is
// reconnected on either path, and the error widget is set in one place at the end.
void ManageModelsDialog::LoadGroups()
{
    disconnect(m_ui->comboBoxGroup, qOverload<int>(&QComboBox::currentIndexChanged), this,
               &ManageModelsDialog::LoadModelList);
    std::shared_ptr<ServiceException> failure;
    try {
        const QString login = LoginSession::Current()
                                  ? LoginSession::Current()->GetHelixidInfo().GetLoginUserName()
                                  : QString();
        if (!m_groups.SetUpComboBox(m_ui->comboBoxGroup, login, QString(), false)) {
            ServiceException::Throw(logsrc::ManageModelsDialog, SEC_NO_GROUPS,
                                    QCoreApplication::translate("QObject", "No groups found."));
        }
        // Prefers the group the dialog was opened with. If the box does not hold it, the first
        // group is taken.
        if (!m_groups.SetCurrent(m_access.GetGroupId()) && m_ui->comboBoxGroup->count() > 0) {
            m_ui->comboBoxGroup->setCurrentIndex(0);
        }
    } catch (...) {
        failure = ServiceException::Capture(logsrc::ManageModelsDialog, __LINE__);
    }
    connect(m_ui->comboBoxGroup, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ManageModelsDialog::LoadModelList);
    // Covers a setup that reported success but left the box empty, which is shown with the same
    // text as a failed one.
    if (!failure && m_ui->comboBoxGroup->count() == 0) {
        failure = std::make_shared<ServiceException>(
            logsrc::ManageModelsDialog, __LINE__, SEC_NO_GROUPS,
            QCoreApplication::translate("QObject", "No groups found.").toStdWString());
    }
    GetErrorMessageWidget()->setVisible(failure != nullptr);
    if (failure) {
        GetErrorMessageWidget()->SetText(QString::fromUtf8(failure->what()));
    }
}

void ManageModelsDialog::LoadModelList()
{
    // One answer at a time: a second request while one is on its way would be answered twice.
    if (m_busy) {
        return;
    }
    const AccountGroupInfo* group = m_groups.GetCurrent();
    if (!group) {
        return;
    }
    // Updated before the request, so that history, download and delete work with the group whose
    // models are about to be listed.
    m_access = group->GetAccessInfo();
    try {
        // If this throws, m_busy, the cursor and the enabled state are still untouched, so the
        // catch block has nothing to undo beyond showing the error.
        m_listOperation.Initialize(m_access, false, group->GetGroupId(), kstr_SCOPE_PROPOSALS);
    } catch (...) {
        const auto e = ServiceException::Capture(logsrc::ManageModelsDialog, __LINE__);
        GetErrorMessageWidget()->SetText(QString::fromUtf8(e->what()));
        GetErrorMessageWidget()->show();
        m_ui->contentSplitter->hide();
        return;
    }
    // The flag, the wait cursor and the disabled state are set before Execute and undone together
    // at the end of OnOpListUserModelsFinished. That handler returns at once when m_busy is false,
    // so setting the flag late could leave the dialog disabled.
    m_busy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    GetErrorMessageWidget()->hide();
    m_ui->contentSplitter->show();
    m_listOperation.Execute();
}

void ManageModelsDialog::OnOpListUserModelsFinished()
{
    // With no request under way there is nothing to finish. Going on would also take away an
    // override cursor that LoadModelList had not set.
    if (!m_busy) {
        return;
    }
    const bool ok = m_listOperation.Terminate();
    QTreeWidget* tree = m_ui->modelTree;
    // If an item was current, clearing drops it, and LoadHistory runs with null: the history is
    // emptied and the buttons are disabled before the new entries arrive.
    tree->clear();
    // Resets the sort indicator that operator< reads when it places master.
    tree->sortByColumn(0, Qt::AscendingOrder);
    m_ui->labelRemainingSpace->clear();
    if (ok) {
        const bool empty = m_listOperation.GetModels().isEmpty();
        QFont font = tree->font();
        // Set in both cases, so the italics used for an empty list disappear when a later listing
        // has models.
        font.setItalic(empty);
        tree->setFont(font);
        if (empty) {
            // The item has no flags, so it cannot be selected, and its type makes LoadHistory
            // treat it as no selection.
            auto* placeholder = new QSortedTreeWidgetItem(tree, QSortedTreeWidgetItem::Placeholder);
            placeholder->setText(0, tr("No models found."));
            placeholder->setFlags(Qt::NoItemFlags);
            tree->setHeaderLabel(
                tr("%1 (%2)").arg(CurrentGroupName(), ServiceUtil::GetUserFriendlySizeText(0)));
        } else {
            FillModelTree();
        }
        m_ui->btnExpandAll->setEnabled(!empty);
        m_ui->btnCollapseAll->setEnabled(!empty);
        // The remaining space is an extra. If the account cannot be read only this label stays
        // blank, and the models just listed remain visible.
        try {
            const AccountInfo account = AccountManager::GetAccount(m_listOperation.GetAccessInfo());
            // An account over its limit shows zero rather than a negative size: a limit of 100
            // with 120 used gives -20, which becomes 0.
            const qint64 remaining =
                std::max<qint64>(0, account.GetAccountDiskLimit() - account.GetAccountDiskUsage());
            m_ui->labelRemainingSpace->setText(
                tr("Remaining online space: %1").arg(ServiceUtil::GetUserFriendlySizeText(remaining)));
        } catch (...) {
            m_ui->labelRemainingSpace->clear();
        }
    } else {
        GetErrorMessageWidget()->SetText(m_listOperation.GetErrorMessage());
    }
    GetErrorMessageWidget()->setVisible(!ok);
    m_ui->contentSplitter->setVisible(ok);
    setEnabled(true);
    ResizeColumns();
    // Takes back the one override cursor set in LoadModelList. Qt keeps these on a stack, so the
    // two calls must stay paired.
    QApplication::restoreOverrideCursor();
    // Cleared last, so LoadModelList refuses a new request until the tree and the dialog's state
    // are settled.
    m_busy = false;
}

// Builds the items without a tree and adds them in one call at the end. The visible text of a
// model includes its size, so name and id are also stored under data roles, and other methods read
// them from there. The sizes are summed on the way for the header: models of 10 and 5 bytes give a
// total of 15.
void ManageModelsDialog::FillModelTree()
{
    QList<QTreeWidgetItem*> items;
    qint64 total = 0;
    for (const ModelInfo& model : m_listOperation.GetModels()) {
        auto* item = new QSortedTreeWidgetItem(nullptr, QSortedTreeWidgetItem::Model);
        item->setText(0, tr("%1 (%2)").arg(model.GetModelName(),
                                           ServiceUtil::GetUserFriendlySizeText(model.GetModelDiskUsage())));
        item->setData(0, QSortedTreeWidgetItem::ModelNameRole, model.GetModelName());
        item->setData(0, QSortedTreeWidgetItem::ModelIdRole, model.GetModelId());
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        const QMap<QString, QString>& proposals = model.GetProposals();
        // The map goes from proposal name to SHA-1. Both are kept on the item because a delete
        // request needs them; the model's id is not repeated here and is read from the parent
        // item.
        for (auto it = proposals.constBegin(); it != proposals.constEnd(); ++it) {
            auto* proposal = new QSortedTreeWidgetItem(item);
            proposal->setText(0, it.key());
            proposal->setData(0, QSortedTreeWidgetItem::ProposalNameRole, it.key());
            proposal->setData(0, QSortedTreeWidgetItem::Sha1Role, it.value());
            proposal->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        }
        items.append(item);
        total += model.GetModelDiskUsage();
    }
    m_ui->modelTree->addTopLevelItems(items);
    m_ui->modelTree->setHeaderLabel(
        tr("%1 (%2)").arg(CurrentGroupName(), ServiceUtil::GetUserFriendlySizeText(total)));
}

void ManageModelsDialog::OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    LoadHistory(current);
}

// Sets title, buttons and history for the given tree item. A null item counts as a placeholder,
// which takes the path with no selection. It is called for a new selection and again when the time
// range changes.
void ManageModelsDialog::LoadHistory(QTreeWidgetItem* current)
{
    const int type = current ? current->type() : QSortedTreeWidgetItem::Placeholder;
    const bool isModel = type == QSortedTreeWidgetItem::Model;
    const bool isProposal = type == QSortedTreeWidgetItem::Proposal;
    m_ui->toolButtonDownload->setEnabled(isModel);
    // A model can be deleted, and so can a proposal, except master. Download is offered for whole
    // models only.
    m_ui->toolButtonDelete->setEnabled(
        isModel || (isProposal &&
                    current->data(0, QSortedTreeWidgetItem::ProposalNameRole).toString() != kMasterProposal));
    try {
        // Stays empty when neither a model nor a proposal is selected, so SetEntries below then
        // clears the table.
        QList<ModelHistoryInfo> entries;
        const QDateTime start = m_ui->startTime->dateTime();
        const QDateTime end = m_ui->endTime->dateTime();
        if (isModel || isProposal) {
            QTreeWidgetItem* modelItem = isModel ? current : current->parent();
            const QString modelName = modelItem->data(0, QSortedTreeWidgetItem::ModelNameRole).toString();
            // An empty proposal name asks for the history of the model itself.
            const QString proposal =
                isProposal ? current->data(0, QSortedTreeWidgetItem::ProposalNameRole).toString() : QString();
            m_ui->modelHistory->setTitle(isModel ? tr("%1 History").arg(modelName)
                                                 : tr("%1 : %2 History").arg(modelName, proposal));
            m_ui->modelHistory->setEnabled(true);
            const ModelInfo model(CurrentGroupId(),
                                  modelItem->data(0, QSortedTreeWidgetItem::ModelIdRole).toInt());
            entries = DialogHooks::GetModelManager().GetModelHistory(m_access, model, proposal, start, end);
        } else {
            m_ui->modelHistory->setTitle(tr("No model or proposal selected"));
            m_ui->modelHistory->setEnabled(false);
        }
        m_history->SetEntries(entries);
    } catch (...) {
        const auto e = ServiceException::Capture(logsrc::ManageModelsDialog, __LINE__);
        HostMessage::Warning(logsrc::ManageModelsDialog, this, tr("Unable to get history log"),
                             QString::fromStdWString(e->message()));
    }
    ResizeColumns();
    // The details button waits for OnCurrentHistoryItemChanged to report a valid row in the newly
    // loaded history.
    m_ui->btnDetails->setEnabled(false);
}

void ManageModelsDialog::OnDateTimeFilterChanged()
{
    // Moves the limits before reloading. If the start is set to 5 March, the end can no longer be
    // set before 5 March.
    m_ui->startTime->setMaximumDateTime(m_ui->endTime->dateTime());
    m_ui->endTime->setMinimumDateTime(m_ui->startTime->dateTime());
    LoadHistory(m_ui->modelTree->currentItem());
}

void ManageModelsDialog::OnCurrentHistoryItemChanged(const QModelIndex& current, const QModelIndex&)
{
    m_ui->btnDetails->setEnabled(current.isValid());
}

void ManageModelsDialog::on_btnDetails_clicked()
{
    // Gets the history model and a row number rather than a single entry. The button is enabled
    // only while a row is current, and the double click that also leads here lands on a row.
    UpdateDetailsDialog details(m_history, m_ui->historyTable->currentIndex().row(), this);
    details.exec();
}

void ManageModelsDialog::on_toolButtonRefresh_clicked()
{
    LoadModelList();
}

void ManageModelsDialog::on_toolButtonDownload_clicked()
{
    QTreeWidgetItem* item = m_ui->modelTree->currentItem();
    // Proposals and the placeholder are turned away here as well, whatever the state of the
    // button.
    if (!item || item->type() != QSortedTreeWidgetItem::Model) {
        return;
    }
    DialogHooks::RequestStartPageRefresh(DialogHooks::OnlineModelsChanged);
    const ModelInfo model(CurrentGroupId(), item->data(0, QSortedTreeWidgetItem::ModelIdRole).toInt(),
                          item->data(0, QSortedTreeWidgetItem::ModelNameRole).toString());
    // Only code 0 closes the dialog. After a cancel or a failure it stays open, so the user can
    // choose again.
    if (DownloadModel(this, KvoApplication::Instance(), m_access, model).code == 0) {
        CloseDialog();
    }
}

// Closes the active document, asks where to save, downloads, and reports the outcome. Messages are
// shown here, so the caller needs only the code. The app pointer may be null: no document is
// closed then, the home folder replaces the default model folder, and the product name is left
// empty.
ServiceOperationResult ManageModelsDialog::DownloadModel(QWidget* parent, KvoApplication* app,
                                                         const AccessInfo& access, const ModelInfo& model)
{
    constexpr int kNotDownloaded = 0x109;
    constexpr int kCanceled = 0x108;
    constexpr int kLocked = 0xC00;
    ServiceOperationResult result;
    // Set in advance for the returns before the download starts, so that a refused close or a
    // dismissed save dialog is not taken for success.
    result.code = kNotDownloaded;
    if (app && app->GetActiveDocument() && !app->CloseActiveDocument()) {
        return result;
    }
    // The online name is outside input: only a plain file name of it may name the local files.
    const QString name = LocalModelName::Clean(model.GetModelName());
    const QString folder = app ? app->GetDefaultModelFolder() : QDir::homePath();
    SaveAsCityDialog saveAs(QDir(folder).filePath(name + QStringLiteral(".sqlite")),
                            app ? app->GetMainWindow() : nullptr);
    // The name is fixed when cleaning left something of it. If nothing is left, the user has to be
    // able to type one.
    saveAs.setNameReadOnly(!name.isEmpty());
    if (saveAs.exec() != QDialog::Accepted) {
        return result;
    }
    DownloadContext context{};
    {
        // The inner block ends the progress dialog before any message box below opens.
        ProgressDialogEx progress(tr("Downloading model %1...").arg(model.GetModelName()), parent, true);
        context.accessInfo = access;
        context.modelInfo = model;
        context.targetFolder = saveAs.location();
        context.targetName = saveAs.name();
        context.openAfterDownload = true;
        result = DialogHooks::GetModelManager().GetModelDownloadManager().DownloadModel(&context);
    }
    // A download can succeed and still lack parts. These are listed for the user, and the result
    // stays 0, so the caller treats it as done.
    if (result.code == 0 && !context.warnings.isEmpty()) {
        HostMessage::Warning(logsrc::ManageModelsDialog, QApplication::activeWindow(), tr("Download Model"),
                             tr("The model \"%1\" was downloaded without these parts:\n%2")
                                 .arg(model.GetModelName(), context.warnings.join(QLatin1Char('\n'))));
    }
    // Success needs no further message, and a cancel was the user's own choice. The other codes
    // lead to the warning below.
    if (result.code == 0 || result.code == kCanceled) {
        return result;
    }
    const QString product = app ? app->GetProductName() : QString();
    // A locked model gets its own text, as the user can tell the cause from it; other failures
    // point to the Message Log.
    const QString text =
        result.code == kLocked
            ? tr("Cannot download the model \"%1\" the model has been locked by another user.")
                  .arg(model.GetModelName())
            : tr("%1 cannot download the model \"%2\".\nSee the Message Log for further details.")
                  .arg(product, model.GetModelName());
    HostMessage::Warning(logsrc::ManageModelsDialog, QApplication::activeWindow(), tr("Download Model"),
                         text);
    return result;
}

// Deletes the current model or proposal after a confirmation whose preset answer is No. Model name
// and id are copied out of the tree first, as the reload at the end destroys the items.
void ManageModelsDialog::on_toolButtonDelete_clicked()
{
    QTreeWidgetItem* item = m_ui->modelTree->currentItem();
    if (!item) {
        return;
    }
    const bool isModel = item->type() == QSortedTreeWidgetItem::Model;
    const bool isProposal = item->type() == QSortedTreeWidgetItem::Proposal;
    if (!isModel && !isProposal) {
        return;
    }
    // A proposal item does not hold the id of its model, so it is taken from the parent.
    QTreeWidgetItem* modelItem = isModel ? item : item->parent();
    const ModelInfo model(CurrentGroupId(), modelItem->data(0, QSortedTreeWidgetItem::ModelIdRole).toInt(),
                          modelItem->data(0, QSortedTreeWidgetItem::ModelNameRole).toString());
    ModelDeleteManager& deleter = DialogHooks::GetModelManager().GetModelDeleteManager();
    try {
        if (isModel) {
            if (HostMessage::Question(logsrc::ManageModelsDialog, this, tr("Delete Model"),
                                      tr("Delete the model \"%1\" from group \"%2\"?")
                                          .arg(model.GetModelName(), CurrentGroupName()),
                                      QMessageBox::No) != QMessageBox::Yes) {
                return;
            }
            // Requested after the user agreed but before the deletion, so it also happens when the
            // deletion throws.
            DialogHooks::RequestStartPageRefresh(DialogHooks::GroupsChanged);
            ProgressDialogEx progress(tr("Deleting model %1...").arg(model.GetModelName()), this, true);
            DeleteModelContext context{m_access, model, true};
            deleter.DeleteModel(&context);
        } else {
            const QString proposal = item->data(0, QSortedTreeWidgetItem::ProposalNameRole).toString();
            if (HostMessage::Question(logsrc::ManageModelsDialog, this, tr("Delete Proposal"),
                                      tr("Delete the proposal \"%1\"?").arg(proposal),
                                      QMessageBox::No) != QMessageBox::Yes) {
                return;
            }
            DialogHooks::RequestStartPageRefresh(DialogHooks::OnlineModelsChanged);
            DeleteProposalContext context{m_access, model, ModelProposalInfo()};
            // The proposal is identified by its name and the SHA-1 that came with the listing, so
            // the request refers to the state the user saw.
            context.proposal.SetProposalName(proposal);
            context.proposal.SetSha1(item->data(0, QSortedTreeWidgetItem::Sha1Role).toString());
            deleter.DeleteModelProposal(&context);
        }
    } catch (...) {
        const auto e = ServiceException::Capture(logsrc::ManageModelsDialog, __LINE__);
        HostMessage::Warning(logsrc::ManageModelsDialog, this,
                             isModel ? tr("Delete Model Failed") : tr("Delete Proposal Failed"),
                             QString::fromStdWString(e->message()));
        // Without the right to delete nothing changed: the list stays as it is.
        if (e->GetErrorCode() == SEC_NO_PERMISSION) {
            return;
        }
    }
    // Reached after a success and also after failures other than a missing permission, as those
    // may have changed something on the service. A declined confirmation returns earlier and
    // causes no reload.
    LoadModelList();
}

void ManageModelsDialog::on_pushButtonClose_clicked()
{
    CloseDialog();
}

// The shared way out for the Close button, the window's close box and a finished download. It
// stores the chosen group as the last used one, unless none is chosen, and then accepts the
// dialog.
void ManageModelsDialog::CloseDialog()
{
    if (const AccountGroupInfo* group = m_groups.GetCurrent()) {
        CommonBehaviourDialog::SetLastUsedGroup(group->GetAccessInfo());
    }
    accept();
}

void ManageModelsDialog::closeEvent(QCloseEvent* event)
{
    // While a listing is under way, the handler for its answer still has to restore the cursor and
    // enable the dialog, so the window stays open until then.
    if (m_busy) {
        event->ignore();
        return;
    }
    CloseDialog();
    event->accept();
}

} // namespace kvo
