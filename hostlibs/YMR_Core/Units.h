#pragma once
// Units of measure of the host. The numbers are stored in model databases; keep them.

namespace kvo {

enum class Unit : int
{
    Unknown = 0,
    // lengths
    Millimeter = 1,
    Centimeter = 2,
    Inch = 3,
    Foot = 4,
    USSurveyFoot = 5,
    Yard = 6,
    Mile = 7,
    Kilometer = 8,
    // angles
    Degree = 9,
    Radian = 10,
    Gradian = 11,
    // the default length unit of a model
    Meter = 12,
    // areas
    SquareMeter = 13,
    SquareFoot = 14,
    Hectare = 15,
    Acre = 16,
    // volumes
    CubicMeter = 17,
    CubicFoot = 18,
    CubicYard = 19,
};

// True for the length units.
bool IsUnitOfLength(Unit unit);
// Factor that converts a value in the unit to its base unit (metre, radian, square metre,
// cubic metre); 0 for Unknown.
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
