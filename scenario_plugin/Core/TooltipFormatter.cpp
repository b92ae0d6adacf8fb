/*
 * Builds the div in three steps: a pattern cuts the look element out of the text, the XML reader
 * turns its attributes into values, and a stream writes the defaults, the attributes and the
 * remaining text in that order. Both functions are static and keep nothing between calls. The two
 * pieces of free text, style and body, go through EscapeHtml as the last step before output.
 */
#include "scenario_plugin/Core/TooltipFormatter.h"

#include "scenario_plugin/Core/LogSources.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/DomReaderXml.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <QRegExp>

#include <cmath>
#include <locale>
#include <sstream>

namespace kvo {

// Ends in "; " because the opacity, radius and style parts are appended directly behind it.
const char* const TooltipFormatter::DefaultLook = "padding: 6px; background-color:#444444; font-family: "
                                                  "Arial, ArialMT, Helvetica, sans-serif; color:white; ";

// Goes through the text once, byte by byte, so the ampersands it writes are not escaped again. The
// bytes of a multi-byte UTF-8 character never equal one of the five ASCII characters and pass
// unchanged. Text that is escaped already gets escaped a second time, so call it once per piece.
std::string TooltipFormatter::EscapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string TooltipFormatter::reformat(const QString& text)
{
    QString body = text;
    QString element;
    // Greedy: the element runs to the last closing tag.
    QRegExp pattern(QStringLiteral("<tooltip[^>]*(/>|>.*</tooltip>)"));
    const int at = pattern.indexIn(body);
    if (at >= 0) {
        element = pattern.cap(0);
        body.remove(at, pattern.matchedLength());
    }

    std::string style;
    double opacity = 1.0, radius = 0.0;
    bool noDefaults = false;
    if (!element.isEmpty()) {
        Dom dom;
        std::wstring error;
        // The element has left the body by now, so when it can't be parsed the tooltip still shows
        // the rest, in the default look.
        if (!DomReaderXml::FromString(element.toStdString(), dom, &error)) {
            KVO_LOG_ERROR(scenariolog::Scenario, error);
        } else {
            const Dom& tooltip = dom[L"tooltip"];
            style = W2U(tooltip[L"style"].asString());
            opacity = tooltip[L"opacity"].asDouble(1.0);
            radius = tooltip[L"radius"].asDouble(0.0);
            // The presence of the attribute counts; its value is not read.
            noDefaults = tooltip.has(L"noDefaults");
            if (!std::isfinite(opacity)) {
                opacity = 1.0;
            }
            // An infinite radius would pass the test above 0 further down and be written as "inf".
            if (!std::isfinite(radius)) {
                radius = 0.0;
            }
            if (style.find_first_of("'\"<>") != std::string::npos) {
                KVO_LOG_WARN(scenariolog::Scenario,
                             L"Tooltip style with quotes or angle brackets left out: " + U2W(style));
                style.clear();
            }
        }
    }

    std::ostringstream out;
    // A global locale with a decimal comma would write "0,5", which CSS does not take as a number.
    out.imbue(std::locale::classic());
    out << "<div style='";
    if (!noDefaults) {
        out << DefaultLook;
    }
    // An opacity of 0.5 gives "opacity:0.5; filter:alpha(opacity=50); ", while 1 or more writes
    // nothing.
    if (opacity < 1.0) {
        out << "opacity:" << opacity << "; filter:alpha(opacity=" << opacity * 100 << "); ";
    }
    if (radius > 0) {
        out << "border-radius: " << radius << "px; "
            << "-moz-border-radius: " << radius << "px; "
            << "-webkit-border-radius: " << radius << "px; ";
    }
    // The style was read as XML, which turned its references into text: "&amp;#39;" is "&#39;"
    // now, and only an escape here keeps HTML from reading it as a quote in turn.
    out << EscapeHtml(style) << "'>" << EscapeHtml(body.toStdString()) << "</div>";
    return out.str();
}

} // namespace kvo
