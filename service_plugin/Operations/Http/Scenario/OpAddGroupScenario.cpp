/*
 * Uploads a scenario package as the body of a PUT request. Initialize does all the checking and
 * builds the path that ends in the package's base name; GetRequestData reads the file only when
 * the body is wanted.
 */
#include "service_plugin/Operations/Http/Scenario/OpAddGroupScenario.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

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

int OpAddGroupScenario::NameWeight(const QString& name)
{
    // Works on UTF-8 bytes, not characters: "Downtown.final" weighs 13 + 3 = 16, and a two-byte
    // letter such as "é" weighs 6.
    int weight = 0;
    for (const char c : name.toUtf8()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
        weight += plain ? 1 : 3;
    }
    return weight;
}

void OpAddGroupScenario::Initialize(const AccessInfo& access, bool wait)
{
    // Calls HttpOperation directly, past ScenarioOperation, so the group check and the path with
    // its public or private scope have to be set up here.
    HttpOperation::Initialize(access, wait);
    ThrowIfNoGroup();
    SetPath(QStringLiteral("/api/account/%1/group/%2/scenario/%3")
                .arg(access.GetAccountId())
                .arg(access.GetGroupId())
                .arg(m_public ? kstr_SCOPE_PUBLIC : kstr_SCOPE_PRIVATE));
    const QString name = QFileInfo(m_filePath).completeBaseName();
    // Said here rather than by the service after the whole package went up.
    if (NameWeight(name) > MaxNameWeight) {
        throw ServiceException(
            logsrc::OpAddGroupScenario, __LINE__, SEC_ADD_SCENARIO,
            tr("The scenario name \"%1\" is too long for the service: it may have at most %2 ASCII letters, "
               "digits, '-' and '_', and every other character counts as three or more of them.")
                .arg(name)
                .arg(MaxNameWeight)
                .toStdWString());
    }
    ConcatQueryString(name);
    // An unreadable package would go out as an empty body and replace the stored scenario.
    QFile file(m_filePath);
    // The file is opened only as a test and closes again when Initialize returns; the isFile check
    // refuses a folder.
    if (!QFileInfo(m_filePath).isFile() || !file.open(QIODevice::ReadOnly)) {
        throw ServiceException(
            logsrc::OpAddGroupScenario, __LINE__, SEC_ADD_SCENARIO,
            tr("The scenario package \"%1\" cannot be read.").arg(m_filePath).toStdWString());
    }
}

QByteArray OpAddGroupScenario::GetRequestData() const
{
    QFile file(m_filePath);
    // Nothing is kept from Initialize: each call reads the package from disk again and holds all
    // of it in memory, so the file must stay in place until the body has been taken.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kvo
