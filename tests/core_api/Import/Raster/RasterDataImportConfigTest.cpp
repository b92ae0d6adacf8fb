// The raster configuration's bands, targets, folders and its two persistent forms.

#include "support/CoreModelFixture.h"

#include "core_api/Import/Raster/RasterDataImportConfig.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/PropertyBag.h"

#include <cmath>

using kvo::api::RasterDataImportConfig;

namespace {

// Opens the protected persistence operations to the test.
struct Config : RasterDataImportConfig
{
    Config() : RasterDataImportConfig(nullptr) {}
    using RasterDataImportConfig::decode;
    using RasterDataImportConfig::encode;
    using RasterDataImportConfig::subFolderName;
    // Gathers the classes in the order they are offered, so that tests can compare order as well
    // as content.
    std::vector<std::wstring> targets() const
    {
        std::vector<std::wstring> out;
        kvo::EnumerateIntoStdWStringInsertContainer<std::vector<std::wstring>> into(out);
        potentialTargetClasses(into);
        return out;
    }
};

// The list starts with two leftover values, so a getBands that only appended, or returned early
// without clearing, would fail the rows that want nothing.
std::vector<unsigned long long> bands(const Config& c)
{
    std::vector<unsigned long long> b{99, 98};
    c.getBands(b);
    return b;
}

} // namespace

