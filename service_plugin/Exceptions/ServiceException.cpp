/*
 * Builds, logs and converts the plug-ins' failure object. The constructor that takes a message
 * writes the log line; Throw goes through it, while Capture and Rethrow reach it only for an
 * exception that is not yet a ServiceException. Rethrow throws a copy of what Capture returns, so
 * both follow the same conversion.
 */
#include "service_plugin/Exceptions/ServiceException.h"

#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"

#include <QCoreApplication>
#include <QString>

namespace kvo {

namespace {

QString exceptionText(const char* text)
{
    return QCoreApplication::translate("kvo::ServiceException", text);
}

} // namespace

ServiceException::ServiceException(const std::wstring& file, int line, ServiceErrorCode code,
                                   const std::wstring& message)
    : m_message(message), m_what(QString::fromStdWString(message).toStdString()), m_file(file), m_line(line),
      m_code(code)
{
    // The line number is filled into the last piece alone, so a %1 inside the message or path
    // stays as it is.
    const QString text = exceptionText("\n\tService Exception: ") + QString::fromStdWString(message) +
                         exceptionText("\n\t        File Name: ") + QString::fromStdWString(file) +
                         exceptionText("\n\t      Line Number: %1\n").arg(line, 0, 10, QLatin1Char(' '));
    KVO_LOG_ERROR(logsrc::ServiceException, text.toStdWString());
}

// message() is virtual, so the text a derived class reports is kept even when the copy is a plain
// ServiceException.
ServiceException::ServiceException(const ServiceException& other)
    : std::exception(other), m_message(other.message()), m_what(other.m_what), m_file(other.m_file),
      m_line(other.m_line), m_code(other.m_code)
{
}

ServiceException::~ServiceException() = default;

const char* ServiceException::what() const noexcept
{
    return m_what.c_str();
}

std::wstring ServiceException::message() const
{
    return m_message;
}

std::shared_ptr<ServiceException> ServiceException::Capture(const std::wstring& file, int line)
{
    try {
        // Raises the exception being handled again to sort it by type; with none being handled
        // this ends in std::terminate. ServiceException must be caught before its base
        // std::exception, or its own code, file and line would be lost.
        throw;
    } catch (const ServiceException& e) {
        return std::make_shared<ServiceException>(e);
    } catch (const std::exception& e) {
        return std::make_shared<ServiceException>(file, line, SEC_STD_EXCEPTION,
                                                  QString(e.what()).toStdWString());
    } catch (...) {
        return std::make_shared<ServiceException>(
            file, line, SEC_UNCLASSIFIED,
            QCoreApplication::translate("QObject", "An unclassified exception occurred.").toStdWString());
    }
}

void ServiceException::Throw(const std::wstring& file, int line, ServiceErrorCode code,
                             const QString& message)
{
    throw ServiceException(file, line, code, message.toStdWString());
}

void ServiceException::Rethrow(const std::wstring& file, int line)
{
    throw ServiceException(*Capture(file, line));
}

} // namespace kvo
