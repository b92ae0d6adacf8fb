/*
 * Supplies the lock operations with their common path and a body document that subclasses fill
 * after the base Initialize and that GetRequestData serializes on request.
 */
#include "service_plugin/Operations/Http/ModelLock/OpManageModelLock.h"

#include "YMR_Core/DomWriterJson.h"

#include <sstream>

namespace kvo {

OpManageModelLock::OpManageModelLock(const QString& name, const QString& version, HttpMethod method,
                                     const QString& contentType)
    : HttpOperation(name, version, method, contentType, false)
{
}

OpManageModelLock::~OpManageModelLock() = default;

QByteArray OpManageModelLock::GetRequestData() const
{
    if (GetMimeType() != QLatin1String("application/json")) {
        return HttpOperation::GetRequestData();
    }
    // The writer produces wide text, so it is collected in a wide stream and then encoded as
    // UTF-8.
    std::wostringstream out;
    DomWriterJson::ToStream(m_body, out, L"\t", L"\r\n");
    return QString::fromStdWString(out.str()).toUtf8();
}

void OpManageModelLock::Initialize(const AccessInfo& access, bool wait, int modelId)
{
    HttpOperation::Initialize(access, wait);
    // Drops keys left from an earlier Initialize, so a reused operation does not send them again.
    m_body = Dom(Dom::DomType(0));
    SetPath(QStringLiteral("/api/account/%1/model/%2/lock").arg(access.GetAccountId()).arg(modelId));
}

} // namespace kvo
