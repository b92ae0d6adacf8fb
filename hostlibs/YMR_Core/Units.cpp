/*
 * One table, kUnits, carries the factor and the texts of the known units, and the functions here
 * are lookups in it. A lookup goes either by enum value through find, or by text through
 * UnitFromSymbol. Factors lead to the metre for lengths and to the radian for angles, so a factor
 * alone does not tell the two kinds apart. Unknown has no row, which is how it reaches the
 * fallback results.
 */
#include "YMR_Core/Units.h"

#include "YMR_Core/StringUtils.h"

#include <cmath>
#include <string>

namespace kvo {

namespace {

struct UnitInfo
{
    Unit unit;
    double toBase;
    const wchar_t* symbol;
    // Further names UnitFromSymbol accepts, lower case, separated by "|".
    const wchar_t* names;
};

constexpr double kFoot = 0.3048;
constexpr double kSurveyFoot = 1200.0 / 3937.0;

// Rows are searched, not indexed by enum value: Meter stands last here although its value is 2.
// Symbols must be lower case too, because UnitFromSymbol compares them with a lower-cased key.
const UnitInfo kUnits[] = {
    {Unit::Millimeter, 0.001, L"mm", L"millimeter|millimeters|millimetre|millimetres"},
    {Unit::Centimeter, 0.01, L"cm", L"centimeter|centimeters|centimetre|centimetres"},
    {Unit::Inch, 0.0254, L"in", L"inch|inches|\""},
    {Unit::Foot, kFoot, L"ft", L"foot|feet|international foot|'"},
    {Unit::USSurveyFoot, kSurveyFoot, L"usft", L"us survey foot|us survey feet|survey foot|us-ft|ftus"},
    {Unit::Yard, 0.9144, L"yd", L"yard|yards"},
    {Unit::Mile, 1609.344, L"mi", L"mile|miles"},
    {Unit::Kilometer, 1000.0, L"km", L"kilometer|kilometers|kilometre|kilometres"},
    {Unit::Degree, kPi / 180.0, L"deg", L"degree|degrees|\u00b0"},
    {Unit::Radian, 1.0, L"rad", L"radian|radians"},
    {Unit::Gradian, kPi / 200.0, L"grad", L"gradian|gradians|gon"},
    {Unit::Meter, 1.0, L"m", L"meter|meters|metre|metres"},
};

const UnitInfo* find(Unit unit)
{
    for (const auto& u : kUnits) {
        if (u.unit == unit) {
            return &u;
        }
    }
    return nullptr;
}

// Compares key with whole parts, so "foo" does not match "foot". For "feet" in "foot|feet", the
// first part spans 0 to 4, start becomes 5 and the second part matches. After the last part start
// is size + 1, which ends the loop.
bool inNames(const std::wstring& key, const wchar_t* names)
{
    const std::wstring all = names;
    size_t start = 0;
    while (start <= all.size()) {
        const size_t bar = all.find(L'|', start);
        const size_t end = bar == std::wstring::npos ? all.size() : bar;
        if (all.compare(start, end - start, key) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

bool IsUnitOfLength(Unit unit)
{
    // Relies on the lengths being the contiguous enum values 0 to 8.
    return unit >= Unit::Millimeter && unit <= Unit::Mile;
}

double ToBaseFactor(Unit unit)
{
    const UnitInfo* u = find(unit);
    return u ? u->toBase : 0.0;
}

const wchar_t* UnitSymbol(Unit unit)
{
    const UnitInfo* u = find(unit);
    return u ? u->symbol : L"";
}

Unit UnitFromSymbol(const wchar_t* text)
{
    if (!text) {
        return Unit::Unknown;
    }
    const std::wstring key = StringUtils::Trim(StringUtils::ToLower(text));
    if (key.empty()) {
        return Unit::Unknown;
    }
    for (const auto& u : kUnits) {
        if (key == u.symbol || inNames(key, u.names)) {
            return u.unit;
        }
    }
    return Unit::Unknown;
}

Unit LengthUnitFromMetres(double metresPerUnit)
{
    for (const auto& u : kUnits) {
        // The length test is needed because Radian also has factor 1.0 and comes before Meter. The
        // tolerance keeps the two feet apart: they differ by about 6.1e-7, while 3.0e-10 is
        // allowed.
        if (IsUnitOfLength(u.unit) && std::fabs(u.toBase - metresPerUnit) <= 1e-9 * u.toBase) {
            return u.unit;
        }
    }
    return Unit::Unknown;
}

double UnitConverter::UnitToMeters(Unit unit, double value)
{
    // Without the test, Unknown would turn the value into 0 and degrees would become radians.
    return IsUnitOfLength(unit) ? value * ToBaseFactor(unit) : value;
}

const wchar_t* UnitConverter::UnitToEnglishAbbr(Unit unit)
{
    const UnitInfo* u = find(unit);
    return u ? u->symbol : nullptr;
}

Unit UnitConverter::EnglishAbbrToUnit(const wchar_t* abbreviation)
{
    return UnitFromSymbol(abbreviation);
}

} // namespace kvo
