#pragma once
// Units of measure of the host. The numbers are stored in model databases and import
// records; keep them. 12 means "no unit".

namespace kvo {

constexpr double kPi = 3.14159265358979323846;

enum class Unit : int
{
    // lengths
    Millimeter = 0,
    Centimeter = 1,
    Meter = 2,
    Kilometer = 3,
    Inch = 4,
    Foot = 5,
    USSurveyFoot = 6,
    Yard = 7,
    Mile = 8,
    // angles
    Degree = 9,
    Radian = 10,
    Gradian = 11,
    // no unit: a value that is not converted; also what a model without a length unit reports
    Unknown = 12,
};

// True for the length units.
bool IsUnitOfLength(Unit unit);
// Factor that converts a value in the unit to its base unit (metre, radian); 0 for Unknown.
double ToBaseFactor(Unit unit);
// Name for display ("m", "ft", ...); the symbol parsing below accepts these.
const wchar_t* UnitSymbol(Unit unit);
// The unit of a symbol or name ("m", "meter", "metres", "ft", "US survey foot", ...);
// Unknown when not recognised. Case-insensitive.
Unit UnitFromSymbol(const wchar_t* text);
// The length unit of this many metres (within 1e-9 relative), or Unknown.
Unit LengthUnitFromMetres(double metresPerUnit);

// The conversions as the host's callers name them.
class UnitConverter
{
public:
    // value (a length in unit) in metres; value itself for Unknown and non-length units.
    static double UnitToMeters(Unit unit, double value);
    // English abbreviation ("m", "ft", "usft", ...); null for Unknown.
    static const wchar_t* UnitToEnglishAbbr(Unit unit);
    // The unit of an abbreviation or name (as UnitFromSymbol); Unknown when not recognised.
    static Unit EnglishAbbrToUnit(const wchar_t* abbreviation);
};

} // namespace kvo
