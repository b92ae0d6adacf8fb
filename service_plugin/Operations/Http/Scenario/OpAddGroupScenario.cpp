#include "service_plugin/Operations/Http/Scenario/OpAddGroupScenario.h"

#include "service_plugin/Common/ServiceConstants.h"

#include <QFile>
#include <QFileInfo>

namespace kvo {

const QString OpAddGroupScenario::CurrentVersion = QStringLiteral("2.0.0");

OpAddGroupScenario::OpAddGroupScenario(const QString& filePath, bool isPublic)
    : ScenarioOperation(QStringLiteral("addscenario"), CurrentVersion, PUT, kstr_MIME_OCTET_STREAM),
      m_filePath(filePath), m_public(isPublic)
{
}

OpAddGroupScenario::~OpAddGroupScenario() = default;

void OpAddGroupScenario::Initialize(const AccessInfo& access, bool wait)
{
    HttpOperation::Initialize(access, wait);
    ThrowIfNoGroup();
    SetPath(QStringLiteral("/api/account/%1/group/%2/scenario/%3")
                .arg(access.GetAccountId())
                .arg(access.GetGroupId())
                .arg(m_public ? kstr_SCOPE_PUBLIC : kstr_SCOPE_PRIVATE));
    ConcatQueryString(QFileInfo(m_filePath).completeBaseName());
}

QByteArray OpAddGroupScenario::GetRequestData() const
{
    QFile file(m_filePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kvo
