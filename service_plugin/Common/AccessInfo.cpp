#include "service_plugin/Common/AccessInfo.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/JsonReader.h"
#include "service_plugin/Utils/JsonText.h"
#include "service_plugin/Utils/LogSources.h"

#include <QCoreApplication>

namespace kvo {

namespace {

[[maybe_unused]] const int s_metaTypeId = qRegisterMetaType<kvo::AccessInfo>("kvo::AccessInfo");

// "https://" and the host, with an optional ":port" taken apart. A host text that is not a plain
// host name (a path, a user part, a blank) gives an invalid URL.
QUrl serviceUrl(const QString& host)
{
    QString name = host;
    int port = -1;
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && host.indexOf(QLatin1Char(':')) == colon) {
        bool ok = false;
        const int value = host.mid(colon + 1).toInt(&ok);
        if (ok && value > 0 && value < 65536 && host.at(colon + 1).isDigit()) {
            name = host.left(colon);
            port = value;
        }
    }
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(name, QUrl::StrictMode);
    if (port > 0) {
        url.setPort(port);
    }
    if (name.isEmpty() || url.host().isEmpty()) {
        return QUrl();
    }
    return url;
}

} // namespace

AccessInfo::AccessInfo() = default;

AccessInfo::AccessInfo(const QString& accountName, const QString& serviceHost, const QString& accountId)
    : m_serviceHost(serviceHost), m_accountId(accountId), m_accountName(accountName)
{
}

AccessInfo::AccessInfo(const AccessInfo& other) = default;
AccessInfo& AccessInfo::operator=(const AccessInfo& other) = default;
AccessInfo::~AccessInfo() = default;

bool AccessInfo::operator==(const AccessInfo& other) const
{
    return m_serviceHost == other.m_serviceHost && m_accountId == other.m_accountId &&
           m_accountName == other.m_accountName && m_groupId == other.m_groupId &&
           m_groupName == other.m_groupName;
}

bool AccessInfo::operator<(const AccessInfo& other) const
{
    return m_accountName.compare(other.m_accountName, Qt::CaseInsensitive) < 0;
}

bool AccessInfo::IsValid() const
{
    return !m_serviceHost.isEmpty() && GetUrl(true).isValid();
}

bool AccessInfo::IsAccountValid() const
{
    return IsValid() && !m_accountId.isEmpty();
}

bool AccessInfo::IsGroupValid() const
{
    return IsValid() && !m_accountId.isEmpty() && m_groupId >= 1;
}

QUrl AccessInfo::GetUrl(bool withCredentials) const
{
    return QUrl(GenerateUrlString(m_serviceHost, withCredentials, m_accountId), QUrl::StrictMode);
}

QUrl AccessInfo::ServiceUrl(const QString& host)
{
    return serviceUrl(host);
}

QString AccessInfo::GenerateUrlString(const QString& host, bool withCredentials, const QString& accountId)
{
    LoginSession* session = LoginSession::Current();
    if (!session || !session->IsLoginValid()) {
        return QString();
    }
    QUrl url = serviceUrl(host);
    if (!url.isValid()) {
        return QString();
    }
    if (withCredentials) {
        QString user;
        QString password;
        session->GetCredentials(accountId, user, password);
        url.setUserName(user, QUrl::DecodedMode);
        url.setPassword(password, QUrl::DecodedMode);
    }
    return url.toString(QUrl::FullyEncoded);
}

void AccessInfo::FromDict(const QMap<QString, QVariant>& dict)
{
    m_serviceHost = dict.value(QStringLiteral("ServiceHost")).toString();
    m_accountId = dict.value(QStringLiteral("AccountId")).toString();
    m_accountName = dict.value(QStringLiteral("AccountName")).toString();
    m_groupId = dict.value(QStringLiteral("GroupId")).toInt();
    m_groupName = dict.value(QStringLiteral("GroupName")).toString();
}

void AccessInfo::FromJson(const QString& text)
{
    bool ok = true;
    const QVariant result = JsonReader::Parse(text, ok);
    if (!ok) {
        throw ServiceException(
            logsrc::AccessInfo, __LINE__, SEC_JSON_PARSE,
            QCoreApplication::translate("kvo::AccessInfo", "Failed to parse access information.")
                .toStdWString());
    }
    FromDict(result.toMap());
}

QString AccessInfo::ToJson() const
{
    return QLatin1Char('{') + JsonText::TextMember(QStringLiteral("ServiceHost"), m_serviceHost) +
           QLatin1Char(',') + JsonText::TextMember(QStringLiteral("AccountId"), m_accountId) +
           QLatin1Char(',') + JsonText::TextMember(QStringLiteral("AccountName"), m_accountName) +
           QLatin1Char(',') + JsonText::RawMember(QStringLiteral("GroupId"), QString::number(m_groupId)) +
           QLatin1Char(',') + JsonText::TextMember(QStringLiteral("GroupName"), m_groupName) +
           QLatin1Char('}');
}

} // namespace kvo
