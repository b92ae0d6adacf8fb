/*
 * Turns each Qt message into one log line whose level depends on the message type; it keeps no
 * state of its own between calls.
 */
#include "service_plugin/Frame/MessageHandler.h"

#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"

namespace kvo {

MessageHandler::MessageHandler(QObject* parent) : QAbstractMessageHandler(parent) {}

MessageHandler::~MessageHandler() = default;

void MessageHandler::handleMessage(QtMsgType type, const QString& description, const QUrl&,
                                   const QSourceLocation&)
{
    const std::wstring text = description.toStdWString();
    // QtInfoMsg has no case of its own, so it shares the default branch with QtCriticalMsg and is
    // logged at INFO.
    switch (type) {
    case QtDebugMsg:
        KVO_LOG_DEBUG(logsrc::MessageHandler, text);
        break;
    case QtWarningMsg:
        KVO_LOG_WARN(logsrc::MessageHandler, text);
        break;
    case QtFatalMsg:
        KVO_LOG_ERROR(logsrc::MessageHandler, text);
        break;
    default:
        // Critical and anything unknown: one level below a warning, as the callers expect.
        KVO_LOG_INFO(logsrc::MessageHandler, text);
        break;
    }
}

} // namespace kvo
