#pragma once
// Tooltips of annotations as the viewers show them: one HTML div with an inline style. The host's
// tooltip text may hold one element <tooltip .../> or <tooltip ...>...</tooltip> whose attributes
// set the look: "style" (appended to the inline style), "opacity" (below 1 adds an opacity),
// "radius" (above 0 adds rounded corners in pixels) and "noDefaults" (leaves the default look
// out). The element is cut out of the text; the rest is the body.
//
// Body and style are HTML-escaped; a style holding a quote or an angle bracket is refused (left
// out, with a WARN line), so that nothing in the text can leave the attribute or the div. The result is
// plain UTF-8 HTML: escaping it for JSON is the writer's business.

#include "scenario_plugin/ScenarioPluginExport.h"

#include <QString>

#include <string>

namespace kvo {

class YMR_SCENARIO_EXPORT TooltipFormatter
{
public:
    static const char* const DefaultLook;

    static std::string reformat(const QString& text);

    // &, <, >, " and ' as character references.
    static std::string EscapeHtml(const std::string& text);
};

} // namespace kvo
