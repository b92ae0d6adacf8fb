#pragma once
// Runs a function on the first modal widget of type T that opens, from the event loop that
// widget's exec() runs: how the tests answer the editor's own modal dialogs.

#include <QApplication>
#include <QTimer>

namespace ymrtest {

template <typename T, typename F> void whenModal(F f)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            f(widget);
        }
    });
    timer->start();
}

} // namespace ymrtest
