#pragma once
// The host's widget style: the platform's default one, with group box titles given the room their
// text takes. Fusion (the style without a desktop) makes a title's rectangle from the text's
// bounding box, a few pixels narrower than the text it then draws clipped into it: the last letter
// of a title such as "No model or proposal selected" was cut. The host sets it on its application
// at start.

#include <QProxyStyle>

namespace kvo {

class HostStyle : public QProxyStyle
{
    Q_OBJECT
public:
    HostStyle();
    ~HostStyle() override;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
};

} // namespace kvo
