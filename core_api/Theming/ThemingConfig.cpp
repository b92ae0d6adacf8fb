/*
 * Saves theme settings to a document tree, reads them back and checks them. to() writes one flat
 * layout, while from() also accepts an older one with other key names, packed colours and a nested
 * subset. After either layout, from() reads the fields they share and expands a start and end
 * colour into a palette. It returns true whatever it finds, so validate() is the step that tells
 * whether the settings can be used.
 */
#include "core_api/Theming/ThemingConfig.h"

#include "YMR_Core/Dom.h"

#include <cmath>
#include <limits>

namespace kvo {

namespace {

// Older documents pack a colour into one integer as 0xAARRGGBB.
ymr::Color unpackColor(int64_t v)
{
    // 0x80FF0000 gives red 255, green 0, blue 0 and alpha 128.
    return {uint8_t((v >> 16) & 0xff), uint8_t((v >> 8) & 0xff), uint8_t(v & 0xff),
            uint8_t((v >> 24) & 0xff)};
}

} // namespace

ThemingConfig::ThemingConfig()
    : Min(std::numeric_limits<double>::quiet_NaN()), Max(std::numeric_limits<double>::quiet_NaN())
{
}

void ThemingConfig::to(Dom& dom) const
{
    dom[L"ThemeName"] = Dom(ThemeName);
    dom[L"NumBuckets"] = Dom(NumBuckets);
    dom[L"Priority"] = Dom(Priority);
    dom[L"TransparencyPercent"] = Dom(int(TransparencyPercent));
    dom[L"ColorPaletteType"] = Dom(int(ColorPaletteType));
    dom[L"Type"] = Dom(int(Type));
    dom[L"Enabled"] = Dom(Enabled);
    Dom& palette = dom[L"Palette"];
    palette = Dom(Dom::Array);
    for (const ymr::Color& c : Palette) {
        colorToDom(palette.append(), c);
    }
    dom[L"ClassName"] = Dom(ClassName);
    dom[L"PropertyName"] = Dom(PropertyName);
    dom[L"SubsetPath"] = Dom(SubsetPath);
    dom[L"SubsetName"] = Dom(SubsetName);
    dom[L"SubsetFdoExpr"] = Dom(SubsetFdoExpr);
    dom[L"ColorPaletteName"] = Dom(ColorPaletteName);
    dom[L"AnalysisType"] = Dom(int(AnalysisType));
    // An unset limit gets no key at all, so a later from() on a new object finds it unset again.
    if (!std::isnan(Min)) {
        dom[L"Min"] = Dom(Min);
    }
    if (!std::isnan(Max)) {
        dom[L"Max"] = Dom(Max);
    }
    dom[L"HorizontalSlope"] = Dom(HorizontalSlope);
}

bool ThemingConfig::from(const Dom& dom)
{
    // The key NumberOfRules tells the older layout apart. to() does not write it, so documents
    // saved here take the other branch.
    if (dom.has(L"NumberOfRules")) {
        ThemeName = dom[L"name"].asString();
        NumBuckets = uint32_t(dom[L"NumberOfRules"].asInt(0));
        Priority = uint32_t(dom[L"Priority"].asInt(0));
        TransparencyPercent = uint16_t(dom[L"Transparency"].asInt(0));
        ColorPaletteType = ColorUtil::EColorPaletteType(int32_t(dom[L"paletteType"].asInt(0)));
        Type = ThemingDistributionType(int32_t(dom[L"Type"].asInt(0)));
        Enabled = dom[L"Enabled"].asBool(false);
        // An explicit palette lists its own colours. The other types store just the two ends,
        // which the last step of this method expands.
        if (ColorPaletteType == ColorUtil::PaletteExplicit) {
            const Dom& colors = dom[L"ColorPalette"][L"Color"];
            Palette.resize(colors.size());
            for (size_t i = 0; i < colors.size(); ++i) {
                Palette[i] = unpackColor(colors[i].asInt(0));
            }
        } else {
            Palette.resize(2);
            Palette[0] = unpackColor(dom[L"StartColor"].asInt(0));
            Palette[1] = unpackColor(dom[L"EndColor"].asInt(0));
        }
        ClassName = dom[L"ClassName"].asString();
        PropertyName = dom[L"PropertyName"].asString();
        const Dom& subset = dom[L"Subset"];
        SubsetPath = subset[L"idpath"].asString();
        SubsetName = subset[L"name"].asString();
        SubsetFdoExpr = subset[L"expression"].asString();
    } else {
        ThemeName = dom[L"ThemeName"].asString();
        NumBuckets = uint32_t(dom[L"NumBuckets"].asInt(0));
        Priority = uint32_t(dom[L"Priority"].asInt(0));
        TransparencyPercent = uint16_t(dom[L"TransparencyPercent"].asInt(0));
        ColorPaletteType = ColorUtil::EColorPaletteType(int32_t(dom[L"ColorPaletteType"].asInt(0)));
        Type = ThemingDistributionType(int32_t(dom[L"Type"].asInt(0)));
        Enabled = dom[L"Enabled"].asBool(false);
        const Dom& palette = dom[L"Palette"];
        Palette.resize(palette.size());
        for (size_t i = 0; i < palette.size(); ++i) {
            colorFromDom(Palette[i], palette[i]);
        }
        ClassName = dom[L"ClassName"].asString();
        PropertyName = dom[L"PropertyName"].asString();
        SubsetPath = dom[L"SubsetPath"].asString();
        SubsetName = dom[L"SubsetName"].asString();
        SubsetFdoExpr = dom[L"SubsetFdoExpr"].asString();
    }
    ColorPaletteName = dom[L"ColorPaletteName"].asString();
    // The current value serves as the default, so a document without this key leaves the analysis
    // type unchanged.
    AnalysisType = TerrainAnalysisType(int32_t(dom[L"AnalysisType"].asInt(AnalysisType)));
    // A missing limit keeps what the object held before. Reading into an object already in use can
    // therefore retain its old Min or Max.
    if (dom.has(L"Min")) {
        Min = dom[L"Min"].asDouble(Min);
    }
    if (dom.has(L"Max")) {
        Max = dom[L"Max"].asDouble(Max);
    }
    HorizontalSlope = dom[L"HorizontalSlope"].asDouble(HorizontalSlope);

    // Two colours of a type other than explicit are taken as the ends of a progression and
    // replaced by a palette made for NumBuckets. A saved palette of, say, five colours does not
    // match this test and is kept as read. An explicit pair stays a pair.
    if (ColorPaletteType != ColorUtil::PaletteExplicit && Palette.size() == 2) {
        // Copied by value, because Palette is cleared next and then refilled through the sink.
        const ymr::Color start = Palette[0], end = Palette[1];
        Palette.clear();
        EnumerateIntoPushBackContainer<std::vector<ymr::Color>> sink(Palette);
        ColorUtil::CreateProgressionPalette(sink, start, end, NumBuckets, ColorPaletteType);
    }
    return true;
}

bool ThemingConfig::validate() const
{
    // One colour per bucket is required: 5 buckets with 4 colours fail, as do 0 buckets with an
    // empty palette.
    return !ThemeName.empty() && NumBuckets != 0 && Palette.size() == NumBuckets;
}

} // namespace kvo
