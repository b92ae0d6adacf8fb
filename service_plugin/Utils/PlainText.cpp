#include "service_plugin/Utils/PlainText.h"

namespace kvo {

QString PlainText::ToolTip(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    // Rich text always, so that a text with or without markup looks the same and long ones wrap;
    // pre-wrap keeps runs of blanks and line breaks that a plain paragraph would fold.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString PlainText::Mnemonic(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace kvo
