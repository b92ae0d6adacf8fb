#include "service_plugin/Core/DialogScreenshot.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Dialogs/AddGroupDialog.h"
#include "service_plugin/Dialogs/AddUserDialog.h"

#include "YMR_Framework/KvoApplication.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace kvo {

namespace {

using DialogFactory = std::function<QWidget*(QWidget* parent, const AccessInfo& group)>;

// One line per dialog; the name is what scripts pass.
const std::map<QString, DialogFactory>& dialogFactories()
{
    static const std::map<QString, DialogFactory> factories = {
        {QStringLiteral("AddGroup"),
         [](QWidget* parent, const AccessInfo&) { return new AddGroupDialog(parent, QString(), QString()); }},
        {QStringLiteral("AddUsers"),
         [](QWidget* parent, const AccessInfo&) { return new AddUserDialog(parent); }},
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
    const auto it = factories.find(name);
    if (it == factories.end()) {
        error = QStringLiteral("No dialog is called \"%1\"; known: %2")
                    .arg(name, Names().join(QStringLiteral(", ")));
        return false;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        error = QStringLiteral("Dialogs need a widget application.");
        return false;
    }
    const KvoApplication* app = KvoApplication::Instance();
    QWidget* parent = app ? app->GetMainWindow() : nullptr;
    std::unique_ptr<QWidget> dialog(it->second(parent, group));
    dialog->show();
    // Layouts and queued column fits settle over a few event rounds.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    const QPixmap picture = dialog->grab();
    dialog->hide();
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (picture.isNull() || !picture.save(file, "PNG")) {
        error = QStringLiteral("The picture of \"%1\" could not be written to %2").arg(name, file);
        return false;
    }
    return true;
}

} // namespace kvo
