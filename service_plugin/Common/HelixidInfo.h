#pragma once
// The signed-in user's identity as the sign-on library reports it: e-mail, user id, login name,
// first and last name. Filled by the login manager and handed out by value.

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT HelixidInfo
{
public:
    HelixidInfo();
    HelixidInfo(const HelixidInfo& other);
    HelixidInfo& operator=(const HelixidInfo& other);
    ~HelixidInfo();

    virtual const QString& GetUserEmail() const { return m_userEmail; }
    virtual void SetUserEmail(const QString& value) { m_userEmail = value; }
    virtual const QString& GetUserId() const { return m_userId; }
    virtual void SetUserId(const QString& value) { m_userId = value; }
    virtual const QString& GetLoginUserName() const { return m_loginUserName; }
    virtual void SetLoginUserName(const QString& value) { m_loginUserName = value; }
    virtual const QString& GetFirstName() const { return m_firstName; }
    virtual void SetFirstName(const QString& value) { m_firstName = value; }
    virtual const QString& GetLastName() const { return m_lastName; }
    virtual void SetLastName(const QString& value) { m_lastName = value; }

private:
    QString m_userEmail;
    QString m_userId;
    QString m_loginUserName;
    QString m_firstName;
    QString m_lastName;
};

} // namespace kvo
