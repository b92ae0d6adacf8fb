/*
 * Passes drawing on to QCommonStyle, except that it leaves out the frame and focus rectangle of
 * tree views and sets its own pen for branch indicators.
 */
#include "service_plugin/Dialogs/NoFocusRectangleStyle.h"

#include <QPainter>
#include <QPen>
#include <QStyleOption>
#include <QWidget>

namespace kvo {

void NoFocusRectangleStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                          QPainter* painter, const QWidget* widget) const
{
    // inherits() also matches subclasses such as QTreeWidget; without a widget the element is
    // drawn as usual.
    if ((element == PE_Frame || element == PE_FrameFocusRect) && widget && widget->inherits("QTreeView")) {
        return;
    }
    if (element == PE_IndicatorBranch) {
        painter->save();
        painter->setPen(QPen(QBrush(option->palette.light().color(), Qt::SolidPattern), 1.0, Qt::DotLine,
                             Qt::SquareCap, Qt::BevelJoin));
        QCommonStyle::drawPrimitive(element, option, painter, widget);
        painter->restore();
        return;
    }
    QCommonStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace kvo
