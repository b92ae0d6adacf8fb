/*
 * Builds the URL of an object store request from the service URL with its credentials, the store
 * root and whatever a subclass adds through AppendObjectPath. The joined text is logged only in
 * masked form, then parsed again and compared with the service URL before it is handed out.
 */
#include "service_plugin/Operations/Http/Raster/RasterOperation.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/SecretMask.h"

#include "YMR_Core/Log.h"

namespace kvo {

RasterOperation::RasterOperation(const QString& name, const QString& version, HttpMethod method)
    : HttpOperation(name, version, method, QStringLiteral("application/x-www-form-urlencoded"), false)
{
}

RasterOperation::~RasterOperation() = default;

QString RasterOperation::EncodeKey(const QString& key)
{
    // "/" is exempt from the encoding, so folders stay path levels: "a b/c.png" gives
    // "/a%20b/c.png".
    return QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(key, "/"));
}

void RasterOperation::AppendObjectPath(QString&) const {}

QUrl RasterOperation::GetRequestUrl(bool) const
{
    const QUrl service = GetAccessInfo().GetUrl(true);
    if (service.host().isEmpty()) {
        KVO_LOG_ERROR(logsrc::RasterOperation, std::wstring(L"Service URL is empty."));
    }
    // No separator is put in: after a bare host, a root without a leading "/" would lengthen the
    // host name, which the comparison below refuses.
    QString text =
        service.toString(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(m_storeRoot, "/"));
    AppendObjectPath(text);
    if (log::isEnabled(log::Debug)) {
        KVO_LOG_DEBUG(logsrc::RasterOperation,
                      QStringLiteral("REQUEST:\n%1")
                          .arg(ServiceUtil::ReplaceUnicodeCharacters(SecretMask::Text(text)))
                          .toStdWString());
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host() != service.host() || url.port() != service.port()) {
        KVO_LOG_ERROR(logsrc::RasterOperation, std::wstring(L"The object path leaves the service host."));
        return QUrl();
    }
    return url;
}

} // namespace kvo
