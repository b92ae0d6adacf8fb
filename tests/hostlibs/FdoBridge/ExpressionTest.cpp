// The expression language: parsing, printing, evaluation, and the SQL back end agreeing with
// the evaluator on real SQLite rows (nulls and mixed kinds included).

#include "FdoBridge/Expression.h"
#include "FdoBridge/DatabaseSqlite.h"
#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/ExprEval.h"
#include "FdoBridge/FdoFilters.h"
#include "FdoBridge/FilterChecker.h"
#include "FdoBridge/SqlFilter.h"
#include "YMR_Core/StringUtils.h"
#include "support/LogCapture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace {

using fdo::Value;

// Describes the table the fixture creates. Tests also use it alone, as parsing and evaluation need
// the column definitions but no open database.
fdo::TableDef samplesDef()
{
    fdo::TableDef def(L"Samples", 201);
    // AddColumn returns the index of the new column, which SetID and, further down, SetGeom use to
    // mark its role.
    def.SetID(def.AddColumn(fdo::ColumnDef(L"ID", fdo::DataType::Int64)));
    def.AddColumn(fdo::ColumnDef(L"I", fdo::DataType::Int64));
    def.AddColumn(fdo::ColumnDef(L"R", fdo::DataType::Double));
    def.AddColumn(fdo::ColumnDef(L"T", fdo::DataType::Text));
    def.AddColumn(fdo::ColumnDef(L"B", fdo::DataType::Blob));
    def.AddColumn(fdo::ColumnDef(L"Not", fdo::DataType::Int64)); // a keyword as a name
    def.SetGeom(def.AddColumn(fdo::ColumnDef(L"Geometry", fdo::DataType::Geometry)));
    return def;
}

