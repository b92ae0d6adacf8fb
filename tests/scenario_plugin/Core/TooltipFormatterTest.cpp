#include "scenario_plugin/Core/TooltipFormatter.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using kvo::TooltipFormatter;

namespace {
std::string look()
{
    return TooltipFormatter::DefaultLook;
}
const std::string kRounded4 = "border-radius: 4px; -moz-border-radius: 4px; -webkit-border-radius: 4px; ";
} // namespace

TEST(TooltipFormatter, TurnsTheTooltipElementIntoOneStyledDiv)
{
    struct Case
    {
        const char* name;
        QString text;
        std::string html;
    } cases[] = {
        {"plain text", "Town hall", "<div style='" + look() + "'>Town hall</div>"},
        {"opacity and radius", "<tooltip opacity=\"0.8\" radius=\"4\"/>Mill",
         "<div style='" + look() + "opacity:0.8; filter:alpha(opacity=80); " + kRounded4 + "'>Mill</div>"},
        {"own style without defaults", "<tooltip noDefaults=\"\" style=\"color:red;\"/>x",
         "<div style='color:red;'>x</div>"},
        {"opacity 1 and radius 0", "<tooltip opacity=\"1\" radius=\"0\"/>x",
         "<div style='" + look() + "'>x</div>"},
        {"negative radius", "<tooltip radius=\"-2\"/>x", "<div style='" + look() + "'>x</div>"},
        {"text around the element", "A <tooltip style=\"font-size:9px;\"/>B",
         "<div style='" + look() + "font-size:9px;'>A B</div>"},
        {"element with content, greedy to the last closing tag",
         "<tooltip>one</tooltip>mid<tooltip>two</tooltip>end", "<div style='" + look() + "'>end</div>"},
        {"six significant digits", "<tooltip opacity=\"0.123456789\"/>",
         "<div style='" + look() + "opacity:0.123457; filter:alpha(opacity=12.3457); '></div>"},
        {"UTF-8 kept", QString::fromUtf8("Zürich"), "<div style='" + look() + "'>Z\xC3\xBCrich</div>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TooltipFormatter::reformat(c.text), c.html);
    }
}

TEST(TooltipFormatter, NothingInTheTextLeavesTheAttributeOrTheDiv)
{
    ymrtest::LogCapture log;
    // The body is HTML-escaped once and not JSON-escaped (backslashes stay for the JSON writer).
    EXPECT_EQ(TooltipFormatter::reformat("<b>\"a\\b\" & 'c'</b>"),
              "<div style='" + look() + "'>&lt;b&gt;&quot;a\\b&quot; &amp; &#39;c&#39;&lt;/b&gt;</div>");
    // A style that could close the attribute is left out, with a warning.
    EXPECT_EQ(TooltipFormatter::reformat("<tooltip style=\"color:red' onmouseover='x\"/>t"),
              "<div style='" + look() + "'>t</div>");
    EXPECT_EQ(TooltipFormatter::reformat("<tooltip style=\"a&lt;/div&gt;\"/>t"),
              "<div style='" + look() + "'>t</div>");
    // A reference that the XML reader leaves as text stays text: HTML must not read it as a quote.
    EXPECT_EQ(TooltipFormatter::reformat("<tooltip noDefaults=\"\" style=\"a&amp;#39; b\"/>t"),
              "<div style='a&amp;#39; b'>t</div>");
    // Text for scripts and other scripts' text stays as it was, escaped once.
    EXPECT_EQ(TooltipFormatter::reformat(QString::fromUtf8("</script>\xE2\x80\xA8\xF0\x9F\x9A\xA2\xD7\x90")),
              "<div style='" + look() + "'>&lt;/script&gt;\xE2\x80\xA8\xF0\x9F\x9A\xA2\xD7\x90</div>");
    EXPECT_TRUE(log.contains(log4cplus::WARN_LOG_LEVEL, "Tooltip style"));
    // Not XML: an ERROR line, the default look, and the element's text left out all the same.
    log.clear();
    EXPECT_EQ(TooltipFormatter::reformat("<tooltip opacity=0.5/>body"),
              "<div style='" + look() + "'>body</div>");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, ""));
}
