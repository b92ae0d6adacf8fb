#pragma once
// The dialog that brings a published model and its online copy into step: every proposal with
// when it last changed online and locally, a "Publish Updates" box for each proposal with local
// updates that the user may publish (Author and above; the column is hidden for others), and a
// description of the update. Sync fetches and merges the online changes and publishes the ticked
// ones on a worker under the host's modal wait; the result is reported and the table reloaded.
// While a refresh or a synchronisation runs the dialog cannot be closed. The statistics of the
// last synchronisation that changed the model's extent are kept for the opener. GUI thread only.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Dialogs/ResizeTableDialog.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/ServiceOperationResult.h"

#include <QList>
#include <QSignalMapper>
#include <QStringList>

#include <memory>

class Ui_SynchronizeModelDialog;

namespace kvo {

class DiffStat;
class KvoDocument;
class ModelCity;
class PlainTextEditWithSelectBehavior;

class YMR_SERVICE_EXPORT SynchronizeModelDialog : public ResizeTableDialog
{
    Q_OBJECT
public:
    // document: the open model (not owned, outlives the dialog); access and model: its online
    // model's group and record; user and groupUser: the signed-in user's account and membership
    // records, whose effective role decides whether updates may be published.
    SynchronizeModelDialog(QWidget* parent, KvoDocument* document, const AccessInfo& access,
                           const ModelInfo& model, const AccountUserInfo& user,
                           const GroupUserInfo& groupUser);
    ~SynchronizeModelDialog() override;

    void SetUpTable() override;
    // Null until a synchronisation changed something.
    std::shared_ptr<DiffStat> GetDiffStat() const { return m_diff; }
    // The outcome of the last synchronisation; code -1 before any.
    const ServiceOperationResult& GetLastResult() const { return m_lastResult; }
    const QStringList& GetPublishList() const { return m_publishList; }
    // The box that reports a synchronisation's result; failedPushes name the proposals of 0xA03
    // (the ticked ones when empty).
    // warnings: what a successful synchronisation left out, said after its success.
    void Report(const ServiceOperationResult& result, const QStringList& failedPushes,
                const QStringList& warnings = QStringList());

public slots:
    void on_pushButtonSync_clicked();
    void on_pushButtonClose_clicked();
    void on_toolButtonRefresh_clicked();
    void on_btnDescription_clicked();
    void OnPublishUpdatesStatusChanged(int row);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FillProposalTable();
    void SetPublishUpdatesCell(int row, bool enabled);
    void SetBusy(bool busy);

    AccountUserInfo m_user;
    GroupUserInfo m_groupUser;
    std::shared_ptr<Ui_SynchronizeModelDialog> m_ui;
    std::shared_ptr<PlainTextEditWithSelectBehavior> m_description;
    KvoDocument* m_document;
    ModelCity* m_cityModel = nullptr;
    AccessInfo m_access;
    ModelInfo m_model;
    bool m_busy = false;
    std::shared_ptr<DiffStat> m_diff;
    QSignalMapper m_mapper;
    QList<ProposalItemData> m_rows;
    QStringList m_publishList;
    QStringList m_localChanges;
    ServiceOperationResult m_lastResult;
};

} // namespace kvo
