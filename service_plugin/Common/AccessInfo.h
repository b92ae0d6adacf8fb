#pragma once
// Where a service call goes: service host (name, optionally ":port"; no scheme or path), account
// and, where it matters, group (from 1; 0 for none). A value record, copied wherever it is kept.
//
// The URL is empty, and so IsValid false, whenever no user is signed in or the sign-in has
// expired: that is the test every caller makes before sending a request.

#include "service_plugin/ServicePluginExport.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace kvo {

class YMR_SERVICE_EXPORT AccessInfo
{
public:
    AccessInfo();
    AccessInfo(const QString& accountName, const QString& serviceHost, const QString& accountId);
    AccessInfo(const AccessInfo& other);
    AccessInfo& operator=(const AccessInfo& other);
    ~AccessInfo();

    // All five fields equal, texts compared exactly.
    bool operator==(const AccessInfo& other) const;
    bool operator!=(const AccessInfo& other) const { return !(*this == other); }
    // By AccountName without regard to case.
    bool operator<(const AccessInfo& other) const;

    const QString& GetServiceHost() const { return m_serviceHost; }
    const QString& GetAccountId() const { return m_accountId; }
    const QString& GetAccountName() const { return m_accountName; }
    int GetGroupId() const { return m_groupId; }
    const QString& GetGroupName() const { return m_groupName; }
    void SetServiceHost(const QString& value) { m_serviceHost = value; }
    void SetAccountId(const QString& value) { m_accountId = value; }
    void SetAccountName(const QString& value) { m_accountName = value; }
    void SetGroupId(int value) { m_groupId = value; }
    void SetGroupName(const QString& value) { m_groupName = value; }

    // A host is set and GetUrl(true) is a valid URL.
    bool IsValid() const;
    bool IsAccountValid() const;
    // Valid, with an account and a GroupId of at least 1.
    bool IsGroupValid() const;

    // The service URL; withCredentials puts the account's git user name and password before the
    // host. Invalid and empty when not signed in or the host is not a plain host name.
    QUrl GetUrl(bool withCredentials) const;
    // The same as text ("https://host" or "https://user:password@host"). User name and password
    // are percent-encoded, so no character of them can change the host; the text holds the
    // password and must never be logged.
    static QString GenerateUrlString(const QString& host, bool withCredentials, const QString& accountId);

    // "https://" and the host text (name with an optional ":port"), without credentials and
    // whether or not anybody is signed in; invalid for a text that is not a plain host.
    static QUrl ServiceUrl(const QString& host);

    // Reads the five members; missing or mistyped ones give empty texts and 0. Never fails.
    void FromDict(const QMap<QString, QVariant>& dict);
    // Throws ServiceException 0x701 on unparsable text, leaving the record unchanged.
    void FromJson(const QString& text);
    // {"ServiceHost": "...","AccountId": "...","AccountName": "...","GroupId": 7,"GroupName": "..."}
    QString ToJson() const;

private:
    QString m_serviceHost;
    QString m_accountId;
    QString m_accountName;
    int m_groupId = 0;
    QString m_groupName;
};

} // namespace kvo

Q_DECLARE_METATYPE(kvo::AccessInfo)