TEST(RasterDataImportConfig, BandsFollowTheColourModeAndTheTarget)
{
    // Gray is repeated to fill three channels, so band 2 gives 2, 2, 2, and mode 2 adds alpha
    // behind it unless alpha is -1. Mode 3 leaves alpha out even when one is set; mode 4 appends
    // it. A colour band of -1 that the mode needs empties the whole list instead of shortening it,
    // and so does a mode outside 1 to 4.
    struct Case
    {
        const char* name;
        int mode, gray, red, green, blue, alpha;
        std::vector<unsigned long long> want;
    } cases[] = {
        {"gray", 1, 2, 0, 1, 2, 3, {2, 2, 2}},
        {"gray and alpha", 2, 0, 0, 1, 2, 1, {0, 0, 0, 1}},
        {"gray, alpha left out", 2, 0, 0, 1, 2, -1, {0, 0, 0}},
        {"no gray", 2, -1, 0, 1, 2, 1, {}},
        {"rgb", 3, 0, 2, 1, 0, 3, {2, 1, 0}},
        {"rgb ignores alpha", 3, 0, 0, 1, 2, 3, {0, 1, 2}},
        {"rgba", 4, 0, 0, 1, 2, 3, {0, 1, 2, 3}},
        {"no blue", 3, 0, 0, 1, -1, 3, {}},
        {"no colours", 0, 0, 0, 1, 2, 3, {}},
        {"unknown mode", 5, 0, 0, 1, 2, 3, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Config c;
        c.targetClassName = L"TerrainTextures";
        c.colorMode = k.mode, c.grayBand = k.gray, c.redBand = k.red, c.greenBand = k.green;
        c.blueBand = k.blue, c.alphaBand = k.alpha;
        EXPECT_EQ(bands(c), k.want);
    }
    // For a height target the height band stands alone, and the colour mode, set here to one that
    // would give four bands, has no say.
    Config heights;
    heights.targetClassName = L"TerrainSurfaces";
    heights.heightBand = 2;
    heights.colorMode = 4;
    EXPECT_EQ(bands(heights), (std::vector<unsigned long long>{2}));
}

TEST(RasterDataImportConfig, TargetsFoldersAndSourcesFollowTheFiles)
{
    QTemporaryDir tmp;
    const std::wstring dir = tmp.path().toStdWString() + L"/";
    // Only this file is created; a.tif and dem.asc never exist. The capital letters check that the
    // configuration finds image extensions in either case.
    ymrtest::writeFile(dir + L"b.TIF", "x");
    Config c;
    // No target is chosen yet, hence neither heights nor texture. Once heights are chosen, the
    // capabilities grow from 9 to 89, which still contains the bits of 9.
    EXPECT_EQ(c.getType(), RasterDataImportConfig::Other);
    EXPECT_EQ(c.getGeoLocationCapabilities(), 9);
    c.connectionString = dir + L"a.tif;" + dir + L"b.TIF";
    // The first file is gone, the second is there; the last one's extension says image.
    EXPECT_TRUE(c.sourceAvailable());
    EXPECT_EQ(c.targets(), (std::vector<std::wstring>{L"TerrainSurfaces", L"TerrainTextures"}));
    // With both files gone the source is unavailable, yet the targets are still offered: they
    // follow from the names and not from the disk. The .asc at the end is no image, so textures
    // drop out.
    c.connectionString = dir + L"a.tif;" + dir + L"dem.asc";
    EXPECT_FALSE(c.sourceAvailable());
    EXPECT_EQ(c.targets(), (std::vector<std::wstring>{L"TerrainSurfaces"}));
    // Surfaces are the only candidate left at this point, so they become the default target.
    c.setupDefaults();
    EXPECT_EQ(c.targetClassName, L"TerrainSurfaces");
    EXPECT_EQ(c.getType(), RasterDataImportConfig::Heights);
    EXPECT_EQ(c.getGeoLocationCapabilities(), 89);
    EXPECT_EQ(c.subFolderName(), L"TerrainSurfaces");
    c.targetClassName = L"TerrainTextures";
    EXPECT_TRUE(c.isTexture());
    EXPECT_EQ(c.subFolderName(), L"TerrainTextures");

    std::vector<std::wstring> files{L"/x/one.tif", L"/x/two.tif"};
    // A source that is asked for one path at a time. It refers to the caller's list and hands out
    // pointers into its strings, so the list must stay alive and unchanged while it is in use.
    struct Paths : kvo::IEnumeration<const wchar_t*>
    {
        std::vector<std::wstring>& list;
        size_t i = 0;
        explicit Paths(std::vector<std::wstring>& l) : list(l) {}
        bool next(const wchar_t*& out) override
        {
            // The comma stores the pointer, moves on and yields true. Past the end the result is
            // false and out is left as it was.
            return i < list.size() ? (out = list[i++].c_str(), true) : false;
        }
    } paths(files);
    c.setSourceFiles(paths);
    EXPECT_EQ(c.connectionString, L"/x/one.tif;/x/two.tif");
    // Splitting the joined text must give back the same paths in the same order.
    std::vector<std::wstring> back;
    kvo::EnumerateIntoStdWStringInsertContainer<std::vector<std::wstring>> into(back);
    c.getSourceFiles(into);
    EXPECT_EQ(back, files);
}

TEST(RasterDataImportConfig, JsonRoundTripKeepsEveryMember)
{
    // The five colour bands get five different numbers, 2, 1, 0, 5 and 6, so two keys mixed up
    // between writing and reading would show.
    Config c;
    c.clipToModelExtent = false;
    c.heightBand = 1, c.noHeightValue = -32767.0f, c.colorMode = 4, c.imageClassification = 3;
    c.redBand = 2, c.greenBand = 1, c.blueBand = 0, c.grayBand = 5, c.alphaBand = 6;
    c.bandDescriptions = {L"Blue", L"Green", L"Red"};
    c.colorMask = {1, 2, 3, 4};
    kvo::Dom json(kvo::Dom::Object);
    c.encode(json);
    // The order of the keys is checked at both ends. The optional height value comes last.
    EXPECT_EQ(json.keyAt(0), L"clipToModelExtent");
    EXPECT_EQ(json.keyAt(json.size() - 1), L"noHeightValue");
    // A fresh object, so that equal values can only come from the JSON.
    Config d;
    EXPECT_TRUE(d.decode(json));
    EXPECT_EQ(d.clipToModelExtent, false);
    EXPECT_EQ(d.noHeightValue, -32767.0f);
    EXPECT_EQ(std::make_tuple(d.heightBand, d.colorMode, d.imageClassification, d.redBand, d.greenBand,
                              d.blueBand, d.grayBand, d.alphaBand),
              std::make_tuple(1, 4, 3, 2, 1, 0, 5, 6));
    EXPECT_EQ(d.bandDescriptions, c.bandDescriptions);
    EXPECT_EQ(d.colorMask, c.colorMask);

    // No height value: left out, and read back as none; missing keys keep the values held.
    Config e;
    kvo::Dom plain(kvo::Dom::Object);
    e.encode(plain);
    // None is held as NaN, which JSON cannot express, so the key is omitted.
    EXPECT_FALSE(plain.has(L"noHeightValue"));
    // Both keys are present but unusable: text where a number belongs, and an array without the
    // four colour parts. This goes into d, which still holds the values of the round trip, so it
    // shows what survives.
    kvo::Dom partial(kvo::Dom::Object);
    partial[L"colorMode"] = kvo::Dom(L"not a number");
    partial[L"colorMask"] = kvo::Dom(kvo::Dom::Array);
    d.decode(partial);
    EXPECT_EQ(d.colorMode, 4);
    EXPECT_EQ(d.colorMask, c.colorMask);
    // These two do not keep their old values. For them an absent key means none, so the -32767 and
    // the three descriptions read earlier are gone.
    EXPECT_TRUE(std::isnan(d.noHeightValue));
    EXPECT_TRUE(d.bandDescriptions.empty());
}

TEST(RasterDataImportConfig, OlderRowsDecodeWhenComplete)
{
    // Builds a new bag with the keys a row needs at each call, so that a case can spoil one entry
    // without touching the others. Clipping and the height value are not in it, being optional.
    auto full = [] {
        kvo::PropertyBag bag;
        for (const wchar_t* key : {L"heightBand", L"imageClassification", L"colorMode", L"redBand",
                                   L"greenBand", L"blueBand", L"grayBand", L"alphaBand"}) {
            bag.SetValue(key, 1);
        }
        // In this form the colour is one text of four numbers parted by commas; three are refused
        // below.
        bag.SetValue(L"colorMask", L"10,20,30,40");
        bag.SetValue(L"bandDescriptions", kvo::PropertyBag::StringList{L"Gray"});
        return bag;
    };
    {
        Config c;
        // Both members are set away from the expected results first, so the checks prove that
        // decode resets them when their keys are absent.
        c.clipToModelExtent = false;
        c.noHeightValue = 5;
        EXPECT_TRUE(c.decode(full()));
        EXPECT_TRUE(c.clipToModelExtent); // absent: clipping on
        EXPECT_TRUE(std::isnan(c.noHeightValue));
        EXPECT_EQ(c.colorMask, (ymr::Color{10, 20, 30, 40}));
        EXPECT_EQ(c.bandDescriptions, std::vector<std::wstring>{L"Gray"});
    }
    // An optional key may be missing but not unreadable: "maybe" for clipping or "x" for the
    // height value fails the whole row. The height value's key here is noHeightValues, with an s
    // at the end, unlike the JSON form.
    struct Case
    {
        const char* name;
        std::function<void(kvo::PropertyBag&)> change;
        bool ok;
    } cases[] = {
        {"height value", [](kvo::PropertyBag& b) { b.SetValue(L"noHeightValues", -1.5); }, true},
        {"clip off", [](kvo::PropertyBag& b) { b.SetValue(L"clipToModelExtent", false); }, true},
        {"clip unreadable", [](kvo::PropertyBag& b) { b.SetValue(L"clipToModelExtent", L"maybe"); }, false},
        {"empty", [](kvo::PropertyBag& b) { b = kvo::PropertyBag(); }, false},
        {"bad colour", [](kvo::PropertyBag& b) { b.SetValue(L"colorMask", L"1,2,3"); }, false},
        {"height value unreadable", [](kvo::PropertyBag& b) { b.SetValue(L"noHeightValues", L"x"); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case changes its own bag and decodes into a new object, so nothing carries over
        // between rows.
        kvo::PropertyBag bag = full();
        k.change(bag);
        Config c;
        EXPECT_EQ(c.decode(bag), k.ok);
    }
}
