#pragma once
// The result state that every service call shares (HTTP operations and git operations): name and
// version of the operation, whether it runs, the service's own error code, the HTTP status and
// the message of the last failure. Execute runs the call; a failure never throws out of it:
// Execute returns false and the fields say what happened.
//
// An operation belongs to the thread that creates it.

#include "service_plugin/Exceptions/ServiceErrorCode.h"
#include "service_plugin/ServicePluginExport.h"

#include "YMR_Core/LogSource.h"

#include <QObject>
#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT ServiceOperation : public QObject
{
    Q_OBJECT
public:
    // The error code's "none".
    static constexpr int NoErrorCode = 65535;

    ServiceOperation();
    ServiceOperation(const QString& name, const QString& version);
    ~ServiceOperation() override;

    // Running false, error code none, HTTP status -1, message empty; name and version stay.
    virtual void Reset();
    virtual bool Execute() = 0;
    // Execute; when it fails, a ServiceException with code and the operation's error message,
    // recorded at the caller's source and line.
    void ExecuteOrThrow(const LogSource& source, ServiceErrorCode code, int line = __builtin_LINE());

    const QString& GetName() const { return m_name; }
    const QString& GetVersion() const { return m_version; }
    bool IsRunning() const { return m_running; }
    // NoErrorCode, or the "ErrorCode" that the service put in a JSON reply.
    ServiceErrorCode GetErrorCode() const { return m_errorCode; }
    // -1 before any reply.
    int GetHttpStatus() const { return m_httpStatus; }
    const QString& GetErrorMessage() const { return m_errorMessage; }

protected:
    QString m_name;
    QString m_version;
    bool m_running = false;
    ServiceErrorCode m_errorCode = static_cast<ServiceErrorCode>(NoErrorCode);
    int m_httpStatus = -1;
    QString m_errorMessage;
};

} // namespace kvo
