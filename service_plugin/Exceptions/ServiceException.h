#pragma once
// The failure object of both plug-ins: where it was raised (source path inside the plug-in's
// source tree and line), a code and a message for the user. Constructing one writes one ERROR
// log line; copies write nothing, so a failure caught and passed on several times is logged once.
//
// Catch convention of functions that must not let an exception pass (dialog actions, worker
// bodies, asynchronous operations): inside `catch (...)` call Capture (to store the failure) or
// Rethrow (to pass it on). A ServiceException is passed on as a copy; any other standard
// exception becomes code 0x200 with its own what() text; anything else 0xFFFF "An unclassified
// exception occurred.". The new exceptions carry the handler's file and line.
//
// The message must not hold tokens, secrets or passwords: it is logged.

#include "service_plugin/Exceptions/ServiceErrorCode.h"
#include "service_plugin/ServicePluginExport.h"

#include "YMR_Core/LogSource.h"

#include <exception>
#include <memory>
#include <string>

class QString;

namespace kvo {

class YMR_SERVICE_EXPORT ServiceException : public std::exception
{
public:
    ServiceException(const std::wstring& file, int line, ServiceErrorCode code, const std::wstring& message);
    ServiceException(const LogSource& source, int line, ServiceErrorCode code, const std::wstring& message)
        : ServiceException(std::wstring(source.wide), line, code, message)
    {
    }
    ServiceException(const ServiceException& other);
    ServiceException& operator=(const ServiceException& other) = default;
    ~ServiceException() override;

    // The message as UTF-8.
    const char* what() const noexcept override;
    // The message as given.
    virtual std::wstring message() const;

    ServiceErrorCode GetErrorCode() const { return m_code; }
    const std::wstring& GetFile() const { return m_file; }
    int GetLine() const { return m_line; }

    // Converts the exception being handled; call only inside a catch block. Never null.
    static std::shared_ptr<ServiceException> Capture(const std::wstring& file, int line);
    // Throws the converted exception being handled; call only inside a catch block.
    [[noreturn]] static void Rethrow(const std::wstring& file, int line);
    // Throws a new exception with a message from the user interface's texts.
    [[noreturn]] static void Throw(const std::wstring& file, int line, ServiceErrorCode code,
                                   const QString& message);

    // The same for a source of the plug-in's log sources; Throw takes the caller's line itself.
    static std::shared_ptr<ServiceException> Capture(const LogSource& source, int line)
    {
        return Capture(std::wstring(source.wide), line);
    }
    [[noreturn]] static void Rethrow(const LogSource& source, int line)
    {
        Rethrow(std::wstring(source.wide), line);
    }
    [[noreturn]] static void Throw(const LogSource& source, ServiceErrorCode code, const QString& message,
                                   int line = __builtin_LINE())
    {
        Throw(std::wstring(source.wide), line, code, message);
    }

private:
    std::wstring m_message;
    std::string m_what;
    std::wstring m_file;
    int m_line = 0;
    ServiceErrorCode m_code = SEC_SUCCESS;
};

} // namespace kvo
