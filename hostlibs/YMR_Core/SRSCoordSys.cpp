/*
 * Turns a text into a coordinate system and finds the UTM zone for a longitude, latitude box.
 * Create tries the text as a table code, then as an authority code, then as WKT, and hands the
 * first definition it gets to ProjCoordSys::Make. Text that fits none of these is refused without
 * calling PROJ.
 */
#include "YMR_Core/SRSCoordSys.h"

#include "YMR_Core/CoordSysCodes.h"
#include "YMR_Core/ProjCoordSys.h"
#include "YMR_Core/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace kvo {

namespace {

// Real WKT nests a handful of levels; deeper text is refused before PROJ's recursive parser.
constexpr int kMaxWktDepth = 32;
constexpr size_t kMaxWktLength = 1 << 20;

// A cheap check of size and nesting, not of syntax: unbalanced brackets can pass and are left to
// PROJ. The "[" it asks for is also what makes proj::createCrs read a definition as WKT.
bool plausibleWkt(const std::wstring& text)
{
    if (text.size() > kMaxWktLength) {
        return false;
    }
    int depth = 0;
    for (wchar_t c : text) {
        if (c == L'[' || c == L'(') {
            if (++depth > kMaxWktDepth) {
                return false;
            }
        } else if (c == L']' || c == L')') {
            --depth;
        }
    }
    return text.find(L'[') != std::wstring::npos;
}

// "AUTHORITY:code" as PROJ's database names systems ("EPSG:27700", "ESRI:102003",
// "IGNF:LAMB93"); the authority comes back upper-case, as the database spells it. Other text
// (PROJ strings, URNs, paths) is not handed to PROJ.
std::string singleAuthorityCode(const std::wstring& text)
{
    const size_t colon = text.find(L':');
    // Allows 1 to 16 characters before the first colon and 1 to 32 after it.
    if (colon == std::wstring::npos || colon == 0 || colon > 16 || colon + 1 == text.size() ||
        text.size() - colon - 1 > 32) {
        return {};
    }
    const auto alnum = [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
    };
    std::wstring normal;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (i == colon) {
            normal += c;
        } else if (alnum(c) || (i > colon && (c == L'.' || c == L'-'))) {
            // Only the authority changes case: "epsg:27700" becomes "EPSG:27700". A second colon
            // is not accepted, which keeps URNs out.
            normal += i < colon ? static_cast<wchar_t>(std::towupper(c)) : c;
        } else {
            return {};
        }
    }
    return W2U(normal);
}

// A single code, or a compound one of two (coordsys::splitCompoundCode), spelt as it is stored.
std::string authorityCode(const std::wstring& text)
{
    std::string first, second;
    if (!coordsys::splitCompoundCode(W2U(text), first, second)) {
        return text.find(L'+') == std::wstring::npos ? singleAuthorityCode(text) : std::string();
    }
    const std::string horizontal = singleAuthorityCode(U2W(first));
    const std::string vertical = singleAuthorityCode(U2W(second));
    // Both halves must be valid; one good half does not make a system.
    if (horizontal.empty() || vertical.empty()) {
        return {};
    }
    return coordsys::joinCompoundCode(horizontal, vertical);
}

} // namespace

SRSCoordSys::~SRSCoordSys() = default;

std::shared_ptr<SRSCoordSys> SRSCoordSys::Create(const std::wstring& codeOrWkt, std::wstring* why)
{
    const std::wstring text = StringUtils::Trim(codeOrWkt);
    std::string definition = coordsys::definitionOfCode(text);
    if (definition.empty()) {
        definition = authorityCode(text);
    }
    if (definition.empty() && plausibleWkt(text)) {
        definition = W2U(text);
    }
    if (definition.empty()) {
        if (why) {
            *why = text.empty() ? L"no coordinate system is given"
                                : L"it is no code or WKT text of a coordinate system";
        }
        return {};
    }
    return ProjCoordSys::Make(definition, why);
}

std::wstring BestFittingUtm84Code(const ymr::BBox2d& lonLatBox)
{
    if (lonLatBox.isEmpty()) {
        return {};
    }
    const double lon = (lonLatBox.min[0] + lonLatBox.max[0]) / 2;
    const double lat = (lonLatBox.min[1] + lonLatBox.max[1]) / 2;
    // A box with infinite bounds has a NaN centre, which the range comparisons alone would let
    // through.
    if (!std::isfinite(lon) || !std::isfinite(lat) || lon < -180 || lon > 180 || lat < -90 || lat > 90) {
        return {};
    }
    // Zones are 6 degrees wide and start at -180: longitude 9 gives floor(31.5) + 1 = 32.
    // Longitude 180 would give 61, so it is held at 60.
    const int zone = std::min(60, static_cast<int>(std::floor((lon + 180.0) / 6.0)) + 1);
    return coordsys::utm84Code(zone, lat >= 0);
}

} // namespace kvo
