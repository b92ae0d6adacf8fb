#include "core_api/Import/Vector/DefaultPropertyMapping.h"
#include "core_api/Import/Vector/PropertyMappingRegistry.h"

#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/Row.h"
#include "FdoBridge/TableDef.h"
#include "YMR_Data/SchemaInfo.h"

#include <gtest/gtest.h>

#include <functional>

using kvo::api::DefaultPropertyMapping;

namespace {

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
        schema.setUnitOfLength(L"Buildings", L"RoofHeight");
    }
};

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
    ASSERT_TRUE(mapper.beginRules(
        {rule(L"RoofHeight", L"height_ft", kvo::Unit::Foot), rule(L"Description", L"label", kvo::Unit::Foot)},
        &t.schema, L"Buildings", kvo::Unit::Meter, &t.source, &target));
    ASSERT_TRUE(mapper.mapRow(&source, &target));
    EXPECT_NEAR(target[L"RoofHeight"].AsReal(), 3.048, 1e-12);
    EXPECT_EQ(target[L"Description"].AsText(), L"Town hall"); // not a length column: no conversion

    source[L"height_ft"] = fdo::Value::Null();
    ASSERT_TRUE(mapper.mapRow(&source, &target));
    EXPECT_TRUE(target[L"RoofHeight"].IsNull());
    EXPECT_FALSE(mapper.mustStop());
}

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
