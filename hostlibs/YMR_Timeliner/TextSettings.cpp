/*
 * Builds one HTML span for a caption, its style made up of the settings that pass their checks and
 * its body of the escaped text.
 */
#include "YMR_Timeliner/TextSettings.h"

#include <QRegularExpression>
#include <QStringList>

namespace kvo {

std::wstring TextSettings::ConvertTextToHtml(const std::wstring& text, const TextSettings& settings)
{
    QStringList style;
    static const QRegularExpression safeFamily(QStringLiteral("^[\\w \\-]+$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression hexColor(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (safeFamily.match(settings.fontFamily).hasMatch()) {
        style << QStringLiteral("font-family:'%1'").arg(settings.fontFamily);
    }
    if (settings.pointSize > 0) {
        style << QStringLiteral("font-size:%1pt").arg(settings.pointSize);
    }
    if (hexColor.match(settings.color).hasMatch()) {
        style << QStringLiteral("color:%1").arg(settings.color);
    }
    if (settings.bold) {
        style << QStringLiteral("font-weight:bold");
    }
    if (settings.italic) {
        style << QStringLiteral("font-style:italic");
    }
    // Escaping has to come before the line breaks go in, or the breaks' own angle brackets would
    // be escaped and show as text.
    QString body = QString::fromStdWString(text).toHtmlEscaped();
    body.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    // Both places are filled by one call, so a "%1" typed in the caption is not taken for a place
    // to fill.
    return QStringLiteral("<span style=\"%1\">%2</span>")
        .arg(style.join(QLatin1Char(';')), body)
        .toStdWString();
}

} // namespace kvo
