/*
 * Classifies the features of one class by a property and reports the buckets to a script. classify
 * checks its arguments, describes the theme in a ThemingConfig, has the factory build it, and then
 * reads the class once more to count how many features fall into each bucket. The theme lives only
 * for the call: it is not added to the model, and nothing is kept between calls.
 */
#include "host/ScriptThemes.h"

#include "host/ScriptModel.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Theming/ThemingFactory.h"

#include "FdoBridge/Value.h"
#include "YMR_Core/ColorUtil.h"
#include "YMR_Core/Enumerate.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/DatabaseObject.h"

#include <QScriptContext>
#include <QScriptEngine>

#include <map>
#include <vector>

namespace ymr::host {

namespace {

// The keys must be in lower case: classify lowers the given name before it looks here, so "Jenks"
// finds "jenks", while a key with a capital could never be found.
const std::map<QString, kvo::ThemingDistributionType> kDistributions = {
    {QStringLiteral("individual"), kvo::DistributionIndividual},
    {QStringLiteral("quantile"), kvo::DistributionQuantile},
    {QStringLiteral("equal"), kvo::DistributionEqualInterval},
    {QStringLiteral("logarithmic"), kvo::DistributionLogarithmic},
    {QStringLiteral("stddev"), kvo::DistributionStandardDev},
    {QStringLiteral("jenks"), kvo::DistributionJenks},
};

// Gives a bucket's limit as a script value. Whole numbers become doubles, exact up to 2^53, and a
// kind other than the three named here becomes null.
QScriptValue toScript(QScriptEngine* engine, const fdo::Value& v)
{
    switch (v.kind()) {
    case fdo::Value::Kind::Int:
        return QScriptValue(static_cast<double>(v.AsInt()));
    case fdo::Value::Kind::Real:
        return QScriptValue(v.AsReal());
    case fdo::Value::Kind::Text:
        return QScriptValue(QString::fromStdWString(v.AsText()));
    default:
        return engine->nullValue();
    }
}

} // namespace

ScriptThemes::ScriptThemes(QObject* parent) : QObject(parent) {}

QScriptValue ScriptThemes::classify(const QScriptValue& model, const QString& className,
                                    const QString& property, const QString& distribution, int buckets)
{
    // A value that is no QObject, or one of another class, ends as a null pointer here, so a
    // single test covers a wrong argument and a wrapper without a model.
    auto* wrapper = qobject_cast<ScriptModel*>(model.toQObject());
    if (!wrapper || !wrapper->model()) {
        return context()->throwError(QStringLiteral("classify: no open model given"));
    }
    const auto found = kDistributions.find(distribution.toLower());
    if (found == kDistributions.end()) {
        return context()->throwError(QStringLiteral("classify: unknown distribution '%1'").arg(distribution));
    }
    // Must come before the cast to an unsigned number below, where -1 would turn into 4294967295.
    if (buckets < 1) {
        return context()->throwError(QStringLiteral("classify: at least one bucket is needed"));
    }
    kvo::Database* db = wrapper->model()->Db();
    kvo::ThemingConfig config;
    config.ThemeName = property.toStdWString();
    config.ClassName = className.toStdWString();
    config.PropertyName = property.toStdWString();
    config.NumBuckets = static_cast<uint32_t>(buckets);
    config.Type = found->second;
    config.Enabled = true;
    config.ColorPaletteType = kvo::ColorUtil::PaletteExplicit;
    // Writes the generated colours straight into config.Palette, one progression from blue to red
    // sized by NumBuckets. It has to be filled before the factory receives the config.
    kvo::EnumerateIntoPushBackContainer<std::vector<ymr::Color>> palette(config.Palette);
    kvo::ColorUtil::CreateProgressionPalette(palette, ymr::Color{40, 90, 200, 255},
                                             ymr::Color{220, 40, 30, 255}, config.NumBuckets,
                                             kvo::ColorUtil::PaletteRgb);
    const std::shared_ptr<kvo::ATheme> theme = kvo::ThemingFactory::Instance().Create(db, config);
    // The buckets, their limits and their colours are asked for only after refresh has succeeded.
    if (!theme || !theme->refresh()) {
        return context()->throwError(
            QStringLiteral("classify: cannot classify %1 by %2 (the log says why)").arg(className, property));
    }

    // Count the class's features per bucket, as the theme colours them.
    std::vector<int64_t> counts(theme->getNumValidBuckets(), 0);
    // counts starts with zeros and is sized by the buckets the theme really has, which may differ
    // from the number asked for. A class without rows therefore still reports its buckets, with a
    // count of 0.
    kvo::DatabaseObject rows(db, className.toStdWString());
    if (rows.isValid() && rows.querySequential()) {
        while (rows.readNext()) {
            const int bucket = theme->bucketOf(rows.getValue(property.toStdWString()));
            // A value outside the buckets is not counted, so the counts may add up to less than
            // the number of features.
            if (bucket >= 0 && bucket < static_cast<int>(counts.size())) {
                ++counts[static_cast<size_t>(bucket)];
            }
        }
        rows.endQuery();
    }

    QScriptEngine* eng = engine();
    QScriptValue result = eng->newArray(static_cast<uint>(counts.size()));
    // One index ties together the count, the range and the colour of a bucket.
    for (unsigned i = 0; i < counts.size(); ++i) {
        fdo::Value lower, upper;
        theme->getRangeAtIndex(lower, upper, i);
        const ymr::Color c = theme->getColorAtIndex(i);
        QScriptValue color = eng->newArray(4);
        color.setProperty(0, c.r);
        color.setProperty(1, c.g);
        color.setProperty(2, c.b);
        color.setProperty(3, c.a);
        QScriptValue bucket = eng->newObject();
        bucket.setProperty(QStringLiteral("lower"), toScript(eng, lower));
        bucket.setProperty(QStringLiteral("upper"), toScript(eng, upper));
        // QScriptValue has no constructor for 64-bit integers, hence the cast.
        bucket.setProperty(QStringLiteral("count"), static_cast<double>(counts[i]));
        bucket.setProperty(QStringLiteral("color"), color);
        result.setProperty(i, bucket);
    }
    return result;
}

} // namespace ymr::host
