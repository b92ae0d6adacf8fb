// The plain EPSG srsNames read from PROJ's database alone give what GDAL gives for them: the same
// horizontal code and the same north-first answer; every other name is left to GDAL.

#include "FME/PlainSrsName.h"
#include "FME/QmxWriter.h"
#include "YMR_Core/StringUtils.h"

#include <gtest/gtest.h>

#include <ogr_srs_api.h>
#include <proj.h>

#include <string>
#include <vector>

namespace {

struct GdalAnswer
{
    bool known = false;
    std::string code; // EPSG code of the horizontal system; empty when another authority names it
    bool northFirst = false;
};

// What GDAL reads from the name, as the conversion asks it.
GdalAnswer askGdal(const std::string& srsName)
{
    GdalAnswer answer;
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    if (OSRSetFromUserInput(srs, srsName.c_str()) == OGRERR_NONE) {
        answer.known = true;
        const char* node = OSRIsProjected(srs) ? "PROJCS" : "GEOGCS";
        const char* authority = OSRGetAuthorityName(srs, node);
        const char* number = OSRGetAuthorityCode(srs, node);
        if (authority && number && std::string(authority) == "EPSG") {
            answer.code = number;
        }
        OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
        int count = 0;
        const int* mapping = OSRGetDataAxisToSRSAxisMapping(srs, &count);
        answer.northFirst = mapping && count >= 2 && mapping[0] == 2 && mapping[1] == 1;
    }
    OSRDestroySpatialReference(srs);
    return answer;
}

// Compares the plain reading of a name with GDAL's; false when the name is not plain.
bool expectSameAsGdal(const std::string& srsName)
{
    SCOPED_TRACE(srsName);
    const auto plain = fme::ReadPlainSrsName(srsName);
    if (!plain) {
        return false;
    }
    const GdalAnswer gdal = askGdal(srsName);
    EXPECT_TRUE(gdal.known);
    EXPECT_EQ(plain->code, gdal.code);
    if (plain->northEast) {
        EXPECT_EQ(*plain->northEast, gdal.northFirst);
    }
    return true;
}

std::vector<std::string> forms(const std::string& code)
{
    return {"EPSG:" + code, "urn:ogc:def:crs:EPSG::" + code, "urn:ogc:def:crs:EPSG:6.12:" + code,
            "http://www.opengis.net/def/crs/EPSG/0/" + code,
            "https://www.opengis.net/def/crs/EPSG/0/" + code};
}

TEST(PlainSrsName, TheUsualSystemsInEveryFormAnswerAsGdal)
{
    // Projected east-first and north-first (Gauss-Krueger, SWEREF, Finnish and Japanese grids),
    // national grids, geographic 2D (latitude first).
    for (const char* code :
         {"25832", "25833", "32632", "3857", "31467", "31468", "2056", "21781", "3006", "28992", "27700",
          "2193", "3067", "6677", "4326", "4258", "4612", "6668", "4269"}) {
        for (const std::string& name : forms(code)) {
            EXPECT_TRUE(expectSameAsGdal(name)) << name << " is plain";
        }
    }
    struct Order
    {
        const char* srsName;
        bool northFirst;
    } orders[] = {
        {"urn:ogc:def:crs:EPSG::4326", true},   {"urn:ogc:def:crs:EPSG::31467", true},
        {"urn:ogc:def:crs:EPSG::3006", true},   {"urn:ogc:def:crs:EPSG::2056", false},
        {"urn:ogc:def:crs:EPSG::28992", false}, {"urn:ogc:def:crs:EPSG::27700", false},
        {"urn:ogc:def:crs:EPSG::25832", false},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(o.srsName);
        const auto plain = fme::ReadPlainSrsName(o.srsName);
        ASSERT_TRUE(plain && plain->northEast);
        EXPECT_EQ(*plain->northEast, o.northFirst);
        EXPECT_EQ(fme::QmxWriter::NorthFirst(o.srsName), o.northFirst);
    }
}

TEST(PlainSrsName, CompoundUrnsGiveTheirHorizontalSystemAsGdal)
{
    for (const char* horizontal : {"25832", "25833", "31467", "4258", "4326", "28992", "2056", "6668"}) {
        for (const char* vertical : {"5783", "7837", "5709", "5728", "6695", "5703"}) {
            for (const char* version : {"", "6.12"}) {
                const std::string name = std::string("urn:ogc:def:crs,crs:EPSG:") + version + ":" +
                                         horizontal + ",crs:EPSG:" + version + ":" + vertical;
                EXPECT_TRUE(expectSameAsGdal(name)) << name << " is plain";
            }
        }
    }
}

TEST(PlainSrsName, OtherNamesAreLeftToGdal)
{
    for (const char* srsName :
         {"EPSG:6697",                                      // a compound system by one code
          "urn:ogc:def:crs:EPSG::7415",                     // the same
          "EPSG:4979",                                      // geographic 3D
          "EPSG:4978",                                      // geocentric
          "EPSG:5783",                                      // vertical alone
          "EPSG:99999",                                     // unknown
          "EPSG:025832",                                    // not as EPSG writes its codes
          "EPSG:3785",                                      // deprecated
          "urn:ogc:def:crs:OGC:1.3:CRS84",                  // another authority
          "urn:ogc:def:crs:ESRI::102100",                   //
          "urn:ogc:def:crs,crs:EPSG::25832,crs:EPSG::4326", // second part not vertical
          "urn:ogc:def:crs,crs:EPSG::5783,crs:EPSG::5783",  // first part not horizontal
          "urn:ogc:def:crs,crs:EPSG::25832",                //
          "http://www.opengis.net/def/crs-compound?1=http://www.opengis.net/def/crs/EPSG/0/25832&2="
          "http://www.opengis.net/def/crs/EPSG/0/7837",
          "EPSG:25832 ", // untrimmed
          "local", "", "EPSG:", "urn:ogc:def:crs:EPSG::"}) {
        SCOPED_TRACE(srsName);
        EXPECT_FALSE(fme::ReadPlainSrsName(srsName));
    }
    // And GDAL still answers them through the conversion's own functions.
    EXPECT_EQ(fme::QmxWriter::CoordSysFromSrsName("urn:ogc:def:crs:EPSG::7415").Code(), L"EPSG:28992");
    EXPECT_TRUE(fme::QmxWriter::NorthFirst("http://www.opengis.net/def/crs/EPSG/0/6697"));
    EXPECT_EQ(fme::QmxWriter::CoordSysFromSrsName("http://www.opengis.net/def/crs/EPSG/0/6697").Code(),
              L"EPSG:6668");
}

// Every current projected and geographic 2D system of PROJ's database, in turns of the forms,
// and each fifth with a vertical system as a compound URN.
TEST(PlainSrsName, EverySystemOfTheDatabaseAnswersAsGdal)
{
    PJ_CONTEXT* ctx = proj_context_create();
    int plainCount = 0;
    int index = 0;
    for (const PJ_TYPE type : {PJ_TYPE_PROJECTED_CRS, PJ_TYPE_GEOGRAPHIC_2D_CRS}) {
        PROJ_STRING_LIST codes = proj_get_codes_from_database(ctx, "EPSG", type, 1);
        ASSERT_NE(codes, nullptr);
        for (PROJ_STRING_LIST c = codes; *c; ++c, ++index) {
            const std::vector<std::string> names = forms(*c);
            plainCount += expectSameAsGdal(names[index % names.size()]) ? 1 : 0;
            if (index % 5 == 0) {
                expectSameAsGdal(std::string("urn:ogc:def:crs,crs:EPSG::") + *c + ",crs:EPSG::5783");
            }
        }
        proj_string_list_destroy(codes);
    }
    proj_context_destroy(ctx);
    EXPECT_GT(plainCount, 3000);
}

} // namespace
