/*
 * Theming records are written to a Dom tree and read back, and the result is compared field by
 * field or against literal values. Reading also accepts an older set of keys and turns a start and
 * an end colour into one colour per bucket. The last test starts from a valid record and breaks
 * one rule at a time.
 */
#include "core_api/Theming/ThemingConfig.h"

#include "YMR_Core/Dom.h"

#include <gtest/gtest.h>

#include <cmath>

using kvo::Dom;
using kvo::ThemingConfig;

namespace {

// A field added to ThemingConfig must be added here too, or the round trip passes even when that
// field is lost.
bool sameRecord(const ThemingConfig& a, const ThemingConfig& b)
{
    // NaN never equals itself, and an unset Min or Max is NaN, so a plain == would call two
    // records without a range different.
    auto sameDouble = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
    return a.ThemeName == b.ThemeName && a.NumBuckets == b.NumBuckets && a.Priority == b.Priority &&
           a.TransparencyPercent == b.TransparencyPercent && a.ColorPaletteType == b.ColorPaletteType &&
           a.Palette == b.Palette && a.Type == b.Type && a.Enabled == b.Enabled &&
           a.ClassName == b.ClassName && a.PropertyName == b.PropertyName && a.SubsetPath == b.SubsetPath &&
           a.SubsetName == b.SubsetName && a.SubsetFdoExpr == b.SubsetFdoExpr &&
           a.ColorPaletteName == b.ColorPaletteName && a.AnalysisType == b.AnalysisType &&
           sameDouble(a.Min, b.Min) && sameDouble(a.Max, b.Max) && a.HorizontalSlope == b.HorizontalSlope;
}

} // namespace

// An unset range is left out of the tree instead of being written as NaN; a reader that finds no
// Min leaves it NaN. The last check fixes the key order, with ThemeName first.
TEST(ThemingConfig, DefaultRecordWritesNoRange)
{
    Dom dom;
    ThemingConfig().to(dom);
    EXPECT_FALSE(dom.has(L"Min"));
    EXPECT_FALSE(dom.has(L"Max"));
    EXPECT_TRUE(dom[L"Palette"].isArray());
    EXPECT_EQ(dom[L"Palette"].size(), 0u);
    EXPECT_EQ(dom[L"HorizontalSlope"].asDouble(), 5.0);
    EXPECT_EQ(dom[L"NumBuckets"].asInt(), 6);
    EXPECT_EQ(dom.keyAt(0), L"ThemeName");
}

TEST(ThemingConfig, RoundTripOfAnExplicitPalette)
{
    ThemingConfig c;
    c.ThemeName = L"Roof heights";
    // Values such as 3 buckets and a slope of 7 differ from the defaults 6 and 5, so a key missing
    // from the tree would show up as a default in the copy.
    c.NumBuckets = 3;
    c.Priority = 2;
    c.TransparencyPercent = 30;
    c.ColorPaletteType = kvo::ColorUtil::PaletteExplicit;
    // The unequal channels make a swap of two of them visible.
    c.Palette = {{1, 2, 3, 4}, {10, 20, 30, 40}, {255, 0, 128, 255}};
    c.Type = kvo::DistributionJenks;
    c.Enabled = true;
    c.ClassName = L"Buildings";
    c.PropertyName = L"RoofHeight";
    c.SubsetPath = L"a/b";
    c.SubsetName = L"Tall";
    c.SubsetFdoExpr = L"RoofHeight > 10";
    c.ColorPaletteName = L"Warm";
    c.AnalysisType = kvo::TerrainSlope;
    c.Min = -2.5;
    c.Max = 99;
    c.HorizontalSlope = 7;
    Dom dom;
    c.to(dom);
    ThemingConfig back;
    EXPECT_TRUE(back.from(dom));
    EXPECT_TRUE(sameRecord(c, back));
}

// With 5 buckets the colours sit at 0, 1/4, 1/2, 3/4 and 1 of the way. Index 2 is halfway, so
// (200, 100, 40) gives (100, 50, 20), and both ends are kept exactly.
TEST(ThemingConfig, TwoColoursOfAProgressionExpand)
{
    ThemingConfig c;
    c.NumBuckets = 5;
    c.ColorPaletteType = kvo::ColorUtil::PaletteRgb;
    c.Palette = {{0, 0, 0, 255}, {200, 100, 40, 255}};
    Dom dom;
    c.to(dom);
    ThemingConfig back;
    back.from(dom);
    ASSERT_EQ(back.Palette.size(), 5u);
    EXPECT_EQ(back.Palette.front(), (ymr::Color{0, 0, 0, 255}));
    EXPECT_EQ(back.Palette[2], (ymr::Color{100, 50, 20, 255}));
    EXPECT_EQ(back.Palette.back(), (ymr::Color{200, 100, 40, 255}));
}

