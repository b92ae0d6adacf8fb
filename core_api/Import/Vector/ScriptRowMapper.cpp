/*
 * Runs one mapping script per source row in a Qt script engine and copies what it sets into the
 * target row. begin makes a fresh engine and checks the syntax; each map call then exposes the row
 * as "source" and an empty object as "target", evaluates the program under a time limit and
 * converts the properties of target to the column types. begin must succeed before map can. The
 * engine is kept between rows, so global variables that a script makes carry over to the next row.
 */
#include "core_api/Import/Vector/ScriptRowMapper.h"

#include "FdoBridge/Row.h"
#include "FdoBridge/TableDef.h"
#include "YMR_Core/Log.h"
#include "core_api/LogSources.h"

#include <QCoreApplication>
#include <QScriptEngine>
#include <QScriptProgram>
#include <QScriptValueIterator>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kvo::api {

namespace {
QScriptValue toScript(QScriptEngine& engine, const fdo::Value& v)
{
    switch (v.kind()) {
    case fdo::Value::Kind::Int:
        // Script numbers are doubles, so integers are sure to be exact only up to 2^53.
        return QScriptValue(static_cast<double>(v.AsInt()));
    case fdo::Value::Kind::Real:
        return QScriptValue(v.AsReal());
    case fdo::Value::Kind::Text:
        return QScriptValue(QString::fromStdWString(v.AsText()));
    default:
        return engine.nullValue();
    }
}

// The script's value in the column's type; false when the column cannot take it.
bool fromScript(const QScriptValue& v, fdo::DataType type, fdo::Value& out)
{
    if (v.isNull() || v.isUndefined()) {
        out = fdo::Value::Null();
        return true;
    }
    switch (type) {
    case fdo::DataType::Int64:
    case fdo::DataType::Bool: {
        // Text is converted by the script's rules and fractions are cut toward zero: 2.7 gives 2,
        // -2.7 gives -2, and "abc" is NaN and gives null. A Bool column stores 1 for a number
        // other than 0.
        const double d = v.toNumber();
        if (std::isnan(d)) {
            out = fdo::Value::Null();
        } else {
            out = fdo::Value(static_cast<int64_t>(type == fdo::DataType::Bool ? (d != 0.0) : std::trunc(d)));
        }
        return true;
    }
    case fdo::DataType::Double: {
        const double d = v.toNumber();
        out = std::isfinite(d) ? fdo::Value(d) : fdo::Value::Null();
        return true;
    }
    case fdo::DataType::Text:
    case fdo::DataType::DateTime:
        out = fdo::Value(v.toString().toStdWString());
        return true;
    // Geometry and blob columns end here: a script can set them to null but not to a value.
    default:
        return false;
    }
}
} // namespace

struct ScriptRowMapper::Impl
{
    explicit Impl(int limitMs)
    {
        // Long evaluations let the engine process events now and then, so that the deadline
        // timer can abort them (a loop that never ends included).
        engine.setProcessEventsInterval(std::max(10, limitMs / 10));
        deadline.setSingleShot(true);
        deadline.setInterval(limitMs);
        QObject::connect(&deadline, &QTimer::timeout, [this] {
            expired = true;
            engine.abortEvaluation();
        });
        // The engine's own helpers that reach outside the script (printing, the collector).
        QScriptValue global = engine.globalObject();
        // Setting an invalid QScriptValue removes the property.
        for (const char* name : {"print", "gc", "version"}) {
            global.setProperty(QLatin1String(name), QScriptValue());
        }
    }
    QScriptEngine engine;
    QTimer deadline;
    QScriptProgram program;
    // expired belongs to the row being run and is reset before each evaluation; timedOut stays set
    // until begin builds a new Impl, so no later row runs.
    bool expired = false;
    bool timedOut = false;
};

ScriptRowMapper::ScriptRowMapper(int timeLimitMs) : m_limit(timeLimitMs) {}

ScriptRowMapper::~ScriptRowMapper() = default;

