#pragma once
// The script object "service" that the plug-in puts into the host's script engine: the sign-in
// state and identity, and sign-in and sign-out without dialogs. A failed sign-in throws a script
// error with the reason. GUI thread.

#include <QObject>
#include <QScriptable>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace kvo {

class AccessManager;
class LoginManager;

class ServiceScript : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn)
    Q_PROPERTY(bool expired READ expired)
    Q_PROPERTY(bool reachable READ reachable)
    Q_PROPERTY(QString host READ host)
    Q_PROPERTY(QVariantMap user READ user)

public:
    // login and access must outlive this object.
    ServiceScript(LoginManager& login, AccessManager& access, QObject* parent);

    bool signedIn() const;
    bool expired() const;
    bool reachable() const;
    QString host() const;
    // userId, loginName, email, firstName and lastName of the signed-in user; empty texts when
    // nobody is signed in.
    QVariantMap user() const;

    // With no login, the credentials that the sign-on layer takes when no user is there.
    Q_INVOKABLE void signIn(const QString& login = QString(), const QString& password = QString());
    Q_INVOKABLE void signOut();
    // The accounts the signed-in user reaches, each with accountId, accountName and host; a script
    // error with the reason when the service cannot list them (no user signed in, say).
    Q_INVOKABLE QVariantList accounts();

private:
    LoginManager& m_login;
    AccessManager& m_access;
};

} // namespace kvo
