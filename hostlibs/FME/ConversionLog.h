#pragma once
// Where the lines of one conversion go: the session's callback and, when given, a log file
// (appended, one "<time>|<SEVERITY>|<text>" line each). Keeps the last error text. Safe to
// use from several threads.

#include "FME/IFMESession.h"

#include <mutex>
#include <string>

namespace fme {

class ConversionLog
{
public:
    enum Severity
    {
        Information = 0,
        Warning = 1,
        Error = 2,
        Fatal = 3
    };

    ConversionLog(FMELogCallback callback, const std::string& logFile);

    void write(Severity severity, const std::string& text);
    void info(const std::string& text) { write(Information, text); }
    void warn(const std::string& text) { write(Warning, text); }
    void error(const std::string& text) { write(Error, text); }

    // The text of the last error or fatal line (empty when none).
    std::string lastError() const;
    int warnings() const;

private:
    FMELogCallback m_callback;
    std::string m_logFile;
    mutable std::mutex m_mutex;
    std::string m_lastError;
    int m_warnings = 0;
};

} // namespace fme
