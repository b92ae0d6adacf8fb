/*
 * Proxy style that widens the title rectangle of a group box to its text, leaving other rectangles
 * to the base style.
 */
#include "YMR_Framework/HostStyle.h"

#include <QStyleOptionGroupBox>

namespace kvo {

HostStyle::HostStyle() = default;

HostStyle::~HostStyle() = default;

QRect HostStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                                const QWidget* widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control == CC_GroupBox && part == SC_GroupBoxLabel && box && !box->text.isEmpty()) {
        const int needed =
            box->fontMetrics.horizontalAdvance(QString(box->text).remove(QLatin1Char('&'))) + 1;
        // Only ever widened: 60 pixels for a text of 72 become 73, while 90 stay. The left edge
        // does not move.
        if (rect.width() < needed) {
            rect.setWidth(needed);
        }
    }
    return rect;
}

} // namespace kvo
