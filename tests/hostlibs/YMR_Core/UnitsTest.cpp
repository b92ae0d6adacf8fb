/*
 * Checks units from several sides: the factor to the base unit, whether the unit is a length, and
 * the symbols, abbreviations and names that lead back to it. Lengths are based on metres and
 * angles on radians, so a factor alone does not tell which kind it belongs to. Text or a length
 * that matches nothing gives Unit::Unknown, whose factor is 0.
 */
#include "YMR_Core/Units.h"
#include "YMR_Core/StringUtils.h"

#include <gtest/gtest.h>

using kvo::Unit;

TEST(Units, FactorsSymbolsAndNames)
{
    struct Case
    {
        Unit unit;
        double toBase;
        bool length;
    };
    const Case cases[] = {
        {Unit::Meter, 1.0, true},
        {Unit::Foot, 0.3048, true},
        {Unit::USSurveyFoot, 1200.0 / 3937.0, true},
        {Unit::Mile, 1609.344, true},
        {Unit::Millimeter, 0.001, true},
        {Unit::Degree, 0.017453292519943295, false},
        {Unit::Gradian, 0.015707963267948967, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        EXPECT_NEAR(kvo::ToBaseFactor(c.unit), c.toBase, 1e-15 * c.toBase);
        EXPECT_EQ(kvo::IsUnitOfLength(c.unit), c.length);
        // Every symbol is read back to its unit.
        EXPECT_EQ(kvo::UnitFromSymbol(kvo::UnitSymbol(c.unit)), c.unit);
        EXPECT_EQ(kvo::UnitConverter::EnglishAbbrToUnit(kvo::UnitConverter::UnitToEnglishAbbr(c.unit)),
                  c.unit);
    }
    EXPECT_EQ(kvo::ToBaseFactor(Unit::Unknown), 0.0);
    EXPECT_EQ(kvo::UnitConverter::UnitToEnglishAbbr(Unit::Unknown), nullptr);
    EXPECT_DOUBLE_EQ(kvo::UnitConverter::UnitToMeters(Unit::Foot, 10.0), 3.048);
    // An angle has no value in metres, so it comes back unchanged instead of being scaled to
    // radians.
    EXPECT_EQ(kvo::UnitConverter::UnitToMeters(Unit::Degree, 10.0), 10.0);

    struct Name
    {
        const wchar_t* text;
        Unit unit;
    };
    const Name names[] = {
        {L"Metres", Unit::Meter},    {L" FT ", Unit::Foot},    {L"US survey foot", Unit::USSurveyFoot},
        {L"feet", Unit::Foot},       {L"km", Unit::Kilometer}, {L"", Unit::Unknown},
        {L"furlong", Unit::Unknown}, {nullptr, Unit::Unknown},
    };
    for (const auto& n : names) {
        EXPECT_EQ(kvo::UnitFromSymbol(n.text), n.unit) << (n.text ? kvo::W2U(n.text) : "null");
    }
    EXPECT_EQ(kvo::LengthUnitFromMetres(0.3048), Unit::Foot);
    // The two feet differ by about 0.0000006 m, so the match must be tighter than that to keep
    // them apart.
    EXPECT_EQ(kvo::LengthUnitFromMetres(0.30480060960121924), Unit::USSurveyFoot);
    EXPECT_EQ(kvo::LengthUnitFromMetres(0.5), Unit::Unknown);
}