bool ScriptRowMapper::timedOut() const
{
    return d && d->timedOut;
}

bool ScriptRowMapper::begin(const std::wstring& script)
{
    // The script engine lives only inside an application object (the host always has one).
    if (!QCoreApplication::instance()) {
        KVO_LOG_ERROR(logsrc::ScriptRowMapper, L"Mapping scripts run only inside the application; not run.");
        return false;
    }
    // The old engine goes away here, with its globals and its timeout. If the syntax check then
    // fails, program stays null and map refuses every row.
    d = std::make_unique<Impl>(m_limit);
    const QString text = QString::fromStdWString(script);
    const QScriptSyntaxCheckResult check = QScriptEngine::checkSyntax(text);
    if (check.state() != QScriptSyntaxCheckResult::Valid) {
        KVO_LOG_ERROR(logsrc::ScriptRowMapper, L"The mapping script does not parse (line " +
                                                   std::to_wstring(check.errorLineNumber()) + L"): " +
                                                   check.errorMessage().toStdWString());
        return false;
    }
    d->program = QScriptProgram(text, QStringLiteral("mapping"));
    return true;
}

bool ScriptRowMapper::map(const fdo::Row& source, fdo::Row& target)
{
    if (!d || d->timedOut || d->program.isNull() || !source.Def() || !target.Def()) {
        return false;
    }
    QScriptEngine& engine = d->engine;
    QScriptValue src = engine.newObject();
    const fdo::TableDef& sdef = *source.Def();
    for (int i = 0; i < sdef.ColumnCount(); ++i) {
        const fdo::DataType t = sdef[i].Type();
        // These columns are left out, so the script sees them as undefined.
        if (t == fdo::DataType::Geometry || t == fdo::DataType::Blob) {
            continue;
        }
        src.setProperty(QString::fromStdWString(sdef[i].Name()), toScript(engine, source.Get(i)),
                        QScriptValue::ReadOnly | QScriptValue::Undeletable);
    }
    QScriptValue tgt = engine.newObject();
    QScriptValue global = engine.globalObject();
    global.setProperty(QStringLiteral("source"), src, QScriptValue::ReadOnly | QScriptValue::Undeletable);
    global.setProperty(QStringLiteral("target"), tgt, QScriptValue::ReadOnly | QScriptValue::Undeletable);

    // The limit holds for each row on its own. The timer is stopped right after the evaluation, or
    // it could still fire once the script has finished.
    d->expired = false;
    d->deadline.start();
    engine.evaluate(d->program);
    d->deadline.stop();
    // Tested before the exceptions, so that an aborted run is reported as a timeout and ends the
    // mapping for good.
    if (d->expired) {
        d->timedOut = true;
        engine.clearExceptions();
        KVO_LOG_ERROR(logsrc::ScriptRowMapper, L"The mapping script ran out of time; the import stops.");
        return false;
    }
    if (engine.hasUncaughtException()) {
        const QScriptValue e = engine.uncaughtException();
        KVO_LOG_ERROR(logsrc::ScriptRowMapper, L"The mapping script failed (line " +
                                                   std::to_wstring(engine.uncaughtExceptionLineNumber()) +
                                                   L"): " + e.toString().toStdWString());
        engine.clearExceptions();
        return false;
    }
    const fdo::TableDef& tdef = *target.Def();
    QScriptValueIterator it(tgt);
    // Only columns the script set are written; the others keep what the target row held. When a
    // name or type is refused, the columns set before it stay changed, so the row must not be used
    // after map gives false.
    while (it.hasNext()) {
        it.next();
        const std::wstring name = it.name().toStdWString();
        const int column = tdef.IndexOf(name);
        fdo::Value value;
        if (column < 0 || !fromScript(it.value(), tdef[column].Type(), value)) {
            KVO_LOG_ERROR(logsrc::ScriptRowMapper,
                          L"The mapping script sets '" + name + L"', which the target class cannot take.");
            return false;
        }
        target.Set(column, value);
    }
    return true;
}

} // namespace kvo::api
