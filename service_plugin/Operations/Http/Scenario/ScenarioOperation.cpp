/*
 * Gives the scenario calls their common path and request URL. Initialize stores the access, checks
 * its group and sets the base path, which derived classes then extend or replace. GetRequestUrl
 * later encodes that path onto the service URL, so paths are kept unencoded until then.
 */
#include "service_plugin/Operations/Http/Scenario/ScenarioOperation.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/SecretMask.h"

#include "YMR_Core/Log.h"

namespace kvo {

ScenarioOperation::ScenarioOperation(const QString& name, const QString& version, HttpMethod method,
                                     const QString& contentType)
    : HttpOperation(name, version, method, contentType, true)
{
}

ScenarioOperation::~ScenarioOperation() = default;

void ScenarioOperation::ThrowIfNoGroup() const
{
    // Reads the stored access, not an argument, so it is meaningful only after
    // HttpOperation::Initialize has taken the access.
    if (GetAccessInfo().GetGroupId() < 1) {
        throw ServiceException(logsrc::ScenarioOperation, __LINE__, SEC_INVALID_GROUP_ID,
                               tr("The account group ID is invalid.").toStdWString());
    }
}

void ScenarioOperation::Initialize(const AccessInfo& access, bool wait)
{
    HttpOperation::Initialize(access, wait);
    ThrowIfNoGroup();
    // Account "ab" and group 7 give "/api/account/ab/group/7/scenario". When the group check
    // throws, this line is not reached.
    SetPath(QStringLiteral("/api/account/%1/group/%2/scenario")
                .arg(access.GetAccountId())
                .arg(access.GetGroupId()));
}

void ScenarioOperation::SetQueryString(const QString& text)
{
    SetPath(QStringLiteral("/api/account/") + text);
}

void ScenarioOperation::ConcatQueryString(const QString& text)
{
    SetPath(GetPath() + QLatin1Char('/') + text);
}

QUrl ScenarioOperation::GetRequestUrl(bool withQuery) const
{
    const QUrl service = GetAccessInfo().GetUrl(false);
    if (service.host().isEmpty()) {
        KVO_LOG_ERROR(logsrc::ScenarioOperation, std::wstring(L"Service URL is empty."));
    }
    const QString path = GetPath();
    // A "%" is encoded too, so text that was already encoded would be encoded twice: "a%20b"
    // becomes "a%2520b". The result is pure ASCII, so the Latin-1 conversion loses nothing.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    QUrl url = service;
    // Strict mode keeps the escapes as they are, so "%40" is not turned back into "@".
    url.setPath(encoded, QUrl::StrictMode);
    if (withQuery) {
        // The query is the same text that GetRequestData gives as the body; empty data leaves the
        // URL without a "?".
        const QByteArray query = GetRequestData();
        if (!query.isEmpty()) {
            url.setQuery(QString::fromUtf8(query));
        }
    }
    // The level is tested first so that the masked text is built only when it will be logged.
    if (log::isEnabled(log::Debug)) {
        KVO_LOG_DEBUG(logsrc::ScenarioOperation, QStringLiteral("REQUEST:\n%1")
                                                     .arg(ServiceUtil::ReplaceUnicodeCharacters(
                                                         SecretMask::Text(url.toString(QUrl::FullyEncoded))))
                                                     .toStdWString());
    }
    // A path from the service must stay a path on the service host.
    if (!path.startsWith(QLatin1Char('/')) || !url.isValid() || url.host() != service.host() ||
        url.port() != service.port()) {
        KVO_LOG_ERROR(logsrc::ScenarioOperation, std::wstring(L"The request path leaves the service host."));
        return QUrl();
    }
    return url;
}

} // namespace kvo
