/*
 * Translates between the maker's coordinate system codes, EPSG numbers and PROJ definitions, and
 * takes compound codes apart or puts them together. A lookup normalises the code, then tries the
 * unit table, the alias table and finally the UTM pattern. The reverse lookups walk the same
 * tables from the other end, so one row serves both directions. Nothing is kept between calls, and
 * a code that finds no match comes back as an empty string.
 */
#include "YMR_Core/CoordSysCodes.h"

#include "YMR_Core/StringUtils.h"

#include <cmath>
#include <cstdio>
#include <cwctype>

namespace kvo::coordsys {

namespace {

// One row per length unit. The metres value is written into the WKT and is also what
// codeOfArbitraryUnit compares against.
struct ArbitraryUnit
{
    const wchar_t* code;
    const char* unitName;
    double metres;
};

// "FT" is the US survey foot and "IFT" the international foot, as in the maker's codes.
const ArbitraryUnit kArbitraryUnits[] = {
    {L"XY-M", "Meter", 1.0},
    {L"XY-MM", "Millimeter", 0.001},
    {L"XY-CM", "Centimeter", 0.01},
    {L"XY-KM", "Kilometer", 1000.0},
    {L"XY-FT", "US survey foot", 1200.0 / 3937.0},
    {L"XY-IFT", "Foot", 0.3048},
    {L"XY-IN", "Inch", 0.0254},
    {L"XY-YD", "Yard", 0.9144},
    {L"XY-MI", "Mile", 1609.344},
};

// Codes must be stored in upper case, because definitionOfCode converts its input to upper case
// before comparing.
struct Alias
{
    const wchar_t* code;
    int epsg;
};

// The first entry of an EPSG code is the code GetCode answers.
const Alias kAliases[] = {
    {L"LL84", 4326}, {L"LL", 4326}, {L"LL-WGS84", 4326}, {L"WGS84", 4326}, {L"WGS84.PSEUDOMERCATOR", 3857},
};

std::string localCsWkt(const ArbitraryUnit& u)
{
    char factor[32];
    // Fifteen significant digits keep the survey foot (0.304800609601219) distinct from the
    // international foot (0.3048).
    std::snprintf(factor, sizeof factor, "%.15g", u.metres);
    return "LOCAL_CS[\"" + W2U(u.code) + "\",LOCAL_DATUM[\"Local Datum\",0],UNIT[\"" + u.unitName + "\"," +
           factor + "],AXIS[\"X\",EAST],AXIS[\"Y\",NORTH]]";
}

// "UTM84-<zone><N|S>" into its EPSG code, or 0.
int utmEpsg(const std::wstring& code)
{
    const std::wstring prefix = L"UTM84-";
    // After the six-character prefix there must be one or two zone digits and a hemisphere letter,
    // so only lengths 8 and 9 pass.
    if (code.compare(0, prefix.size(), prefix) != 0 || code.size() < prefix.size() + 2 ||
        code.size() > prefix.size() + 3) {
        return 0;
    }
    const wchar_t hemisphere = code.back();
    int zone = 0;
    for (size_t i = prefix.size(); i + 1 < code.size(); ++i) {
        if (code[i] < L'0' || code[i] > L'9') {
            return 0;
        }
        // For "UTM84-32N" the zone grows from 3 to 3 * 10 + 2 = 32, and the result is 32600 + 32 =
        // 32632.
        zone = zone * 10 + (code[i] - L'0');
    }
    if (zone < 1 || zone > 60 || (hemisphere != L'N' && hemisphere != L'S')) {
        return 0;
    }
    return (hemisphere == L'N' ? 32600 : 32700) + zone;
}

} // namespace

std::string definitionOfCode(const std::wstring& code)
{
    const std::wstring key = StringUtils::ToUpper(StringUtils::Trim(code));
    for (const auto& u : kArbitraryUnits) {
        if (key == u.code) {
            return localCsWkt(u);
        }
    }
    for (const auto& a : kAliases) {
        if (key == a.code) {
            return "EPSG:" + std::to_string(a.epsg);
        }
    }
    if (const int epsg = utmEpsg(key)) {
        return "EPSG:" + std::to_string(epsg);
    }
    return {};
}

std::wstring codeOfEpsg(int epsg)
{
    // The bounds leave out 32600 itself, since zones start at 1; 32632 gives zone 32 north.
    if (epsg > 32600 && epsg <= 32660) {
        return utm84Code(epsg - 32600, true);
    }
    if (epsg > 32700 && epsg <= 32760) {
        return utm84Code(epsg - 32700, false);
    }
    for (const auto& a : kAliases) {
        if (a.epsg == epsg) {
            // The table holds this code in upper case for matching, so its mixed-case spelling is
            // supplied here.
            return a.epsg == 3857 ? L"WGS84.PseudoMercator" : a.code;
        }
    }
    return {};
}

std::wstring codeOfArbitraryUnit(double metresPerUnit)
{
    for (const auto& u : kArbitraryUnits) {
        // The tolerance is relative, so it suits millimetres and miles alike, yet is far too small
        // to confuse the two feet, which differ by about 6e-7 m.
        if (std::fabs(metresPerUnit - u.metres) <= 1e-12 * u.metres) {
            return u.code;
        }
    }
    return {};
}

std::wstring utm84Code(int zone, bool north)
{
    return L"UTM84-" + std::to_wstring(zone) + (north ? L"N" : L"S");
}

namespace {
std::string trimmed(const std::string& s)
{
    const char* space = " \t\r\n";
    const size_t first = s.find_first_not_of(space);
    return first == std::string::npos ? std::string()
                                      : s.substr(first, s.find_last_not_of(space) - first + 1);
}
// "AUTH:" of an "AUTH:code", empty without a colon.
std::string authorityPrefix(const std::string& code)
{
    const size_t colon = code.find(':');
    return colon == std::string::npos ? std::string() : code.substr(0, colon + 1);
}
} // namespace

bool splitCompoundCode(const std::string& code, std::string& horizontal, std::string& vertical)
{
    const size_t plus = code.find('+');
    if (plus == std::string::npos) {
        return false;
    }
    // Both outputs are written before the check for empty parts, so they may have changed even
    // when the result is false.
    horizontal = trimmed(code.substr(0, plus));
    vertical = trimmed(code.substr(plus + 1));
    if (horizontal.empty() || vertical.empty()) {
        return false;
    }
    // "EPSG:25832+5783" turns the bare "5783" into "EPSG:5783".
    if (vertical.find(':') == std::string::npos) {
        vertical = authorityPrefix(horizontal) + vertical;
    }
    return true;
}

std::string joinCompoundCode(const std::string& horizontal, const std::string& vertical)
{
    const std::string authority = authorityPrefix(horizontal);
    // The compared prefix includes the colon, so an authority that merely begins with the same
    // letters does not count as the same.
    const bool same = !authority.empty() && vertical.compare(0, authority.size(), authority) == 0;
    return horizontal + "+" + (same ? vertical.substr(authority.size()) : vertical);
}

} // namespace kvo::coordsys
