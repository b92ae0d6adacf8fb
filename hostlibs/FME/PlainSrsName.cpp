/*
 * Recognises srsName forms that name EPSG codes directly and checks the codes in PROJ's database.
 * The text patterns yield one code, or a horizontal and a vertical one; each is then looked up and
 * its type tested, and a miss at either step returns an unset result. The axis order is found last
 * and may stay unset while the code is still given.
 */
#include "FME/PlainSrsName.h"

#include "YMR_Core/ProjSupport.h"

#include <QRegularExpression>
#include <QString>

#include <cstring>
#include <vector>

namespace fme {

namespace {

// The EPSG codes a plain name gives: one, or the horizontal and the vertical of a compound URN.
std::vector<std::string> plainCodes(const std::string& srsName)
{
    // A code has one to nine digits and no leading zero. For example, urn:ogc:def:crs:EPSG::25832
    // gives 25832.
    static const QRegularExpression single(
        QStringLiteral("^(?:EPSG:|urn:ogc:def:crs:EPSG:[\\d.]*:|https?://www\\.opengis\\.net/def/crs/EPSG/0/)"
                       "([1-9]\\d{0,8})$"),
        QRegularExpression::CaseInsensitiveOption);
    // Horizontal first, vertical second, the order ReadPlainSrsName relies on:
    // urn:ogc:def:crs,crs:EPSG::25832,crs:EPSG::7837 gives 25832 and 7837.
    static const QRegularExpression compound(
        QStringLiteral("^urn:ogc:def:crs,crs:EPSG:[\\d.]*:([1-9]\\d{0,8}),crs:EPSG:[\\d.]*:([1-9]\\d{0,8})$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromStdString(srsName);
    if (const auto m = single.match(text); m.hasMatch()) {
        return {m.captured(1).toStdString()};
    }
    if (const auto m = compound.match(text); m.hasMatch()) {
        return {m.captured(1).toStdString(), m.captured(2).toStdString()};
    }
    return {};
}

// Null for an unknown code and also for a deprecated one, so that both leave the name not plain.
kvo::proj::ObjectPtr fromDatabase(PJ_CONTEXT* ctx, const std::string& code)
{
    kvo::proj::ObjectPtr crs(
        proj_create_from_database(ctx, "EPSG", code.c_str(), PJ_CATEGORY_CRS, 0, nullptr));
    if (crs && proj_is_deprecated(crs.get())) {
        crs.reset();
    }
    return crs;
}

bool isHorizontal(const PJ* crs)
{
    const PJ_TYPE type = proj_get_type(crs);
    return type == PJ_TYPE_PROJECTED_CRS || type == PJ_TYPE_GEOGRAPHIC_2D_CRS;
}

// Compares axis directions, not axis names. EPSG 4326 has north, east and gives true; 25832 has
// east, north and gives false.
std::optional<bool> northEast(PJ_CONTEXT* ctx, const PJ* crs)
{
    const kvo::proj::ObjectPtr cs(proj_crs_get_coordinate_system(ctx, crs));
    if (!cs || proj_cs_get_axis_count(ctx, cs.get()) < 2) {
        return std::nullopt;
    }
    // These point into cs, which must outlive the comparisons below.
    const char* first = nullptr;
    const char* second = nullptr;
    if (!proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, &first, nullptr, nullptr, nullptr,
                               nullptr) ||
        !proj_cs_get_axis_info(ctx, cs.get(), 1, nullptr, nullptr, &second, nullptr, nullptr, nullptr,
                               nullptr) ||
        !first || !second) {
        return std::nullopt;
    }
    if (strcasecmp(first, "north") == 0 && strcasecmp(second, "east") == 0) {
        return true;
    }
    if (strcasecmp(first, "east") == 0 && strcasecmp(second, "north") == 0) {
        return false;
    }
    return std::nullopt;
}

} // namespace

std::optional<PlainSrs> ReadPlainSrsName(const std::string& srsName)
{
    const std::vector<std::string> codes = plainCodes(srsName);
    if (codes.empty()) {
        return std::nullopt;
    }
    const kvo::proj::ContextPtr ctx = kvo::proj::newContext();
    if (!ctx) {
        return std::nullopt;
    }
    const kvo::proj::ObjectPtr horizontal = fromDatabase(ctx.get(), codes[0]);
    if (!horizontal || !isHorizontal(horizontal.get())) {
        return std::nullopt;
    }
    if (codes.size() == 2) {
        const kvo::proj::ObjectPtr vertical = fromDatabase(ctx.get(), codes[1]);
        if (!vertical || proj_get_type(vertical.get()) != PJ_TYPE_VERTICAL_CRS) {
            return std::nullopt;
        }
        // GDAL finds the horizontal part of a compound in its WKT 1 form: a system that form
        // cannot hold (some urban grids) has no code there.
        if (!proj_as_wkt(ctx.get(), horizontal.get(), PJ_WKT1_GDAL, nullptr)) {
            return std::nullopt;
        }
    }
    PlainSrs plain;
    plain.code = codes[0];
    // May be unset: NorthFirst then asks GDAL, while CoordSysFromSrsName needs only the code.
    plain.northEast = northEast(ctx.get(), horizontal.get());
    return plain;
}

} // namespace fme
