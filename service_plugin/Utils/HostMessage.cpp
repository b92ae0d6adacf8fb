#include "service_plugin/Utils/HostMessage.h"

#include "YMR_Core/Log.h"
#include "YMR_Framework/KvoApplication.h"

#include <QApplication>
#include <QMessageBox>

namespace kvo {

bool HostMessage::IsInteractive()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app && app->IsInteractive() && qobject_cast<QApplication*>(QCoreApplication::instance());
}

void HostMessage::Critical(const char* source, const QString& title, const QString& text)
{
    if (!IsInteractive()) {
        KVO_LOG_ERROR(source, QStringLiteral("%1: %2").arg(title, text).toStdWString());
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

} // namespace kvo
