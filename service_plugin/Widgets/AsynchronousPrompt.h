#pragma once
// Asks the user a yes/no question from a worker thread: created on the GUI thread, its
// ShowPrompt blocks the worker until the question has been answered on the GUI thread. When no
// person can answer (no screen, a script run), the answer is Yes without asking.

#include "service_plugin/ServicePluginExport.h"

#include <QObject>
#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT AsynchronousPrompt : public QObject
{
    Q_OBJECT
public:
    AsynchronousPrompt();
    ~AsynchronousPrompt() override;

    // QMessageBox::Yes or QMessageBox::No. From the prompt's own thread it asks directly.
    int ShowPrompt(const QString& title, const QString& text);

public slots:
    void ShowPromptDialog(const QString& title, const QString& text);

private:
    int m_answer = 0;
};

} // namespace kvo
