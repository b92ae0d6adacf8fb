#pragma once
// The style of the group name trees: no frame and no focus rectangle around a tree, and dotted
// branch lines in the palette's light colour.

#include "service_plugin/ServicePluginExport.h"
#include <QCommonStyle>

namespace kvo {

class YMR_SERVICE_EXPORT NoFocusRectangleStyle : public QCommonStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace kvo
