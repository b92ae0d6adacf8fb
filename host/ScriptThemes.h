#pragma once
// The script object "themes": classifies the features of a model's class by a property, the
// way a feature theme colours them, and reports the buckets.

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>

namespace ymr::host {

class ScriptThemes : public QObject, protected QScriptable
{
    Q_OBJECT

public:
    explicit ScriptThemes(QObject* parent = nullptr);

    // Classifies the features of className by property into at most buckets buckets with the
    // distribution "individual", "quantile", "equal", "logarithmic", "stddev" or "jenks".
    // Returns an array of {lower, upper, count, color: [r, g, b, a]}, one per bucket, and
    // throws a script error when the model, class, property or distribution is unknown.
    Q_INVOKABLE QScriptValue classify(const QScriptValue& model, const QString& className,
                                      const QString& property, const QString& distribution, int buckets);
};

} // namespace ymr::host
