#pragma once
// The "Online Models" dialog: for one group of the signed-in user, the group's online models with
// their proposals ("master" first under each model) and sizes, the account's remaining space, the
// change history of a model or proposal between two dates, and downloading a model or deleting a
// model or proposal. The model list is requested without waiting; the dialog is disabled and
// cannot be closed until its answer has arrived, and an answer that comes when none is awaited is
// ignored. GUI thread only.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Dialogs/GroupComboboxMediator.h"
#include "service_plugin/Dialogs/ResizeTableDialog.h"
#include "service_plugin/Operations/Http/GroupModel/OpListGroupModels.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/ServiceOperationResult.h"

#include <QTreeWidgetItem>

#include <memory>

class Ui_ManageModelsDialog;

namespace kvo {

class KvoApplication;
class ModelHistoryModel;

// Tree items of the online models: "master" stays the first proposal of its model in both sort
// orders; everything else sorts by text without regard to case.
class YMR_SERVICE_EXPORT QSortedTreeWidgetItem : public QTreeWidgetItem
{
public:
    enum ItemType
    {
        Placeholder = 1001,
        Model = 1002,
        Proposal = 1003
    };
    enum DataRole
    {
        ModelNameRole = Qt::UserRole + 1,
        ProposalNameRole = Qt::UserRole + 2,
        ModelIdRole = Qt::UserRole + 3,
        Sha1Role = Qt::UserRole + 4
    };

    QSortedTreeWidgetItem(QTreeWidget* parent, int type);
    // A proposal of parent.
    explicit QSortedTreeWidgetItem(QTreeWidgetItem* parent);

    bool operator<(const QTreeWidgetItem& other) const override;
};

class YMR_SERVICE_EXPORT ManageModelsDialog : public ResizeTableDialog
{
    Q_OBJECT
public:
    // access: the group shown first (the first group when the user is not in it).
    ManageModelsDialog(QWidget* parent, const AccessInfo& access);
    ~ManageModelsDialog() override;

    void SetUpTable() override;

    // Closes the host's active document (the host may refuse), asks where the model goes with the
    // host's save-as dialog (the online name made a plain file name) and downloads it under the
    // host's modal wait. 0x109 with no message when the user refused or cancelled; failures other
    // than cancelling are shown in a warning.
    static ServiceOperationResult DownloadModel(QWidget* parent, KvoApplication* app,
                                                const AccessInfo& access, const ModelInfo& model);

    bool IsBusy() const { return m_busy; }
    const AccessInfo& GetAccess() const { return m_access; }
    ModelHistoryModel* GetHistoryModel() const { return m_history; }

public slots:
    void on_toolButtonRefresh_clicked();
    void on_pushButtonClose_clicked();
    void on_toolButtonDownload_clicked();
    void on_toolButtonDelete_clicked();
    void on_btnDetails_clicked();
    void OnOpListUserModelsFinished();
    void OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void OnCurrentHistoryItemChanged(const QModelIndex& current, const QModelIndex& previous);
    void OnDateTimeFilterChanged();
    void LoadModelList();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadGroups();
    void FillModelTree();
    void LoadHistory(QTreeWidgetItem* current);
    void CloseDialog();
    int CurrentGroupId() const;
    QString CurrentGroupName() const;

    std::shared_ptr<Ui_ManageModelsDialog> m_ui;
    OpListGroupModels m_listOperation;
    ModelHistoryModel* m_history;
    GroupComboboxMediator m_groups;
    AccessInfo m_access;
    bool m_busy = false;
};

} // namespace kvo
