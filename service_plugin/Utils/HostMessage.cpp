/*
 * Routes each message to one of three places: the responder if one is set, otherwise the log when
 * no user is there, otherwise a dialog. The convenience methods only fill a Box and pass it to
 * Show, which makes that choice. Exec skips the choice and always opens the dialog.
 */
#include "service_plugin/Utils/HostMessage.h"

#include "YMR_Core/Log.h"
#include "YMR_Framework/KvoApplication.h"

#include <QApplication>
#include <QMessageBox>

namespace kvo {

namespace {

// A local static is built at first use, so it is ready even if another static object's constructor
// sets or reads it.
HostMessage::Responder& responder()
{
    static HostMessage::Responder r;
    return r;
}

// Yes wins even over the default button: a Yes and No box with No as default is answered Yes.
int unattendedAnswer(const HostMessage::Box& box)
{
    if (box.buttons.testFlag(QMessageBox::Yes)) {
        return QMessageBox::Yes;
    }
    if (box.defaultButton != QMessageBox::NoButton) {
        return box.defaultButton;
    }
    return QMessageBox::Ok;
}

} // namespace

bool HostMessage::IsInteractive()
{
    const KvoApplication* app = KvoApplication::Instance();
    // Widgets need a QApplication. With a plain QCoreApplication, or none, the cast gives null and
    // messages go to the log.
    return app && app->IsInteractive() && qobject_cast<QApplication*>(QCoreApplication::instance());
}

void HostMessage::SetResponder(Responder r)
{
    responder() = std::move(r);
}

int HostMessage::Show(const char* source, const Box& box)
{
    if (responder()) {
        return responder()(box);
    }
    if (!IsInteractive()) {
        const std::wstring line = QStringLiteral("%1: %2").arg(box.title, box.text).toStdWString();
        // Question and boxes without an icon take the default branch and are logged as INFO.
        switch (box.icon) {
        case QMessageBox::Critical:
            KVO_LOG_ERROR(source, line);
            break;
        case QMessageBox::Warning:
            KVO_LOG_WARN(source, line);
            break;
        default:
            KVO_LOG_INFO(source, line);
            break;
        }
        return unattendedAnswer(box);
    }
    return Exec(box);
}

int HostMessage::Exec(const Box& box)
{
    QMessageBox dialog(box.icon, box.title, box.text, box.buttons,
                       box.parent ? box.parent : QApplication::activeWindow());
    // Qt would otherwise detect rich text by itself and render tags found in the text.
    dialog.setTextFormat(Qt::PlainText);
    // NoButton means that the caller has no preference, and Qt picks the default button itself.
    if (box.defaultButton != QMessageBox::NoButton) {
        dialog.setDefaultButton(box.defaultButton);
    }
    return dialog.exec();
}

void HostMessage::Critical(const char* source, const QString& title, const QString& text)
{
    Show(source, {QMessageBox::Critical, nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

void HostMessage::Warning(const char* source, QWidget* parent, const QString& title, const QString& text)
{
    Show(source, {QMessageBox::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

void HostMessage::Information(const char* source, QWidget* parent, const QString& title, const QString& text)
{
    Show(source, {QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

// Without a user the icon also sets the log level: a question with the Warning icon is logged as
// WARN.
int HostMessage::Question(const char* source, QWidget* parent, const QString& title, const QString& text,
                          QMessageBox::StandardButton defaultButton, QMessageBox::Icon icon)
{
    return Show(source, {icon, parent, title, text, QMessageBox::Yes | QMessageBox::No, defaultButton});
}

} // namespace kvo
