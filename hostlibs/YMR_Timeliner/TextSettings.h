#pragma once
// How a caption's text looks: font, size, colour and weight.

#include <QString>

#include <string>

namespace kvo {

struct TextSettings
{
    QString fontFamily = QStringLiteral("Arial");
    int pointSize = 14;
    QString color = QStringLiteral("#ffffff"); // "#rrggbb"
    bool bold = false;
    bool italic = false;

    // The text as an HTML fragment in these settings. The text is escaped for HTML here and
    // nowhere else, so markup in a caption shows as typed; a font family or colour that could
    // leave its attribute is not written.
    static std::wstring ConvertTextToHtml(const std::wstring& text, const TextSettings& settings);
};

} // namespace kvo
