/*
 * Checks how a waypoint collects typed attributes, how it prints itself, and how it is turned into
 * the client's own waypoint object. Attributes are kept in the order they were added, and both the
 * text and the client object follow that order. Missing names are accepted while collecting; they
 * matter only on output, where the text shows placeholders and the conversion leaves parts out.
 */
#include "core_api/Logger/UXRWaypoint.h"
#include "core_api/Logger/UXRAttribute.h"

#include "UXRClient/UXFState.h"
#include "UXRClient/UXFWaypoint.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>

using kvo::UXRWaypoint;

TEST(UXRWaypoint, AddAttributeOverloadsAppendTypedAttributesInOrder)
{
    UXRWaypoint waypoint(L"W", L"S");
    waypoint.addAttribute(L"b", true);
    // Too large for 32 bits, so a narrowing on the way to the stored value would show.
    waypoint.addAttribute(L"i64", static_cast<int64_t>(-5000000000));
    waypoint.addAttribute(L"i32", static_cast<int32_t>(-7));
    waypoint.addAttribute(L"ll", 42LL);
    waypoint.addAttribute(L"d", 0.5);
    waypoint.addAttribute(L"ws", std::wstring(L"text"));
    // Needs an overload of its own: C++ prefers the built-in conversion from pointer to bool over
    // building a std::wstring, so the text would otherwise be stored as true.
    waypoint.addAttribute(L"cs", L"c-text");
    waypoint.addAttribute(L"null", static_cast<const wchar_t*>(nullptr));
    ASSERT_EQ(waypoint.attributeCount(), 8u);

    // The cast gives null for an attribute of another type, so each use is preceded by an
    // ASSERT_NE before the value is read.
    auto asInt = [&](size_t i) { return dynamic_cast<const kvo::UXRIntAttribute*>(waypoint.attribute(i)); };
    auto asString = [&](size_t i) {
        return dynamic_cast<const kvo::UXRStringAttribute*>(waypoint.attribute(i));
    };
    ASSERT_NE(dynamic_cast<const kvo::UXRBoolAttribute*>(waypoint.attribute(0)), nullptr);
    ASSERT_NE(asInt(1), nullptr);
    EXPECT_EQ(asInt(1)->value(), -5000000000);
    ASSERT_NE(asInt(2), nullptr);
    EXPECT_EQ(asInt(2)->value(), -7);
    ASSERT_NE(asInt(3), nullptr);
    EXPECT_EQ(asInt(3)->value(), 42);
    ASSERT_NE(dynamic_cast<const kvo::UXRDoubleAttribute*>(waypoint.attribute(4)), nullptr);
    ASSERT_NE(asString(5), nullptr);
    EXPECT_EQ(asString(5)->value(), L"text");
    ASSERT_NE(asString(6), nullptr);
    EXPECT_EQ(asString(6)->value(), L"c-text");
    ASSERT_NE(asString(7), nullptr);
    EXPECT_EQ(asString(7)->value(), L"");
    EXPECT_STREQ(waypoint.attribute(7)->name(), L"null");
}

TEST(UXRWaypoint, ToStringGivesOneLinePerNameStateAndAttribute)
{
    UXRWaypoint waypoint(L"QDX.DataImported", L"QDX.DataImported_State");
    waypoint.addAttribute(L"QDX.Kind", L"FDO");
    // Printed with six significant digits, so 0.1234567 becomes 0.123457.
    waypoint.addAttribute(L"QDX.Ratio", 0.1234567);
    EXPECT_EQ(waypoint.toString(), L"\tname:  QDX.DataImported\n"
                                   L"\tstate: QDX.DataImported_State\n"
                                   L"\t\tattr #: 0: QDX.Kind = FDO\n"
                                   L"\t\tattr #: 1: QDX.Ratio = 0.123457\n");

    UXRWaypoint unnamed;
    unnamed.addAttribute(nullptr, false);
    EXPECT_EQ(unnamed.toString(), L"\tname:  <no WP name>\n"
                                  L"\tstate: <no state name>\n"
                                  L"\t\tattr #: 0: <no attr name> = false\n");
}

TEST(UXRWaypoint, AttributeToStringFormatsEachType)
{
    struct Case
    {
        std::unique_ptr<kvo::UXRAttributeBase> attribute;
        const wchar_t* text;
    };
    // The doubles cover the switch of notation: 3.0 prints without decimals, while 1234567.0 needs
    // more than six digits and 1e-7 is very small, so both use an exponent.
    Case cases[] = {
        {std::make_unique<kvo::UXRBoolAttribute>(L"b", true), L"b = true"},
        {std::make_unique<kvo::UXRIntAttribute>(L"i", INT64_MIN), L"i = -9223372036854775808"},
        {std::make_unique<kvo::UXRDoubleAttribute>(L"d", 3.0), L"d = 3"},
        {std::make_unique<kvo::UXRDoubleAttribute>(L"d", 1234567.0), L"d = 1.23457e+06"},
        {std::make_unique<kvo::UXRDoubleAttribute>(L"d", 1e-7), L"d = 1e-07"},
        {std::make_unique<kvo::UXRStringAttribute>(L"s", L" a = b "), L"s =  a = b "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.attribute->toString(), c.text);
    }
}

TEST(UXRWaypoint, CreateInternalWaypointCarriesStateOnlyWithAStateName)
{
    UXRWaypoint noName(nullptr, L"S");
    EXPECT_EQ(noName.createInternalWaypoint(), nullptr);

    UXRWaypoint noState(L"W");
    noState.addAttribute(L"a", true);
    // The returned raw pointer is owned by the caller. Without a state name the attribute has
    // nowhere to go, so the waypoint carries no state at all.
    std::unique_ptr<UXFWaypoint> bare(noState.createInternalWaypoint());
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->StateCount(), 0u);

    UXRWaypoint full(L"W", L"S");
    full.addAttribute(L"a", true);
    full.addAttribute(nullptr, 1); // the client makes no attribute without a name
    full.addAttribute(L"s", L"");
    std::unique_ptr<UXFWaypoint> client(full.createInternalWaypoint());
    ASSERT_NE(client, nullptr);
    // Three attributes were added and two arrive: the unnamed one is dropped, the empty string is
    // kept. ordered_json also compares the order of the keys.
    EXPECT_EQ(client->ToJson(), nlohmann::ordered_json::parse(R"({"name":"W","states":[{"name":"S",
        "attributes":[{"name":"a","type":"bool","value":true},{"name":"s","type":"string","value":""}]}]})"));
}