// The old keys map onto today's fields: name to ThemeName, NumberOfRules to NumBuckets, and the
// expression under Subset to SubsetFdoExpr.
TEST(ThemingConfig, OlderLayout)
{
    Dom dom;
    dom[L"name"] = Dom(L"Old");
    dom[L"NumberOfRules"] = Dom(4);
    dom[L"paletteType"] = Dom(1);
    dom[L"Transparency"] = Dom(20);
    dom[L"Type"] = Dom(2);
    dom[L"Enabled"] = Dom(true);
    // Colours are packed as alpha, red, green, blue from the top byte down: 0xFFFF0000 is opaque
    // red. The value does not fit a signed 32-bit int, hence int64_t.
    dom[L"StartColor"] = Dom(int64_t(0xFFFF0000));
    dom[L"EndColor"] = Dom(int64_t(0xFF0000FF));
    dom[L"ClassName"] = Dom(L"Trees");
    dom[L"Subset"][L"idpath"] = Dom(L"p");
    dom[L"Subset"][L"name"] = Dom(L"n");
    dom[L"Subset"][L"expression"] = Dom(L"Height > 3");
    ThemingConfig c;
    c.from(dom);
    EXPECT_EQ(c.ThemeName, L"Old");
    EXPECT_EQ(c.NumBuckets, 4u);
    EXPECT_EQ(c.TransparencyPercent, 20);
    EXPECT_EQ(c.Type, kvo::DistributionEqualInterval);
    EXPECT_TRUE(c.Enabled);
    EXPECT_EQ(c.ClassName, L"Trees");
    EXPECT_EQ(c.SubsetFdoExpr, L"Height > 3");
    // Only two colours were stored; reading spread them over the 4 rules.
    ASSERT_EQ(c.Palette.size(), 4u);
    EXPECT_EQ(c.Palette.front(), (ymr::Color{255, 0, 0, 255}));
    EXPECT_EQ(c.Palette.back(), (ymr::Color{0, 0, 255, 255}));
    EXPECT_TRUE(std::isnan(c.Min));

    // Palette type 3 takes the listed colours as they are, also when there are two.
    Dom explicitDom = dom;
    // The copy still holds StartColor, EndColor and 4 rules, yet the result is the two listed
    // colours. Reading does not fill up a short palette.
    explicitDom[L"paletteType"] = Dom(3);
    explicitDom[L"ColorPalette"][L"Color"].append(Dom(int64_t(0x80102030)));
    explicitDom[L"ColorPalette"][L"Color"].append(Dom(int64_t(0xFF405060)));
    ThemingConfig e;
    e.from(explicitDom);
    ASSERT_EQ(e.Palette.size(), 2u);
    // The top byte 0x80 is the alpha and moves to the last place.
    EXPECT_EQ(e.Palette[0], (ymr::Color{0x10, 0x20, 0x30, 0x80}));
    EXPECT_EQ(e.Palette[1], (ymr::Color{0x40, 0x50, 0x60, 0xFF}));
}

// The base record has no range and still passes: validate() does not require Min and Max, unlike
// the check in TerrainShading.
TEST(ThemingConfig, Validate)
{
    ThemingConfig c;
    c.ThemeName = L"x";
    c.NumBuckets = 2;
    c.Palette = {{}, {}};
    EXPECT_TRUE(c.validate());
    struct Case
    {
        const char* name;
        // The lambdas capture nothing, which lets them convert to a plain function pointer.
        void (*change)(ThemingConfig&);
    } cases[] = {
        {"empty name", [](ThemingConfig& x) { x.ThemeName.clear(); }},
        {"no buckets", [](ThemingConfig& x) { x.NumBuckets = 0; }},
        {"palette too short", [](ThemingConfig& x) { x.Palette.pop_back(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh copy for each case keeps one broken field from hiding the next. Dropping a
        // colour, for example, leaves 1 for 2 buckets.
        ThemingConfig bad = c;
        k.change(bad);
        EXPECT_FALSE(bad.validate());
    }
}
