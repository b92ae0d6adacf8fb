#pragma once
// Receives the messages that the git library and the XML machinery report through Qt's message
// handler interface and writes each description to the plug-in's log: debug at DEBUG, warning at
// WARN, critical at INFO and fatal at ERROR (a fatal message never ends the process here). The
// identifier and source location are not used. Only logs, so any thread may call it; subclasses
// (the synchronise dialog's) add their own reaction.

#include "service_plugin/ServicePluginExport.h"

#include <QAbstractMessageHandler>

namespace kvo {

class YMR_SERVICE_EXPORT MessageHandler : public QAbstractMessageHandler
{
    Q_OBJECT
public:
    explicit MessageHandler(QObject* parent = nullptr);
    ~MessageHandler() override;

protected:
    void handleMessage(QtMsgType type, const QString& description, const QUrl& identifier,
                       const QSourceLocation& sourceLocation) override;
};

} // namespace kvo