// Holds one small table and two ways to compute an expression over it: translated to SQL and run
// by SQLite, or evaluated row by row in memory. Most tests ask both and compare, so a change to
// one back end has to be matched in the other.
class ExpressionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const std::wstring file = kvo::fromQ(dir.filePath("samples.sqlite"));
        ASSERT_TRUE(fdo::DatabaseSqlite::CreateStore(file));
        db = fdo::DatabaseSqlite::Open(file, true, false);
        ASSERT_TRUE(db);
        fdo::DatabaseDef schema;
        schema.Add(samplesDef());
        ASSERT_TRUE(db->ApplySchema(schema));
        table = db->GetTable(L"Samples");
        // The table is borrowed from db, so it must not be used after db is closed.
        ASSERT_NE(table, nullptr);
        // A square with sides of 1 whose lower left corner is (x, y), as WKB bytes ready to be
        // bound.
        const auto box = [](double x, double y) {
            return Value(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(x, y, x + 1, y + 1))->ToWkb());
        };
        // Mixed kinds on purpose: texts in numeric columns, numbers in the blob column.
        const std::vector<std::vector<Value>> rows = {
            {5, 2.5, L"abc", std::vector<uint8_t>{1}, 1, box(0, 0)},
            {-3, Value::Null(), L"12", Value::Null(), 0, box(10, 10)},
            {Value::Null(), 0.0, Value::Null(), L"5", Value::Null(), Value::Null()},
            {0, 1e300, L"12abc", 7, 2, box(-5, 0)},
            {L"xyz", -1.5, L"", Value::Null(), 3, Value::Null()},
            {int64_t(9223372036854775807LL), 9.2233720368547758e18, L" 3 ", 2.0, 4, box(100, 100)},
            {12, 12.0, L"1.5e1", L"x", -1, box(3, 3)},
        };
        for (const auto& r : rows) {
            // ID is left out, so SQLite numbers the rows itself. Not is quoted because it is an
            // SQL keyword.
            ASSERT_TRUE(db->Execute(
                "INSERT INTO Samples (I, R, T, B, \"Not\", Geometry) VALUES (?, ?, ?, ?, ?, ?)", r));
        }
    }

    // Each row's value of the expression through SQL, in id order.
    std::vector<Value> sqlValues(const fdo::Expression& e)
    {
        std::string sql;
        std::vector<Value> params;
        // Literals may come out as bound parameters, so the SQL text is complete only together
        // with params, passed in the same order.
        EXPECT_TRUE(fdo::SqlFilter::Translate(e, table->Def(), sql, params));
        std::vector<std::vector<Value>> rows;
        // The order matters: results are compared by position with those of evalValues, which
        // reads the rows through an unfiltered cursor.
        EXPECT_TRUE(db->Select("SELECT " + sql + " FROM Samples ORDER BY ID", params, rows));
        std::vector<Value> out;
        for (auto& r : rows) {
            out.push_back(r[0]);
        }
        return out;
    }

    std::vector<Value> evalValues(const fdo::Expression& e)
    {
        // Built once against the table definition and then used for each row.
        fdo::ExprEval eval(e, table->Def());
        EXPECT_TRUE(eval.IsValid());
        std::vector<Value> out;
        auto cursor = table->OpenCursor(nullptr);
        while (const fdo::Row* row = cursor->Next()) {
            Value v;
            // Eval returning true means that a value was computed, and that value may be null, as
            // for I / 0. False would be a failure of the evaluator.
            EXPECT_TRUE(eval.Eval(*row, v));
            out.push_back(v);
        }
        return out;
    }

    // The rows a filter selects, by query of the store and by the evaluator.
    std::vector<int64_t> selectedBySql(const fdo::Expression& e)
    {
        std::vector<int64_t> ids;
        auto cursor = table->OpenCursor(&e);
        EXPECT_TRUE(cursor);
        while (cursor && cursor->Next()) {
            ids.push_back(0);
        }
        ids.clear();
        cursor = table->OpenCursor(&e);
        // If the cursor could not be opened the loop does not start, and the test goes on with an
        // empty list after the failed check above.
        while (const fdo::Row* row = cursor ? cursor->Next() : nullptr) {
            ids.push_back(row->ID());
        }
        return ids;
    }
    std::vector<int64_t> selectedByEval(const fdo::Expression& e)
    {
        fdo::ExprEval eval(e, table->Def());
        std::vector<int64_t> ids;
        auto cursor = table->OpenCursor(nullptr);
        while (const fdo::Row* row = cursor->Next()) {
            // Matches turns the value into a yes or no, and has to do so as an SQL condition
            // would, also for nulls and texts.
            if (eval.Matches(*row)) {
                ids.push_back(row->ID());
            }
        }
        return ids;
    }

    // Same value and same kind (integers stay integers, doubles doubles).
    static bool same(const Value& a, const Value& b)
    {
        // Nulls are settled before Compare: two nulls count as the same, a null and a value do
        // not.
        if (a.IsNull() || b.IsNull()) {
            return a.IsNull() && b.IsNull();
        }
        // The kind is checked as well, so an integer 10 does not pass for an expected 10.0.
        return a.kind() == b.kind() && fdo::ExprEval::Compare(a, b) == 0;
    }

    // Parses the text once, then compares both back ends twice: by the value on each row, and by
    // the rows selected when the same expression is a filter. The second check matters for texts
    // such as I + 1, whose number has to be read as true or false.
    void expectBackEndsAgree(const std::wstring& text)
    {
        SCOPED_TRACE(kvo::W2U(text));
        fdo::Expression e;
        ASSERT_TRUE(e.FromString(text, &table->Def()));
        const std::vector<Value> bySql = sqlValues(e);
        const std::vector<Value> byEval = evalValues(e);
        // The loop indexes both lists, so a difference in length has to stop here. The assertion
        // leaves this helper but not the calling test.
        ASSERT_EQ(bySql.size(), byEval.size());
        for (size_t i = 0; i < bySql.size(); ++i) {
            EXPECT_TRUE(same(bySql[i], byEval[i]))
                << "row " << i + 1 << ": sql " << kvo::W2U(bySql[i].AsText()) << " (kind "
                << int(bySql[i].kind()) << "), eval " << kvo::W2U(byEval[i].AsText()) << " (kind "
                << int(byEval[i].kind()) << ")";
        }
        EXPECT_EQ(selectedBySql(e), selectedByEval(e));
    }

    QTemporaryDir dir;
    std::unique_ptr<fdo::DatabaseSqlite> db;
    fdo::Table* table = nullptr;
    ymrtest::LogCapture log;
};

