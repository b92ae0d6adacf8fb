#pragma once
// A yes/no question that a worker thread asks the user on the GUI thread. Made on the GUI thread
// before the worker starts and destroyed after its result was collected; the GUI thread must be
// serving events meanwhile (it waits in the host's modal wait). On a host without user
// interaction the answer is Yes without asking.
//
// ShowPrompt must be called from another thread than the prompt's own: it blocks until the
// prompt's thread has answered (a blocking queued call to the own thread would never return).

#include "service_plugin/ServicePluginExport.h"

#include <QObject>
#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT AsynchronousPrompt : public QObject
{
    Q_OBJECT
public:
    AsynchronousPrompt();
    // The copy is a new Qt object without a Qt parent holding the same answer.
    AsynchronousPrompt(const AsynchronousPrompt& other);
    AsynchronousPrompt& operator=(const AsynchronousPrompt& other);
    ~AsynchronousPrompt() override;

    // The QMessageBox::StandardButton answered (Yes or No).
    int ShowPrompt(const QString& title, const QString& message);

private slots:
    void ShowPromptDialog(QString title, QString message);

private:
    int m_answer = 0;
};

} // namespace kvo
