#include "service_plugin/Core/ModelDialogScript.h"

#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Dialogs/PublishModelDialog.h"
#include "service_plugin/Dialogs/SynchronizeModelDialog.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/GroupModelManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/PlainTextEditWithSelectBehavior.h"

#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Git/DbVersions.h"
#include "YMR_Git/DiffStat.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace kvo {

namespace {

// The model at path as the host's active document while a dialog works on it; the open document
// when it is that model. Gives the previous active document back when it goes.
class ScriptDocument
{
public:
    explicit ScriptDocument(const QString& path)
    {
        m_app = KvoApplication::Instance();
        const QFileInfo file(path);
        if (path.isEmpty() || !file.isFile()) {
            ServiceException::Throw(logsrc::ModelFlowScript, SEC_MISSING_INPUT,
                                    QStringLiteral("There is no model database at \"%1\".").arg(path));
        }
        KvoDocument* open = m_app ? m_app->GetActiveDocument() : nullptr;
        if (open && open->GetCityModel() && open->GetCityModel()->GetDatabase() &&
            QFileInfo(toQ(open->GetCityModel()->GetDatabase()->Path())) == file) {
            m_document = open;
            return;
        }
        auto database = std::make_shared<Database>();
        if (!database->Open(fromQ(file.absoluteFilePath()), nullptr)) {
            ServiceException::Throw(logsrc::ModelFlowScript, SEC_MISSING_INPUT,
                                    QStringLiteral("Unable to open model \"%1\".").arg(path));
        }
        m_own = std::make_unique<KvoDocument>(
            file.completeBaseName(),
            toQ(File::ReplaceExtensionName(fromQ(file.absoluteFilePath()), L".city")));
        m_own->SetCityModel(std::make_unique<ModelCity>(database));
        // The database is the document: nothing else to save, and it is read again as it is.
        m_own->SetSaveAction([] { return true; });
        m_own->SetReloadAction([] { return true; });
        Database* db = database.get();
        m_own->GetProposalHandler().SetLister([db](QStringList& names, QString& error) {
            std::vector<std::wstring> branches;
            std::wstring current;
            DbVersions* repo = db->FeatureRepo();
            if (!repo || !repo->ListBranches(branches, current)) {
                error = QStringLiteral("The model's proposals cannot be listed.");
                return false;
            }
            for (const std::wstring& branch : branches) {
                names << QString::fromStdWString(branch);
            }
            return true;
        });
        m_document = m_own.get();
        if (m_app) {
            m_previous = m_app->GetActiveDocument();
            m_app->SetActiveDocument(m_document);
        }
    }
    ~ScriptDocument()
    {
        if (m_own && m_app && m_app->GetActiveDocument() == m_own.get()) {
            m_app->SetActiveDocument(m_previous);
        }
    }
    ScriptDocument(const ScriptDocument&) = delete;
    ScriptDocument& operator=(const ScriptDocument&) = delete;

    KvoDocument* Get() const { return m_document; }

private:
    KvoApplication* m_app = nullptr;
    KvoDocument* m_previous = nullptr;
    KvoDocument* m_document = nullptr;
    std::unique_ptr<KvoDocument> m_own;
};

QVariantMap dialogOutcome(const ServiceOperationResult& result)
{
    return {{QStringLiteral("code"), result.code}, {QStringLiteral("message"), result.message}};
}

} // namespace

ModelDialogScript::ModelDialogScript(AccessManager& access, ModelManager& models)
    : m_access(access), m_models(models)
{
}

