#pragma once
// Runs a script file in an engine, the way --script does.

#include <QString>

class QScriptEngine;

namespace ymr::host {

class ScriptRunner
{
public:
    // Evaluates the UTF-8 file at path. True when it ran without an uncaught exception;
    // otherwise false with error set to "<file>:<line>: <exception>" followed by the
    // script's backtrace, or to why the file could not be read. The engine's exception is
    // cleared afterwards.
    static bool runFile(QScriptEngine& engine, const QString& path, QString* error);
};

} // namespace ymr::host
