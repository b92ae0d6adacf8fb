/*
 * Divides values into buckets and finds the bucket a value falls in. configure copies the settings
 * and marks the theme outdated; refresh empties the buckets and calls update, whose result decides
 * whether it stays outdated. The distribution methods fill the shared m_breaks and m_bucketColors,
 * some of them from m_min and m_max, which must be set by then. bucketOf and getRangeAtIndex read
 * the result, and an empty last break tells them that the buckets are single values and not
 * ranges.
 */
#include "core_api/Theming/ATheme.h"

#include "core_api/Theming/JenksBreaks.h"

#include "YMR_Core/Progress.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kvo {

namespace {

std::atomic<int64_t> g_lastId{1};

bool lessOrEqual(const fdo::Value& a, const fdo::Value& b)
{
    return !(b < a);
}

} // namespace

// The first id is 2, because the counter starts at 1 and is incremented before use. A single break
// bounds no bucket, so bucketOf returns -1 until buckets are made.
ATheme::ATheme() : m_uniqueId(++g_lastId), m_breaks(1) {}

ATheme::~ATheme() = default;

bool ATheme::configure(const ThemingConfig& config)
{
    m_name = config.ThemeName;
    m_bucketCount = config.NumBuckets;
    m_priority = config.Priority;
    m_alphaFactor = static_cast<float>(100 - int(config.TransparencyPercent)) * 0.01f;
    m_paletteType = config.ColorPaletteType;
    m_colors = config.Palette;
    m_distribution = config.Type;
    m_enabled = config.Enabled;
    m_outdated = true;
    return true;
}

void ATheme::getConfig(ThemingConfig& config) const
{
    config.ThemeName = m_name;
    config.NumBuckets = m_bucketCount;
    config.Priority = m_priority;
    config.TransparencyPercent = transparencyInPercent();
    config.ColorPaletteType = m_paletteType;
    config.Palette = m_colors;
    config.Type = m_distribution;
    config.Enabled = m_enabled;
}

bool ATheme::validateCurrentConfig() const
{
    return !m_name.empty() && m_priority != 0 && m_bucketCount != 0 && m_colors.size() == m_bucketCount;
}

bool ATheme::refresh()
{
    // Emptied first, so that ranges from earlier data do not remain when update fails.
    resetBuckets(m_bucketCount);
    const bool ok = update();
    m_outdated = !ok;
    return ok;
}

// n buckets need n + 1 breaks. A distribution by ranges must fill m_breaks[n], or its buckets are
// read as single values.
void ATheme::resetBuckets(unsigned n)
{
    m_bucketColors.assign(n, 0);
    m_breaks.assign(size_t(n) + 1, fdo::Value());
}

ymr::Color ATheme::getColorAtIndex(unsigned i) const
{
    return i < m_colors.size() ? m_colors[i] : ymr::Color{};
}

void ATheme::setColorAtIndex(const ymr::Color& color, unsigned i)
{
    if (i < m_colors.size()) {
        m_colors[i] = color;
    }
}

void ATheme::getRangeAtIndex(fdo::Value& lower, fdo::Value& upper, unsigned i) const
{
    lower.Clear();
    upper.Clear();
    if (size_t(i) + 1 >= m_breaks.size()) {
        return;
    }
    lower = m_breaks[i];
    // A bucket of a single value has that value as both ends.
    upper = m_breaks.back().IsEmpty() ? m_breaks[i] : m_breaks[i + 1];
}

uint16_t ATheme::transparencyInPercent() const
{
    // Adding 0.5 before floor rounds to the nearest percent. 30 percent is stored as a factor of
    // about 0.7, and a float result of 29.99999 still comes back as 30.
    return static_cast<uint16_t>(std::floor(100.0f - 100.0f * m_alphaFactor + 0.5f));
}

int ATheme::bucketOf(const fdo::Value& v) const
{
    const size_t n = m_breaks.size();
    if (n < 2) {
        return -1;
    }
    const bool individual = m_breaks.back().IsEmpty();
    for (size_t i = 0; i + 1 < n; ++i) {
        if (individual) {
            if (!(v < m_breaks[i]) && !(m_breaks[i] < v)) {
                return static_cast<int>(m_bucketColors[i]);
            }
        } else if (lessOrEqual(m_breaks[i], v) && lessOrEqual(v, m_breaks[i + 1])) {
            // A value on a shared break goes to the upper bucket: with breaks 0, 10, 20, the value
            // 10 gets the entry of bucket 1. 20 has no bucket above it and stays in bucket 1.
            if (i + 2 < n && lessOrEqual(m_breaks[i + 1], v) && lessOrEqual(v, m_breaks[i + 2])) {
                return static_cast<int>(m_bucketColors[i + 1]);
            }
            return static_cast<int>(m_bucketColors[i]);
        }
    }
    return -1;
}