// Known answers: parse, printed form, value on the first sample row.
TEST_F(ExpressionTest, TextsParsePrintAndEvaluate)
{
    // A null printed text skips the check of the exact wording. An empty value, which is not the
    // same as Value::Null(), marks a text that must be refused.
    struct Case
    {
        const wchar_t* text;
        const wchar_t* printed;
        Value value; // on row 1: I 5, R 2.5, T 'abc', B x'01', Not 1
    } cases[] = {
        {L"I = 5", L"I = 5", 1},
        {L"\"I\"=5 and r>2", L"I = 5 AND r > 2", 1},
        {L"i <> 5 OR NOT T = 'abc'", L"i <> 5 OR NOT T = 'abc'", 0},
        {L"I != 4", L"I <> 4", 1},
        {L"T IS NULL", L"T IS NULL", 0},
        {L"T is not null", L"T IS NOT NULL", 1},
        {L"I IN (1, 5, NULL)", L"I IN (1, 5, NULL)", 1},
        {L"I NOT IN (1, 2)", L"I NOT IN (1, 2)", 1},
        {L"I IN ()", L"I IN ()", 0},
        {L"I + R * 2", L"I + R * 2", 10.0},
        {L"(I + R) * 2", L"(I + R) * 2", 15.0},
        {L"I - (1 - 2)", L"I - (1 - 2)", 6},
        {L"I / 2", L"I / 2", 2},
        {L"I / 0", L"I / 0", Value::Null()},
        {L"-I", L"-I", -5},
        {L"- 5", L"-5", -5},
        {L"-(5)", L"-(5)", -5},
        {L"\"I\" * -1", L"I * -1", -5},
        {L"IF(I > 3, 'big', 'small')", L"IF(I > 3, 'big', 'small')", L"big"},
        {L"IF(N_A_, 1, 2)", nullptr, Value()},
        {L"IF(\"Not\", R, 0)", L"IF(\"Not\", R, 0)", 2.5},
        {L"'it''s'", L"'it''s'", L"it's"},
        {L"1.0", L"1.0", 1.0},
        {L"1e3", L"1000.0", 1000.0},
        {L".5", L"0.5", 0.5},
        {L"9223372036854775808", L"9.223372036854776e+18", 9223372036854775808.0},
        {L"-9223372036854775808", L"-9223372036854775808", int64_t(INT64_MIN)},
        {L"X'0A0b'", L"X'0A0B'", std::vector<uint8_t>{10, 11}},
        {L"NULL IS NULL", L"NULL IS NULL", 1},
        {L"NOT (I = 1 OR I = 2) AND T = 'abc'", L"NOT (I = 1 OR I = 2) AND T = 'abc'", 1},
        {L"I = 1 OR I = 5 AND T = 'x'", L"I = 1 OR I = 5 AND T = 'x'", 0},
        {L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((0.5 0.5, 2 0.5, 2 2, 0.5 2, 0.5 0.5))')",
         nullptr, 1},
    };
    // Parsing against a definition checks the names, which is why the case with N_A_ fails here.
    const fdo::TableDef def = samplesDef();
    // The cursor stays open for the whole loop, because first points to a row it handed out.
    auto cursor = table->OpenCursor(nullptr);
    const fdo::Row* first = cursor->Next();
    ASSERT_NE(first, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.text));
        fdo::Expression e;
        const bool parsed = e.FromString(c.text, &def);
        if (c.value.IsEmpty()) {
            EXPECT_FALSE(parsed) << "an unknown property is refused with a table";
            continue;
        }
        ASSERT_TRUE(parsed);
        if (c.printed) {
            EXPECT_EQ(kvo::W2U(e.ToString()), kvo::W2U(c.printed));
        }
        // Printing has to be stable: the printed text parses again and prints the same. For
        // example 1e3 prints as 1000.0, which reads back and prints as 1000.0.
        fdo::Expression again;
        ASSERT_TRUE(again.FromString(e.ToString(), &def)) << kvo::W2U(e.ToString());
        EXPECT_EQ(again.ToString(), e.ToString());
        Value v;
        ASSERT_TRUE(fdo::ExprEval(e, def).Eval(*first, v));
        // Kinds count here too. With I 5 and R 2.5, I + R * 2 is 5 + 5.0 = 10.0, a double, while I
        // / 2 divides integers and gives 2. In I = 1 OR I = 5 AND T = 'x' the AND binds first: 0
        // OR (1 AND 0) is 0.
        EXPECT_TRUE(same(v, c.value)) << kvo::W2U(v.AsText());
    }
}

