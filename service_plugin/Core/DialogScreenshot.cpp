/*
 * Makes pictures of dialogs from a table that maps each name to a function creating the dialog.
 * Write looks the name up, creates the dialog under the main window if there is one, shows it
 * without a modal loop, lets pending events run and hands it to WidgetScreenshots. Two dialogs
 * need preparation before that: one is given time to finish loading, the other is filled with
 * sample data. Names reads the same table, so a new entry there is both listed and accepted.
 */
#include "service_plugin/Core/DialogScreenshot.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Dialogs/AddGroupDialog.h"
#include "service_plugin/Dialogs/AddUserDialog.h"
#include "service_plugin/Dialogs/GroupDetailDialog.h"
#include "service_plugin/Dialogs/InvitationDialog.h"
#include "service_plugin/Dialogs/ManageGroupDialog.h"
#include "service_plugin/Dialogs/ManageGroupUserDialog.h"
#include "service_plugin/Dialogs/ManageModelsDialog.h"
#include "service_plugin/Dialogs/ManageUsersDialog.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/WidgetScreenshots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace kvo {

namespace {

using DialogFactory = std::function<QWidget*(QWidget* parent, const AccessInfo& group)>;

// The online models dialog lists without waiting: the picture shows the answer.
QWidget* onlineModels(QWidget* parent, const AccessInfo& group)
{
    auto* dialog = new ManageModelsDialog(parent, group);
    QElapsedTimer waited;
    waited.start();
    // Running events lets work queued for this thread go on while waiting. After 20 seconds the
    // dialog is returned even if still busy, so the picture then shows an unfinished state instead
    // of the script hanging.
    while (dialog->IsBusy() && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return dialog;
}

// Uses fixed sample data, so the picture does not depend on the group passed to Write. The keys of
// ReplacementMap repeat markers in TemplateMessage letter for letter; change both together.
QWidget* invitation(QWidget* parent)
{
    auto* dialog = new InvitationDialog(parent);
    dialog->setInvitation(QStringLiteral(
        "{\"Sender\": \"ada@demo.test\", \"Subject\": \"Invitation to the group Planning\", "
        "\"TemplateMessage\": \"You are invited to the group Planning of <AccountName>.<LineBreak>"
        "<PersonalMessage><LineBreak><FernwaveInviteLink>\", \"ReplacementMap\": {\"<AccountName>\": "
        "\"Demo City\", \"<PersonalMessage>\": \"Please accept my invitation.\", "
        "\"<FernwaveInviteLink>\": \"https://fernwave.example/invite\"}}"));
    return dialog;
}

// One line per dialog; the name is what scripts pass.
const std::map<QString, DialogFactory>& dialogFactories()
{
    // Built on the first call and kept. The map sorts by character code, which gives Names its
    // order: "ManageGroupUsers" comes before "ManageGroups", as a capital U sorts before a small
    // s. Each function returns a new widget that the caller must delete.
    static const std::map<QString, DialogFactory> factories = {
        {QStringLiteral("AddGroup"),
         [](QWidget* parent, const AccessInfo&) { return new AddGroupDialog(parent, QString(), QString()); }},
        {QStringLiteral("AddUsers"),
         [](QWidget* parent, const AccessInfo&) { return new AddUserDialog(parent); }},
        {QStringLiteral("ManageGroups"),
         [](QWidget* parent, const AccessInfo& group) { return new ManageGroupDialog(parent, group); }},
        {QStringLiteral("ManageGroupUsers"),
         [](QWidget* parent, const AccessInfo& group) { return new ManageGroupUserDialog(parent, group); }},
        {QStringLiteral("ManageUsers"),
         [](QWidget* parent, const AccessInfo& group) { return new ManageUsersDialog(parent, group); }},
        {QStringLiteral("GroupDetail"),
         [](QWidget* parent, const AccessInfo& group) { return new GroupDetailDialog(parent, group); }},
        {QStringLiteral("Invitation"), [](QWidget* parent, const AccessInfo&) { return invitation(parent); }},
        {QStringLiteral("OnlineModels"), onlineModels},
    };
    return factories;
}

} // namespace

QStringList DialogScreenshot::Names()
{
    QStringList names;
    for (const auto& entry : dialogFactories()) {
        names << entry.first;
    }
    return names;
}

bool DialogScreenshot::Write(const QString& name, const AccessInfo& group, const QString& file,
                             QString& error)
{
    const auto& factories = dialogFactories();
    // The match is exact, letter case included: "addgroup" is unknown.
    const auto it = factories.find(name);
    if (it == factories.end()) {
        // Both values go into one arg call, so a "%2" inside the given name is not taken for a
        // placeholder.
        error = QStringLiteral("No dialog is called \"%1\"; known: %2")
                    .arg(name, Names().join(QStringLiteral(", ")));
        return false;
    }
    // Creating a QWidget without a QApplication aborts the process, so this must come before the
    // factory runs. The cast also gives null when there is no application object at all.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        error = QStringLiteral("Dialogs need a widget application.");
        return false;
    }
    const KvoApplication* app = KvoApplication::Instance();
    QWidget* parent = app ? app->GetMainWindow() : nullptr;
    // Deletes the dialog on return even though it may have a parent; a deleted child removes
    // itself from its parent, so it is not deleted twice.
    std::unique_ptr<QWidget> dialog(it->second(parent, group));
    // show returns at once, unlike exec, which would block the script until someone closed the
    // dialog.
    dialog->show();
    // Layouts and queued column fits settle over a few event rounds.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    // The result is kept so that the dialog can be hidden before returning; on failure the reason
    // in error comes from WritePicture.
    const bool written = WidgetScreenshots::WritePicture(*dialog, file, error);
    dialog->hide();
    return written;
}

} // namespace kvo