bool ATheme::individualDistribution(const std::set<fdo::Value>& values)
{
    const unsigned n = m_bucketCount;
    // Needs exactly one distinct value per bucket; otherwise the present buckets are left as they
    // are.
    if (values.size() != n) {
        return false;
    }
    resetBuckets(n);
    unsigned i = 0;
    for (const fdo::Value& v : values) {
        m_breaks[i] = v;
        m_bucketColors[i] = i;
        ++i;
    }
    return true;
}

bool ATheme::equalDistribution()
{
    const unsigned n = m_bucketCount;
    if (n == 0) {
        return false;
    }
    resetBuckets(n);
    const double min = m_min.AsReal();
    const double step = (m_max.AsReal() - min) / n;
    for (unsigned i = 0; i < n; ++i) {
        m_breaks[i] = fdo::Value(min + i * step);
        m_bucketColors[i] = i;
    }
    // Set to the maximum itself, because min + n * step may round to just below it and leave it
    // outside the last bucket.
    m_breaks[n] = m_max;
    return true;
}

// a down to b are the decimal exponents of the negative side, c up to d those of the positive
// side. With a = 2, b = 0, c = 0, d = 2 and n = 4 the width is 1 and the breaks are m_min, -10,
// -1, 10, m_max.
bool ATheme::logarithmDistribution(double a, double b, double c, double d)
{
    const unsigned n = m_bucketCount;
    if (n == 0) {
        return false;
    }
    for (double* x : {&a, &b, &c, &d}) {
        if (!std::isfinite(*x)) {
            *x = 0.0;
        }
    }
    const double width = ((a - b) + (d - c)) / n;
    // A width of zero or less would never bring the exponents to their far ends, so equal steps
    // are used.
    if (!(width > 0.0)) {
        return equalDistribution();
    }
    resetBuckets(n);
    m_breaks[0] = m_min;
    m_breaks[n] = m_max;
    for (unsigned i = 0; i < n; ++i) {
        m_bucketColors[i] = i;
    }
    unsigned k = 1;
    // k < n keeps an extra step caused by rounding from overwriting the maximum at index n.
    while (a > b && k < n) {
        a -= width;
        m_breaks[k++] = fdo::Value(-std::pow(10.0, a));
    }
    while (c < d && k < n) {
        c += width;
        m_breaks[k++] = fdo::Value(std::pow(10.0, c));
    }
    return true;
}

bool ATheme::standardDevDistribution(double variance, double mean)
{
    const unsigned n = m_bucketCount;
    if (n == 0 || !std::isfinite(mean)) {
        return false;
    }
    resetBuckets(n);
    const double s = variance > 0.0 && std::isfinite(variance) ? std::sqrt(variance) : 0.0;
    // Both forms equal mean - n * s / 2. With mean 10 and s 2, four buckets give 6, 8, 10, 12, 14
    // and three give 7, 9, 11, 13, so the mean is a break for even n and mid-bucket for odd n.
    // Values beyond the outer breaks get no bucket.
    const double start = n % 2 ? mean - s * 0.5 - (n - 1) * s * 0.5 : mean - n * s * 0.5;
    for (unsigned i = 0; i <= n; ++i) {
        m_breaks[i] = fdo::Value(start + i * s);
        if (i < n) {
            m_bucketColors[i] = i;
        }
    }
    return true;
}

bool ATheme::jenksDistribution(const std::vector<double>& data)
{
    if (data.empty() || m_bucketCount == 0) {
        return false;
    }
    const unsigned n = static_cast<unsigned>(std::min<size_t>(m_bucketCount, data.size()));
    Progress progress(L"Calculating Jenks' values", 0, 2, true);
    const std::vector<size_t> starts =
        JenksBreaks::classStarts(data, n, [&progress](int value) { progress.updateValue(value); });
    // Fewer values than buckets lower the setting itself: 5 buckets over 3 values become 3, and
    // getConfig then reports 3.
    m_bucketCount = n;
    resetBuckets(n);
    m_breaks[0] = m_min;
    m_breaks[n] = m_max;
    for (unsigned c = 0; c < n; ++c) {
        if (c > 0) {
            m_breaks[c] = fdo::Value(data[starts[c]]);
        }
        m_bucketColors[c] = c;
    }
    return true;
}

bool ATheme::quantileDistribution(int64_t count, IEnumeration<fdo::Value>& values)
{
    const unsigned n = m_bucketCount;
    if (n == 0) {
        return false;
    }
    resetBuckets(n);
    m_breaks[n] = m_max;
    const double perBucket = static_cast<double>(count) / n;
    unsigned b = 0;
    fdo::Value v;
    for (int64_t j = 0; j < count && values.next(v); ++j) {
        // The values must come in ascending order. With 10 values and 4 buckets perBucket is 2.5,
        // so the lower breaks are the values at positions 0, 3, 5 and 8.
        if (b < n && static_cast<double>(j) >= b * perBucket) {
            m_breaks[b] = v;
            m_bucketColors[b] = b;
            ++b;
        }
    }
    return true;
}

} // namespace kvo