TEST_F(ExpressionTest, RefusedTextsLeaveTheExpressionEmpty)
{
    // Broken syntax, open quotes, wrong argument counts, unknown functions and names, bad hex and
    // bad WKT. Each has to be refused as a whole, even where a valid expression stands at the
    // start, as in I = 5 5.
    const wchar_t* refused[] = {L"",
                                L"   ",
                                L"I =",
                                L"= 5",
                                L"I = 5 5",
                                L"(I = 5",
                                L"I = 5)",
                                L"'open",
                                L"\"open",
                                L"I IS 5",
                                L"I NOT 5",
                                L"IF(I, 1)",
                                L"FOO(1)",
                                L"I ; DROP TABLE Samples",
                                L"1e",
                                L"12abc",
                                L"X'ABC'",
                                L"X'GG'",
                                L"I INTERSECTS 5",
                                L"Geometry WITHIN GeomFromText('NOT WKT')",
                                L"AND",
                                L"I IN (1,)",
                                L"I = @",
                                L"NOT",
                                L"Missing = 1"};
    const fdo::TableDef def = samplesDef();
    for (const wchar_t* text : refused) {
        SCOPED_TRACE(kvo::W2U(text));
        fdo::Expression e;
        // The expression is filled first, so finding no operations afterwards proves that a failed
        // parse clears it and does not leave the old filter in force.
        fdo::ExprBuilder(e).Identifier(L"I").IsNull(); // something to be replaced
        std::wstring why;
        kvo::StoreIntoStdWString message(why);
        EXPECT_FALSE(e.FromString(text, &def, &message));
        EXPECT_EQ(e.NumOps(), 0);
        // A refusal also has to say why, through the message object that writes into this string.
        EXPECT_FALSE(why.empty());
    }
    // Deep nesting is refused, not a crash.
    fdo::Expression deep;
    // Brackets and minus signs are two separate ways to nest. Both texts are well formed, so their
    // depth is the one ground for refusal; a parser that recursed without a limit could run out of
    // stack.
    EXPECT_FALSE(deep.FromString(std::wstring(100000, L'(') + L"1" + std::wstring(100000, L')')));
    EXPECT_FALSE(deep.FromString(std::wstring(100000, L'-') + L"1"));
    // Without a table any name is an identifier.
    EXPECT_TRUE(deep.FromString(L"Missing = 1"));
}

TEST_F(ExpressionTest, SqlAndEvaluatorAgreeOnTheSampleRows)
{
    // The texts aim at places where SQLite's rules are easy to miss: numbers against texts, nulls
    // in lists and logic, division by zero and overflow. For I - 9223372036854775807, row 2 gives
    // -3 minus the largest integer, which no longer fits 64 bits, so SQLite goes on with a double
    // and the evaluator has to do the same.
    const wchar_t* texts[] = {
        L"I = 5",
        L"I = '5'",
        L"T = 12",
        L"T = '12'",
        L"B = 5",
        L"B = '5'",
        L"I = R",
        L"T = I",
        L"B = T",
        L"I > 'a'",
        L"T < 1",
        L"R >= 0",
        L"I IN (5, '12', NULL)",
        L"T IN ('12', 3)",
        L"T IN (I, 12)",
        L"I IS NULL",
        L"NOT I IS NULL",
        L"NOT (I > 0)",
        L"I > 0 AND R > 0",
        L"I > 0 OR R > 0",
        L"I + 1",
        L"T + 1",
        L"B + 1",
        L"T * 2",
        L"I * 2",
        L"I / 0",
        L"R / 0",
        L"I - 9223372036854775807",
        L"-I",
        L"-T",
        L"-B",
        L"I / -1",
        L"T AND 1",
        L"NOT T",
        L"B OR 0",
        L"IF(T, 1, 2)",
        L"IF(I, T, B)",
        L"IF(I, T, B) = '12'",
        L"IF(R > 1, I, R) + 0.5",
        L"\"Not\" IN (1, 3)",
        L"I = 9223372036854775807",
        L"R = 9223372036854775807",
        L"R > 9223372036854775806",
        L"T = ' 3 '",
        L"T > ''",
        L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((-1 -1, 4 -1, 4 4, -1 4, -1 -1))')",
        L"NOT Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((-1 -1, 4 -1, 4 4, -1 4, -1 -1))')",
        L"I + R * 2 - T / 3 > 1 OR B IS NULL"};
    for (const wchar_t* text : texts) {
        expectBackEndsAgree(text);
    }
    // Lists long enough to bind as one value, with a null among them.
    std::wstring longList = L"T IN (";
    // Adds the numbers 0 to 199; with 'abc' and NULL the list has 202 entries of mixed kinds,
    // tested against a text column.
    for (int i = 0; i < 200; ++i) {
        longList += std::to_wstring(i) + L", ";
    }
    expectBackEndsAgree(longList + L"'abc', NULL)");
    // The null is left out here on purpose. In SQL, a value not found in a list with a null gives
    // null, and its negation is null too, so the negated filter would select nothing.
    expectBackEndsAgree(L"NOT " + longList + L"'abc')");
}

