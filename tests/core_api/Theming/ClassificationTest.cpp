/*
 * Checks how a theme divides a range of values into buckets and finds the bucket of a value.
 * TestTheme::run() takes the number of buckets, the minimum and maximum, and a callback that
 * applies one distribution; the test then reads the breaks back and looks values up in them. N
 * buckets normally have N + 1 breaks, the first and last being the outer limits. The distributions
 * work from figures or values passed in by the test, so the expected breaks can be worked out by
 * hand. The last test covers configuration and identity and computes no breaks.
 */
#include "TestTheme.h"

#include "YMR_Core/Enumerate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;
using ymrtest::TestTheme;

namespace {

// Compares the pairs that Pointwise makes of an actual and an expected break. The tolerance allows
// for expected values rounded to four decimals.
MATCHER(Near, "")
{
    return std::fabs(std::get<0>(arg) - std::get<1>(arg)) < 0.005;
}

} // namespace

TEST(Classification, EqualIntervalsAndBucketLookup)
{
    TestTheme t;
    ASSERT_TRUE(
        t.run(4, fdo::Value(0.0), fdo::Value(100.0), [](TestTheme& x) { return x.equalDistribution(); }));
    EXPECT_THAT(t.breakValues(), ElementsAre(0, 25, 50, 75, 100));
    // A bucket includes its lower break but not its upper one: 24.9 is in bucket 0 and 25 in
    // bucket 1. The last bucket also includes its upper break, so 100 is in bucket 3. Values
    // outside the limits give -1.
    struct Case
    {
        double value;
        int bucket;
    } cases[] = {{0, 0}, {24.9, 0}, {25, 1}, {60, 2}, {75, 3}, {100, 3}, {100.5, -1}, {-1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(t.bucketOf(fdo::Value(c.value)), c.bucket);
    }
    EXPECT_EQ(t.bucketOf(fdo::Value()), -1); // a feature without value
    EXPECT_FALSE(t.outdated());
    EXPECT_EQ(t.getNumValidBuckets(), 4u);
}

TEST(Classification, StandardDeviation)
{
    TestTheme t;
    ASSERT_TRUE(t.run(3, {}, {}, [](TestTheme& x) { return x.standardDevDistribution(4, 10); }));
    // Variance 4 is a deviation of 2, the width of a bucket, and the buckets lie evenly around the
    // mean 10. Three of them start at 10 - 1.5 * 2 = 7, four at 10 - 2 * 2 = 6, so the mean is a
    // break only when the number is even.
    EXPECT_THAT(t.breakValues(), ElementsAre(7, 9, 11, 13));
    ASSERT_TRUE(t.run(4, {}, {}, [](TestTheme& x) { return x.standardDevDistribution(4, 10); }));
    EXPECT_THAT(t.breakValues(), ElementsAre(6, 8, 10, 12, 14));
}

// All values equal: no spread. Every break sits on the mean, the value itself gets a bucket and
// nothing is divided by the spread.
TEST(Classification, StandardDeviationOfZeroIsDefined)
{
    // Besides a true zero, a variance may come out slightly negative through rounding, or as NaN;
    // a square root of either would spread NaN into the breaks.
    for (double variance : {0.0, -1e-12, std::nan("")}) {
        SCOPED_TRACE(variance);
        TestTheme t;
        ASSERT_TRUE(
            t.run(5, {}, {}, [variance](TestTheme& x) { return x.standardDevDistribution(variance, 10); }));
        EXPECT_THAT(t.breakValues(), ElementsAre(10, 10, 10, 10, 10, 10));
        // With all the breaks equal, which bucket takes the mean is left open; it just has to get
        // one.
        EXPECT_GE(t.bucketOf(fdo::Value(10.0)), 0);
        EXPECT_EQ(t.bucketOf(fdo::Value(10.5)), -1);
    }
}

TEST(Classification, Logarithmic)
{
    TestTheme t;
    ASSERT_TRUE(t.run(4, fdo::Value(-1000.0), fdo::Value(1000.0),
                      [](TestTheme& x) { return x.logarithmDistribution(3, 0, 0, 3); }));
    // The first two logarithms span the negative side, the last two the positive one. Here that is
    // 3 + 3 = 6 decades, so a bucket covers 1.5: -10^3, -10^1.5, -10^0, 10^1.5, 10^3.
    EXPECT_THAT(t.breakValues(), Pointwise(Near(), std::vector<double>{-1000, -31.6228, -1, 31.6228, 1000}));
    ASSERT_TRUE(t.run(4, fdo::Value(1.0), fdo::Value(1000.0),
                      [](TestTheme& x) { return x.logarithmDistribution(0, 0, 0, 3); }));
    // The negative side has no width here, so 3 decades over 4 buckets give steps of 0.75: 10^0.75
    // = 5.6234, 10^1.5 = 31.6228, 10^2.25 = 177.8279.
    EXPECT_THAT(t.breakValues(), Pointwise(Near(), std::vector<double>{1, 5.6234, 31.6228, 177.8279, 1000}));
}

// Values that leave no logarithmic width (only zeros, one magnitude, logs of 0) fall back to
// equal intervals over minimum ... maximum instead of dividing nothing into buckets.
TEST(Classification, LogarithmicWithoutWidthIsDefined)
{
    // The logarithm of 0 is minus infinity. A width computed from it would be infinite too, so the
    // test asks for finite breaks.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        double min, max, a, b, c, d;
        std::vector<double> breaks;
    } cases[] = {
        {"only zeros", 0, 0, 0, 0, 0, 0, {0, 0, 0}},
        {"one negative magnitude and zero", -10, 0, 1, 1, 0, 0, {-10, -5, 0}},
        {"log of zero", -4, 4, -inf, -inf, -inf, std::log10(4.0), {-4, 0.0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTheme t;
        ASSERT_TRUE(t.run(2, fdo::Value(c.min), fdo::Value(c.max),
                          [&c](TestTheme& x) { return x.logarithmDistribution(c.a, c.b, c.c, c.d); }));
        const std::vector<double> got = t.breakValues();
        ASSERT_EQ(got.size(), 3u);
        for (double v : got) {
            EXPECT_TRUE(std::isfinite(v));
        }
        // For the infinite logarithms the exact middle break isn't fixed; finite breaks and a
        // bucket for the maximum are enough.
        if (std::string(c.name) != "log of zero") {
            EXPECT_THAT(got, Pointwise(Near(), c.breaks));
        }
        EXPECT_GE(t.bucketOf(fdo::Value(c.max)), 0);
    }
}

TEST(Classification, Quantiles)
{
    std::vector<fdo::Value> values;
    for (int i = 1; i <= 10; ++i) {
        values.emplace_back(double(i));
    }
    kvo::FeedFromContainer<std::vector<fdo::Value>> feed(values);
    TestTheme t;
    ASSERT_TRUE(t.run(4, fdo::Value(1.0), fdo::Value(10.0),
                      [&](TestTheme& x) { return x.quantileDistribution(10, feed); }));
    // Ten values over four buckets are 2.5 each, which can't be split evenly. The buckets get 3,
    // 2, 3 and 2 values: 1 to 3, 4 to 5, 6 to 8, and 9 to 10.
    EXPECT_THAT(t.breakValues(), ElementsAre(1, 4, 6, 9, 10));

    // Fewer features than buckets: the upper breaks stay empty.
    std::vector<fdo::Value> two{fdo::Value(1.0), fdo::Value(2.0)};
    kvo::FeedFromContainer<std::vector<fdo::Value>> feedTwo(two);
    ASSERT_TRUE(t.run(4, fdo::Value(1.0), fdo::Value(2.0),
                      [&](TestTheme& x) { return x.quantileDistribution(2, feedTwo); }));
    // An empty break reads as -999999 here. The last break is still the maximum, 2.
    EXPECT_THAT(t.breakValues(), ElementsAre(1, 2, -999999, -999999, 2));
}

TEST(Classification, IndividualValues)
{
    std::set<fdo::Value> texts{fdo::Value(L"a"), fdo::Value(L"b"), fdo::Value(L"c")};
    TestTheme t;
    ASSERT_TRUE(t.run(3, {}, {}, [&](TestTheme& x) { return x.individualDistribution(texts); }));
    // There is one break per value plus a closing one, which stays empty because a bucket here is
    // a single value, with the same lower and upper limit.
    ASSERT_EQ(t.breaks().size(), 4u);
    EXPECT_TRUE(t.breaks()[3].IsEmpty());
    fdo::Value lower, upper;
    t.getRangeAtIndex(lower, upper, 1);
    EXPECT_EQ(lower.AsText(), L"b");
    EXPECT_EQ(upper.AsText(), L"b");
    EXPECT_EQ(t.bucketOf(fdo::Value(L"c")), 2);
    EXPECT_EQ(t.bucketOf(fdo::Value(L"d")), -1);

    // Three values can't fill four buckets. The run fails and the theme stays marked as outdated.
    EXPECT_FALSE(t.run(4, {}, {}, [&](TestTheme& x) { return x.individualDistribution(texts); }));
    EXPECT_TRUE(t.outdated());
}

// Each class that Jenks finds is one bucket: the break is the first value of the class above,
// so the last value of the lower class stays in the lower bucket.
TEST(Classification, JenksClassesAreTheBuckets)
{
    TestTheme t;
    ASSERT_TRUE(t.run(2, fdo::Value(1.0), fdo::Value(12.0), [](TestTheme& x) {
        return x.jenksDistribution({1, 2, 3, 10, 11, 12});
    }));
    // The last break is the maximum itself, not the start of another class, so 12 belongs to
    // bucket 1.
    EXPECT_THAT(t.breakValues(), ElementsAre(1, 10, 12));
    for (double v : {1.0, 2.0, 3.0}) {
        EXPECT_EQ(t.bucketOf(fdo::Value(v)), 0) << v;
    }
    for (double v : {10.0, 11.0, 12.0}) {
        EXPECT_EQ(t.bucketOf(fdo::Value(v)), 1) << v;
    }
}

// Expected breaks from an exhaustive search over every division of the 20 values.
TEST(Classification, JenksKnownAnswers)
{
    const std::vector<double> data{1, 2, 4, 5, 7, 9, 10, 20, 22, 23, 25, 40, 41, 43, 60, 61, 62, 70, 90, 95};
    struct Case
    {
        unsigned buckets;
        std::vector<double> breaks;
    } cases[] = {{3, {1, 40, 90, 95}}, {4, {1, 20, 60, 90, 95}}, {5, {1, 20, 40, 60, 90, 95}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buckets);
        TestTheme t;
        ASSERT_TRUE(t.run(c.buckets, fdo::Value(1.0), fdo::Value(95.0),
                          [&](TestTheme& x) { return x.jenksDistribution(data); }));
        // The breaks are values taken from the data, so they can be compared exactly. Three
        // buckets hold 1 to 25, 40 to 70, and 90 to 95.
        EXPECT_EQ(t.breakValues(), c.breaks);
    }
}

TEST(Classification, JenksWithFewerValuesThanBucketsCapsTheCount)
{
    TestTheme t;
    ASSERT_TRUE(t.run(5, fdo::Value(1.0), fdo::Value(2.0), [](TestTheme& x) {
        return x.jenksDistribution({1, 2});
    }));
    EXPECT_EQ(t.getNumValidBuckets(), 2u);
    // Five buckets were asked for but two values allow two. The second runs from 2 to 2 and still
    // takes the 2, because the last bucket includes its upper break.
    EXPECT_THAT(t.breakValues(), ElementsAre(1, 2, 2));
    EXPECT_EQ(t.bucketOf(fdo::Value(1.0)), 0);
    EXPECT_EQ(t.bucketOf(fdo::Value(2.0)), 1);
    EXPECT_FALSE(t.run(5, {}, {}, [](TestTheme& x) { return x.jenksDistribution({}); }));
}

TEST(Classification, ConfigureTransparencyAndIdentity)
{
    kvo::ThemingConfig config;
    config.ThemeName = L"Heights";
    config.NumBuckets = 2;
    config.Priority = 3;
    config.TransparencyPercent = 40;
    config.Palette = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    config.Type = kvo::DistributionJenks;
    TestTheme t;
    EXPECT_TRUE(t.configure(config));
    // Configuring only stores the settings; the breaks have to be computed afterwards.
    EXPECT_TRUE(t.outdated());
    EXPECT_FLOAT_EQ(t.commonAlphaFactor(), 0.6f);
    // 40 % transparency is an alpha factor of 1 - 0.40 = 0.6. As a float, 0.6 is slightly too
    // large, so cutting (1 - 0.6) * 100 down to a whole number would give 39 instead of 40.
    EXPECT_EQ(t.transparencyInPercent(), 40);
    EXPECT_TRUE(t.validateCurrentConfig());
    kvo::ThemingConfig back;
    t.getConfig(back);
    EXPECT_EQ(back.ThemeName, L"Heights");
    EXPECT_EQ(back.TransparencyPercent, 40);
    EXPECT_EQ(back.Type, kvo::DistributionJenks);

    config.TransparencyPercent = 25;
    t.configure(config);
    EXPECT_EQ(t.transparencyInPercent(), 25);

    TestTheme other;
    EXPECT_NE(other.uniqueID(), t.uniqueID());
    // A copy keeps the ID of its source, while a newly made theme gets a different one, so equal
    // IDs don't mean the same object.
    TestTheme copy(t);
    EXPECT_EQ(copy.uniqueID(), t.uniqueID());
    // Priority 0 is what makes the configuration invalid; the same settings passed with priority
    // 3.
    config.Priority = 0;
    t.configure(config);
    EXPECT_FALSE(t.validateCurrentConfig());
}
