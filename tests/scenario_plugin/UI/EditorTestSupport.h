#pragma once
// Helpers of the scenario editor's tests: answering the editor's own modal dialogs, and typing
// an area of interest into the host's extent widget.

#include "YMR_Framework/CityExtentWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QTimer>

namespace ymrtest {

// Runs f on the first modal widget of type T that opens, from the event loop of its exec().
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

inline void typeExtent(kvo::CityExtentWidget* widget, double x0, double y0, double x1, double y1)
{
    widget->findChild<QCheckBox*>("cbEntireModel")->setChecked(false);
    widget->findChild<QDoubleSpinBox*>("dsbMinX")->setValue(x0);
    widget->findChild<QDoubleSpinBox*>("dsbMinY")->setValue(y0);
    widget->findChild<QDoubleSpinBox*>("dsbMaxX")->setValue(x1);
    widget->findChild<QDoubleSpinBox*>("dsbMaxY")->setValue(y1);
}

} // namespace ymrtest