// Random texts from the grammar: each parses, prints to a text that reads back the same, and
// has the same value through SQL and through the evaluator on every sample row.
TEST_F(ExpressionTest, RandomExpressionsRoundTripAndAgree)
{
    // The fixed seed repeats the same texts in each run. The standard fixes the numbers of
    // mt19937, and taking them by remainder avoids the library's distributions, whose results may
    // differ between platforms.
    std::mt19937 rng(20240611);
    // Columns of each kind next to literals that look like numbers, are empty, are null or have
    // spaces around them, so that conversions come up often.
    const std::vector<std::wstring> leaves = {L"I",     L"R",  L"T",    L"B",    L"\"Not\"",
                                              L"0",     L"1",  L"-2",   L"2.5",  L"'12'",
                                              L"'abc'", L"''", L"NULL", L"' 3 '"};
    // A std::function, because the generator calls itself through the captured name. Depth 0 gives
    // a leaf and so ends the recursion; above that one draw in four stops early, which mixes short
    // and long texts.
    std::function<std::wstring(int)> gen = [&](int depth) -> std::wstring {
        if (depth == 0 || rng() % 4 == 0) {
            return leaves[rng() % leaves.size()];
        }
        // Both operands are drawn in statements of their own, before the operator is chosen. This
        // fixes the order of the random draws, and it holds for the forms that use just the first
        // operand.
        const std::wstring a = gen(depth - 1);
        const std::wstring b = gen(depth - 1);
        // Each form brings its own brackets, so the text keeps the structure it was generated
        // with, whatever the precedence of the operators.
        switch (rng() % 12) {
        case 0:
            return L"(" + a + L" = " + b + L")";
        case 1:
            return L"(" + a + L" < " + b + L")";
        case 2:
            return L"(" + a + L" AND " + b + L")";
        case 3:
            return L"(" + a + L" OR " + b + L")";
        case 4:
            return L"(NOT " + a + L")";
        case 5:
            return L"(" + a + L" + " + b + L")";
        case 6:
            return L"(" + a + L" * " + b + L")";
        case 7:
            return L"(" + a + L" / " + b + L")";
        case 8:
            return L"(" + a + L" IS NULL)";
        case 9:
            return L"(" + a + L" IN (" + b + L", " + gen(0) + L"))";
        case 10:
            return L"IF(" + a + L", " + b + L", " + gen(depth - 1) + L")";
        default:
            return L"(-" + a + L")";
        }
    };
    for (int i = 0; i < 1500; ++i) {
        const std::wstring text = gen(4);
        fdo::Expression e;
        // Parsed without a table here; expectBackEndsAgree parses the text again with one.
        ASSERT_TRUE(e.FromString(text)) << kvo::W2U(text);
        fdo::Expression again;
        ASSERT_TRUE(again.FromString(e.ToString())) << kvo::W2U(e.ToString());
        ASSERT_EQ(kvo::W2U(again.ToString()), kvo::W2U(e.ToString()));
        expectBackEndsAgree(text);
        // An assertion inside the helper returns from the helper alone, so this stops the loop at
        // the first text that fails and keeps the report short.
        if (HasFailure()) {
            break;
        }
    }
}

