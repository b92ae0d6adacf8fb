#pragma once
// The dialog that publishes the host's active model to a group for the first time: it chooses the
// group (only groups where the user may publish pass the check), lists the model's local
// proposals to tick ("master" always goes), takes publishing notes and whether the group is told,
// and runs the publication on a worker under the host's modal wait. Success closes the dialog
// after recording the group as the last used one; a failure is shown and the dialog stays open
// with the user's choices. GUI thread only.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Dialogs/GroupComboboxMediator.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/ServiceOperationResult.h"

#include <QDialog>
#include <QItemDelegate>
#include <QStringList>

#include <memory>

class QListWidget;
class Ui_PublishModelDialog;

namespace kvo {

class ErrorMessageWidget;
class KvoDocument;
class PlainTextEditWithSelectBehavior;
class ServiceException;

// Draws a disabled row ("master") in the normal text colour.
class YMR_SERVICE_EXPORT ProposalDelegate : public QItemDelegate
{
public:
    using QItemDelegate::QItemDelegate;

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override;
};

class YMR_SERVICE_EXPORT PublishModelDialog : public QDialog
{
    Q_OBJECT
public:
    // The host's active document is the model published; the dialog needs one.
    explicit PublishModelDialog(QWidget* parent);
    ~PublishModelDialog() override;

    // The outcome of the last publication; code -1 before any.
    const ServiceOperationResult& GetLastResult() const { return m_lastResult; }
    // The online model and its group made by the last successful publication.
    const ModelInfo& GetPublishedModel() const { return m_published; }
    const AccessInfo& GetPublishedAccess() const { return m_publishedAccess; }
    // Chooses the group as a user would (the permission check runs); false when it is not listed.
    bool SelectGroup(int groupId);
    // The box of a failed publication: its own texts for a full account (0x806) and a model over
    // the size limit (0xC05), the result's message for any other code.
    void ShowFailure(const ServiceOperationResult& result);

public slots:
    void on_pushButtonPublish_clicked();
    void on_pushButtonCancel_clicked();
    void OnManageGroups();
    // The permission check of the chosen group; index is not used.
    void OnGroupChanged(int index);

protected:
    // Shown for the first time, the dialog grows to what its layout needs (DialogFit).
    void showEvent(QShowEvent* event) override;

private:
    void LoadProposals();
    bool LoadGroups();
    void ShowPublishControls(bool visible);
    void ShowError(const ServiceException& e);

    std::shared_ptr<Ui_PublishModelDialog> m_ui;
    std::shared_ptr<PlainTextEditWithSelectBehavior> m_notes;
    std::shared_ptr<ErrorMessageWidget> m_error;
    std::shared_ptr<QListWidget> m_proposals;
    KvoDocument* m_document;
    GroupComboboxMediator m_groups;
    ServiceOperationResult m_lastResult;
    ModelInfo m_published;
    AccessInfo m_publishedAccess;
    bool m_shown = false;
};

} // namespace kvo