QVariantMap ModelDialogScript::publishModel(const QString& path, const QVariantMap& options)
{
    const int group = options.value(QStringLiteral("group")).toInt();
    if (group < 1) {
        ServiceException::Throw(logsrc::ModelFlowScript, SEC_MISSING_INPUT,
                                QStringLiteral("Publishing needs a group id."));
    }
    ScriptDocument document(path);
    const KvoApplication* app = KvoApplication::Instance();
    PublishModelDialog dialog(app ? app->GetMainWindow() : nullptr);
    if (!dialog.SelectGroup(group)) {
        ServiceException::Throw(
            logsrc::ModelFlowScript, SEC_INVALID_ARGUMENT,
            QStringLiteral("The group %1 is not one the user may publish to.").arg(group));
    }
    auto* publish = dialog.findChild<QPushButton*>(QStringLiteral("pushButtonPublish"));
    if (!publish->isEnabled()) {
        auto* error = dialog.findChild<ErrorMessageWidget*>();
        auto* text = error ? error->findChild<QLabel*>(QStringLiteral("errorLabel")) : nullptr;
        return dialogOutcome({SEC_NO_PERMISSION, text ? text->text() : QString()});
    }
    const QStringList ticked = options.value(QStringLiteral("proposals")).toStringList();
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("proposalListWidget"));
    for (int row = 1; row < list->count(); ++row) {
        list->item(row)->setCheckState(ticked.contains(list->item(row)->text()) ? Qt::Checked
                                                                                : Qt::Unchecked);
    }
    // "description" as the flows' scripts name it.
    const QString notes =
        options.value(QStringLiteral("notes"), options.value(QStringLiteral("description"))).toString();
    if (!notes.isEmpty()) {
        dialog.findChild<PlainTextEditWithSelectBehavior*>()->setPlainText(notes);
    }
    dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxSendNotes"))
        ->setChecked(options.value(QStringLiteral("notify"), true).toBool());
    publish->click();
    QVariantMap reply = dialogOutcome(dialog.GetLastResult());
    if (dialog.GetLastResult().Succeeded()) {
        const ModelInfo& model = dialog.GetPublishedModel();
        reply.insert(QStringLiteral("model"),
                     QVariantMap{{QStringLiteral("account"), dialog.GetPublishedAccess().GetAccountId()},
                                 {QStringLiteral("group"), model.GetGroupId()},
                                 {QStringLiteral("id"), model.GetModelId()},
                                 {QStringLiteral("name"), model.GetModelName()},
                                 {QStringLiteral("description"), model.GetModelDescription()},
                                 {QStringLiteral("diskUsage"), model.GetModelDiskUsage()}});
    }
    return reply;
}

QVariantMap ModelDialogScript::synchronizeModel(const QString& path, const QVariantMap& options)
{
    ScriptDocument document(path);
    ModelCity* city = document.Get()->GetCityModel();
    DbVersions* repo = city && city->GetDatabase() ? city->GetDatabase()->FeatureRepo() : nullptr;
    AccessInfo access;
    ModelInfo model;
    QString url;
    if (!m_models.GetModelInfo(repo, url, model) || !m_models.GetModelService(repo, access)) {
        ServiceException::Throw(
            logsrc::ModelFlowScript, SEC_INVALID_ARGUMENT,
            QStringLiteral("\"%1\" is not the copy of an online model of this service.").arg(path));
    }
    access.SetGroupId(model.GetGroupId());
    model = GroupModelManager::GetGroupModel(access, model, false);
    const AccountUserInfo user = UserManager::GetCurrentAccountUser(access, true);
    const GroupUserInfo member =
        SecurityManager::GetGroupUserInfo(access, QStringLiteral("Author"), user, model);

    const KvoApplication* app = KvoApplication::Instance();
    SynchronizeModelDialog dialog(app ? app->GetMainWindow() : nullptr, document.Get(), access, model, user,
                                  member);
    if (options.contains(QStringLiteral("publish"))) {
        const QStringList publish = options.value(QStringLiteral("publish")).toStringList();
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("tableWidgetSyncManagement"));
        for (int row = 0; row < table->rowCount(); ++row) {
            if (auto* box = qobject_cast<QCheckBox*>(table->cellWidget(row, 3))) {
                box->setChecked(publish.contains(table->item(row, 0)->text()));
            }
        }
    }
    if (options.contains(QStringLiteral("description"))) {
        dialog.findChild<PlainTextEditWithSelectBehavior*>()->setPlainText(
            options.value(QStringLiteral("description")).toString());
    }
    dialog.findChild<QPushButton*>(QStringLiteral("pushButtonSync"))->click();
    QVariantMap reply = dialogOutcome(dialog.GetLastResult());
    const std::shared_ptr<DiffStat> diff = dialog.GetDiffStat();
    reply.insert(QStringLiteral("added"), diff ? static_cast<int>(diff->RowCount(RowChange::Added)) : 0);
    reply.insert(QStringLiteral("changed"), diff ? static_cast<int>(diff->RowCount(RowChange::Changed)) : 0);
    reply.insert(QStringLiteral("removed"), diff ? static_cast<int>(diff->RowCount(RowChange::Removed)) : 0);
    return reply;
}

} // namespace kvo