// The sample geometries are unit squares at (0,0), (10,10), (-5,0), (100,100) and (3,3); two
// rows have none. Both back ends answer every relation alike, negations included.
TEST_F(ExpressionTest, SpatialRelationsAgainstGeometries)
{
    // WITHIN allows contact with the border and INSIDE does not. The squares of rows 1 and 7 touch
    // the border of the polygon from 0 to 4, so WITHIN finds them and INSIDE finds none; with the
    // polygon from -1 to 5 both lie clear of the border and INSIDE finds them. CONTAINS works the
    // other way round: the stored square has to hold the given geometry.
    struct Case
    {
        const wchar_t* text;
        std::vector<int64_t> ids;
    } cases[] = {
        {L"Geometry INTERSECTS GeomFromText('POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))')", {1, 7}},
        {L"Geometry INTERSECTS GeomFromText('LINESTRING (-10 0.5, 200 0.5)')", {1, 4}},
        {L"Geometry INTERSECTS GeomFromText('POINT (4.5 4.5)')", {}},
        {L"Geometry WITHIN GeomFromText('POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))')", {1, 7}},
        {L"Geometry INSIDE GeomFromText('POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))')", {}},
        {L"Geometry INSIDE GeomFromText('POLYGON ((-1 -1, 5 -1, 5 5, -1 5, -1 -1))')", {1, 7}},
        {L"Geometry CONTAINS GeomFromText('POINT (0.5 0.5)')", {1}},
        {L"Geometry CONTAINS GeomFromText('POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))')", {}},
        {L"Geometry CONTAINS GeomFromText('POLYGON ((10.2 10.2, 10.8 10.2, 10.8 10.8, 10.2 10.8, 10.2 "
         L"10.2))')",
         {2}},
    };
    const fdo::TableDef def = samplesDef();
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.text));
        fdo::Expression e;
        ASSERT_TRUE(e.FromString(c.text, &def));
        EXPECT_TRUE(kvo::FilterChecker::IsFilterApplicable(e, def, nullptr));
        // Each back end is held against the known ids, since agreement alone would not reveal an
        // error that both share.
        EXPECT_EQ(selectedBySql(e), c.ids);
        EXPECT_EQ(selectedByEval(e), c.ids);
        expectBackEndsAgree(c.text);
        // NOT can be put in front without brackets because it binds more loosely than the
        // relation. The rows without a geometry, 3 and 5, are where a negation could easily differ
        // between the back ends.
        expectBackEndsAgree(std::wstring(L"NOT ") + c.text);
    }
}

TEST_F(ExpressionTest, IdAndExtentFiltersAndApplicability)
{
    // Far more ids than SQLite has variables: one bound list.
    std::vector<int64_t> ids;
    // The odd numbers up to 99999 make 50000 ids. The table has ids 1 to 7, so 1, 3, 5 and 7 are
    // found and the others match nothing.
    for (int64_t i = 1; i <= 100000; i += 2) {
        ids.push_back(i);
    }
    kvo::FeedFromContainer<std::vector<int64_t>> feed(ids);
    const fdo::Expression in = kvo::CreateFdoIdInFilter(L"ID", feed);
    EXPECT_EQ(selectedBySql(in), (std::vector<int64_t>{1, 3, 5, 7}));
    EXPECT_EQ(selectedByEval(in), (std::vector<int64_t>{1, 3, 5, 7}));
    const std::vector<int64_t> noIds;
    kvo::FeedFromContainer<std::vector<int64_t>> none(noIds);
    // An empty list gives an expression without operations, not a condition that is false for each
    // row. A caller that means to select nothing has to handle this case itself.
    EXPECT_EQ(kvo::CreateFdoIdInFilter(L"ID", none).NumOps(), 0);

    // The box from 0.5 to 12 overlaps the squares at 0, 3 and 10, which are rows 1, 7 and 2. Those
    // at -5 and 100 lie outside, and rows 3 and 5 have no geometry to compare.
    const ymr::BBox2d box = ymr::makeBox2d(0.5, 0.5, 12, 12);
    const fdo::Expression extent =
        kvo::CreateFdoSpatialExtentFilter(L"Geometry", box, fdo::ExprBuilder::EnvelopeIntersects);
    EXPECT_EQ(selectedBySql(extent), (std::vector<int64_t>{1, 2, 7}));
    EXPECT_EQ(selectedByEval(extent), (std::vector<int64_t>{1, 2, 7}));
    const fdo::Expression empty =
        kvo::CreateFdoSpatialExtentFilter(L"Geometry", ymr::BBox2d(), fdo::ExprBuilder::EnvelopeIntersects);
    // An empty box selects no rows, unlike the empty id list above, which gives no condition.
    EXPECT_TRUE(selectedBySql(empty).empty());

    const fdo::TableDef def = samplesDef();
    fdo::Expression other;
    // Parsed without a table, so the unknown name gets through and is left for the checker to
    // find.
    ASSERT_TRUE(other.FromString(L"Lanes > 2"));
    std::wstring why;
    kvo::StoreIntoStdWString message(why);
    EXPECT_FALSE(kvo::FilterChecker::IsFilterApplicable(other, def, &message));
    // The message has to name the missing column, so that a user can see why the filter does not
    // fit this table.
    EXPECT_NE(why.find(L"Lanes"), std::wstring::npos);
    ASSERT_TRUE(other.FromString(L"i > 2"));
    EXPECT_TRUE(kvo::FilterChecker::IsFilterApplicable(other, def, nullptr)) << "names ignore case";
    // An expression without operations uses no columns, so it fits any table.
    EXPECT_TRUE(kvo::FilterChecker::IsFilterApplicable(fdo::Expression(), def, nullptr));
}

} // namespace
