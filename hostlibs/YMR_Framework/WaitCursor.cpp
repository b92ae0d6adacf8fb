/*
 * Pushes and pops Qt's override cursor in pairs: m_active, fixed at construction, keeps the
 * destructor from popping what was never pushed.
 */
#include "YMR_Framework/WaitCursor.h"

#include <QApplication>

namespace kvo {

WaitCursor::WaitCursor() : m_active(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
{
    if (m_active) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

WaitCursor::~WaitCursor()
{
    if (m_active) {
        QApplication::restoreOverrideCursor();
    }
}

} // namespace kvo
