/*
 * Evaluates a whole script file in the caller's engine and turns an uncaught exception into one
 * text. What the script defines globally stays in the engine for later runs.
 */
#include "host/ScriptRunner.h"

#include <QFile>
#include <QScriptEngine>
#include <QStringList>

namespace ymr::host {

bool ScriptRunner::runFile(QScriptEngine& engine, const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("%1: cannot read the script: %2").arg(path, file.errorString());
        }
        return false;
    }
    const QString program = QString::fromUtf8(file.readAll());
    engine.evaluate(program, path, 1);
    if (!engine.hasUncaughtException()) {
        return true;
    }
    if (error) {
        *error = QStringLiteral("%1:%2: %3")
                     .arg(path)
                     .arg(engine.uncaughtExceptionLineNumber())
                     .arg(engine.uncaughtException().toString());
        const QStringList trace = engine.uncaughtExceptionBacktrace();
        if (!trace.isEmpty()) {
            *error += QStringLiteral("\n  ") + trace.join(QStringLiteral("\n  "));
        }
    }
    // Clearing discards the line, the exception and its backtrace, so it comes after they are
    // read.
    engine.clearExceptions();
    return false;
}

} // namespace ymr::host
