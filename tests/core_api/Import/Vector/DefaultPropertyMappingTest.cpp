/*
 * Runs a property mapper over small in-memory rows and checks what lands in the target row, and
 * what is logged when a value is refused. A test builds a pair of table definitions with a schema,
 * hands rules to beginRules, and then passes rows through mapRow; beginRules has to succeed first,
 * since it ties the rules to the source and target columns. The length unit on a rule takes effect
 * only where the schema marks the target column as a length. The last test covers the registry
 * that hands out mappers, whose factory is process-wide state and is therefore cleared again at
 * the end.
 */
#include "core_api/Import/Vector/DefaultPropertyMapping.h"
#include "core_api/Import/Vector/PropertyMappingRegistry.h"

#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/Row.h"
#include "FdoBridge/TableDef.h"
#include "YMR_Core/LogTrap.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/SchemaInfo.h"

#include <gtest/gtest.h>

#include <functional>

using kvo::api::DefaultPropertyMapping;

namespace {

// Rows and mappers are given the addresses of these members, so a test declares its Tables first:
// locals are destroyed in reverse order, and the definitions then outlive everything that was
// handed a pointer to them.
struct Tables
{
    fdo::TableDef source{L"Houses"};
    fdo::TableDef target{L"Buildings"};
    kvo::SchemaInfo schema;
    Tables()
    {
        source.AddColumn(fdo::ColumnDef(L"height_ft", fdo::DataType::Double));
        source.AddColumn(fdo::ColumnDef(L"label", fdo::DataType::Text));
        target.AddColumn(fdo::ColumnDef(L"RoofHeight", fdo::DataType::Double));
        target.AddColumn(fdo::ColumnDef(L"Description", fdo::DataType::Text));
        // Only RoofHeight is marked as a length. Description, and the Storeys and Listed columns
        // added later, have no such mark, so a rule's unit must leave their values alone.
        schema.setUnitOfLength(L"Buildings", L"RoofHeight");
    }
};

// Builds a rule whose expression is one bare source column. Leaving out the unit gives Unknown,
// which is what the tests without a length column use.
DefaultPropertyMapping::Rule rule(const std::wstring& column, const std::wstring& identifier,
                                  kvo::Unit unit = kvo::Unit::Unknown)
{
    DefaultPropertyMapping::Rule r;
    r.column = column;
    fdo::ExprBuilder(r.expression).Identifier(identifier);
    r.unit = unit;
    return r;
}

TEST(DefaultPropertyMapping, EvaluatesMappingsAndConvertsLengthsIntoTheModelUnit)
{
    Tables t;
    fdo::Row source(&t.source), target(&t.target);
    source[L"height_ft"] = fdo::Value(10.0);
    source[L"label"] = fdo::Value(L"Town hall");
    DefaultPropertyMapping mapper;
    // Both rules say Foot and the model unit is Meter, so only the schema can tell them apart: 10
    // ft becomes 10 * 0.3048 = 3.048, while the label passes through as text.
    ASSERT_TRUE(mapper.beginRules(
        {rule(L"RoofHeight", L"height_ft", kvo::Unit::Foot), rule(L"Description", L"label", kvo::Unit::Foot)},
        &t.schema, L"Buildings", kvo::Unit::Meter, &t.source, &target));
    ASSERT_TRUE(mapper.mapRow(&source, &target));
    EXPECT_NEAR(target[L"RoofHeight"].AsReal(), 3.048, 1e-12);
    EXPECT_EQ(target[L"Description"].AsText(), L"Town hall"); // not a length column: no conversion

    // The same mapper and the same target row are used again without a second beginRules. The
    // target still holds 3.048 from the first pass, so the null has to be written over it; a
    // mapper that skipped null values would leave the old height behind.
    source[L"height_ft"] = fdo::Value::Null();
    ASSERT_TRUE(mapper.mapRow(&source, &target));
    EXPECT_TRUE(target[L"RoofHeight"].IsNull());
    EXPECT_FALSE(mapper.mustStop());
}

// A value goes into a number or yes/no column in that column's kind: a text that reads as one is
// converted (before the length unit is), and one that does not refuses its row with a reason
// naming the value and the column, where SQLite would store the text as it is.
TEST(DefaultPropertyMapping, ValuesAreConvertedIntoTheColumnsKindOrRefuseTheirRow)
{
    // The extra columns are added before a Row is made on either definition, so the rows below are
    // built on the complete tables.
    Tables t;
    t.source.AddColumn(fdo::ColumnDef(L"data", fdo::DataType::Blob));
    t.target.AddColumn(fdo::ColumnDef(L"Storeys", fdo::DataType::Int64));
    t.target.AddColumn(fdo::ColumnDef(L"Listed", fdo::DataType::Bool));
    // These two helpers fix the kind of a number by parameter type, double or int64_t. The kind
    // matters because the loop compares it: a source of 3.0 must arrive in Storeys as a whole 3,
    // not as a real.
    const auto real = [](double d) { return fdo::Value(d); };
    const auto whole = [](int64_t i) { return fdo::Value(i); };
    // A null reason means that the value is taken and stored is compared; otherwise the row must
    // be refused and stored is ignored.
    struct Case
    {
        const wchar_t* column;
        fdo::Value source;
        fdo::Value stored;  // when taken
        const char* reason; // when refused
    } cases[] = {
        {L"RoofHeight", fdo::Value(L" 12.5 "), real(12.5 * 0.3048), nullptr},
        {L"RoofHeight", fdo::Value(L"1e2"), real(100 * 0.3048), nullptr},
        {L"RoofHeight", whole(7), real(7 * 0.3048), nullptr},
        {L"RoofHeight", fdo::Value(L"  "), fdo::Value::Null(), nullptr}, // a blank field is no value
        {L"RoofHeight",
         fdo::Value(L"abc"),
         {},
         "The value \"abc\" does not fit the column 'RoofHeight', which holds numbers."},
        {L"RoofHeight", fdo::Value(L"12,5"), {}, "The value \"12,5\" does not fit"},
        {L"RoofHeight", fdo::Value(L"inf"), {}, "The value \"inf\" does not fit"},
        {L"RoofHeight", fdo::Value::Null(), fdo::Value::Null(), nullptr},
        {L"Storeys", fdo::Value(L"12"), whole(12), nullptr},
        {L"Storeys", real(3.0), whole(3), nullptr},
        {L"Storeys", fdo::Value(L"4.0"), whole(4), nullptr},
        {L"Storeys",
         real(2.5),
         {},
         "The value 2.5 does not fit the column 'Storeys', which holds whole numbers."},
        {L"Storeys", real(1e300), {}, "does not fit the column 'Storeys'"},
        {L"Listed", fdo::Value(L"True"), whole(1), nullptr},
        {L"Listed", fdo::Value(L"n"), whole(0), nullptr},
        {L"Listed", whole(1), whole(1), nullptr},
        {L"Listed", real(0.0), whole(0), nullptr},
        {L"Listed", whole(2), {}, "The value 2 does not fit the column 'Listed', which holds yes/no values"},
        {L"Listed", fdo::Value(L"maybe"), {}, "The value \"maybe\" does not fit the column 'Listed'"},
        {L"Description", whole(5), whole(5), nullptr}, // a text column takes any value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.column) + " <- " + kvo::W2U(c.source.AsText()));
        fdo::Row source(&t.source), target(&t.target);
        // The value's kind picks the source column: texts go into label, numbers and null into
        // height_ft. The rule below reads the same column, so a text reaches the mapper as a text
        // and is not altered by being placed in a number column.
        const bool text = c.source.kind() == fdo::Value::Kind::Text;
        const bool number = c.source.IsNumber();
        source[text ? L"label" : L"height_ft"] = number || text ? c.source : fdo::Value::Null();
        // A fresh mapper for each case keeps a refusal from affecting the cases after it.
        DefaultPropertyMapping mapper;
        // Every case passes Foot, including those for Storeys and Listed. The text \" 12.5 \" for
        // RoofHeight becomes 12.5 * 0.3048 = 3.81, but \"12\" for Storeys stays 12 because that
        // column is no length.
        ASSERT_TRUE(mapper.beginRules({rule(c.column, text ? L"label" : L"height_ft", kvo::Unit::Foot)},
                                      &t.schema, L"Buildings", kvo::Unit::Meter, &t.source, &target));
        // Set up after beginRules, so the trapped text comes from mapRow alone.
        kvo::log::LogTrap trap;
        const bool mapped = mapper.mapRow(&source, &target);
        if (c.reason) {
            EXPECT_FALSE(mapped);
            // A substring search lets a case give only the telling part of the message; the full
            // text is printed on a mismatch.
            EXPECT_NE(kvo::W2U(trap.text()).find(c.reason), std::string::npos) << kvo::W2U(trap.text());
            continue;
        }
        // A value that is taken must also be silent: a logged message fails the case even if the
        // stored value is right.
        EXPECT_TRUE(trap.empty()) << kvo::W2U(trap.text());
        ASSERT_TRUE(mapped);
        const fdo::Value& got = target[c.column];
        // The number alone would not tell a whole 3 from a real 3.0, so the kind is compared as
        // well. The tolerance below absorbs rounding in the unit conversion.
        EXPECT_EQ(got.kind(), c.stored.kind());
        EXPECT_NEAR(got.AsReal(), c.stored.AsReal(), 1e-9);
    }

    // A blob has no number form.
    fdo::Row source(&t.source), target(&t.target);
    // Blobs get their own block because the loop only fills label and height_ft. The three bytes
    // here are the \"3 bytes\" of the expected message, which describes the value by its size
    // instead of its content.
    source[L"data"] = fdo::Value(std::vector<uint8_t>{1, 2, 3});
    DefaultPropertyMapping mapper;
    ASSERT_TRUE(mapper.beginRules({rule(L"Storeys", L"data")}, &t.schema, L"Buildings", kvo::Unit::Meter,
                                  &t.source, &target));
    kvo::log::LogTrap trap;
    EXPECT_FALSE(mapper.mapRow(&source, &target));
    EXPECT_EQ(trap.text(),
              L"The value of 3 bytes does not fit the column 'Storeys', which holds whole numbers.");
}

// Each refusal has one possible cause: the first rule reads label, which exists, but writes an
// unknown column; the second writes Description, which exists, but reads an unknown one. The third
// call passes a null configuration to beginMapping, which must return false.
TEST(DefaultPropertyMapping, RefusesRulesThatDoNotFitTheClasses)
{
    Tables t;
    fdo::Row target(&t.target);
    DefaultPropertyMapping mapper;
    EXPECT_FALSE(mapper.beginRules({rule(L"NoSuchColumn", L"label")}, &t.schema, L"Buildings",
                                   kvo::Unit::Meter, &t.source, &target));
    EXPECT_FALSE(mapper.beginRules({rule(L"Description", L"no_such_source")}, &t.schema, L"Buildings",
                                   kvo::Unit::Meter, &t.source, &target));
    EXPECT_FALSE(mapper.beginMapping(nullptr, &t.schema, &t.source, &target));
}

// An empty std::function throws bad_function_call when called, which is how a missing factory
// shows itself. Both mappers are alive when compared, so different addresses prove different
// objects. The closing call leaves the registry without a factory for whatever test runs next in
// the process.
TEST(PropertyMappingRegistry, GivesANewMapperPerCallAndThrowsWithoutAFactory)
{
    kvo::api::PropertyMappingRegistry::RegisterMapper({});
    EXPECT_THROW(kvo::api::PropertyMappingRegistry::GetMapper(), std::bad_function_call);
    kvo::api::PropertyMappingRegistry::RegisterMapper(&DefaultPropertyMapping::Make);
    auto a = kvo::api::PropertyMappingRegistry::GetMapper();
    auto b = kvo::api::PropertyMappingRegistry::GetMapper();
    EXPECT_TRUE(a && b && a != b);
    kvo::api::PropertyMappingRegistry::RegisterMapper({});
}

} // namespace
