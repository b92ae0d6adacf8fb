/*
 * Passes each log line, under one lock, to the callback and to the end of the log file when one is
 * named, and keeps the last error text and the count of warnings for later readers.
 */
#include "FME/ConversionLog.h"

#include <QDateTime>
#include <QFile>
#include <QString>

namespace fme {

namespace {
// Indexed by Severity, so the order must match the enum's values 0 to 3.
const char* const kSeverity[] = {"INFORM", "WARN", "ERROR", "FATAL"};
} // namespace

ConversionLog::ConversionLog(FMELogCallback callback, const std::string& logFile)
    : m_callback(callback), m_logFile(logFile)
{
}

void ConversionLog::write(Severity severity, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (severity >= Error) {
        m_lastError = text;
    } else if (severity == Warning) {
        ++m_warnings;
    }
    // Runs with m_mutex held: a callback that calls back into this log would deadlock.
    if (m_callback) {
        m_callback(severity, text.c_str());
    }
    if (!m_logFile.empty()) {
        QFile file(QString::fromStdString(m_logFile));
        if (file.open(QIODevice::Append | QIODevice::Text)) {
            const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + '|' +
                                    kSeverity[severity] + '|' + QByteArray::fromStdString(text) + '\n';
            file.write(line);
        }
    }
}

std::string ConversionLog::lastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

int ConversionLog::warnings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_warnings;
}

} // namespace fme
