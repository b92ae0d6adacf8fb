/*
 * Holds the test suite's shared state in function-local statics, built on first use. The access
 * information is copied in and out under a mutex, while the manager pointers, the log and the
 * e-mail addresses have no lock and rely on being used from one thread.
 */
#include "service_plugin/Common/UnitTestManager.h"

#include <QMutex>
#include <QMutexLocker>

namespace kvo {

namespace {

QMutex& mutex()
{
    static QMutex m;
    return m;
}

AccessInfo& access()
{
    static AccessInfo a;
    return a;
}

struct Managers
{
    LoginManager* login = nullptr;
    ModelManager* models = nullptr;
    FernwaveManager* notifications = nullptr;
    UserPreferenceManager* preferences = nullptr;
    UnitTestLog* log = nullptr;
};

Managers& managers()
{
    static Managers m;
    return m;
}

} // namespace

void UnitTestManager::SetAccessInfo(const AccessInfo& value)
{
    QMutexLocker lock(&mutex());
    if (&value != &access()) {
        access() = value;
    }
}

AccessInfo UnitTestManager::GetAccessInfo()
{
    QMutexLocker lock(&mutex());
    // The copy is complete before the lock is released, so a caller never sees a half-replaced
    // access.
    return access();
}

void UnitTestManager::Initialize(LoginManager* login, ModelManager* models, FernwaveManager* notifications,
                                 UserPreferenceManager* preferences)
{
    Managers& m = managers();
    // Only the login pointer marks the set as filled: after a call with a null login, the next
    // call still replaces all four.
    if (m.login) {
        return;
    }
    m.login = login;
    m.models = models;
    m.notifications = notifications;
    m.preferences = preferences;
}

void UnitTestManager::Reset()
{
    // The log is set separately through SetLog, so it is carried over while the four managers go
    // back to null, which lets Initialize accept a new set.
    UnitTestLog* log = managers().log;
    managers() = Managers();
    managers().log = log;
}

LoginManager* UnitTestManager::GetLoginManager()
{
    return managers().login;
}

ModelManager* UnitTestManager::GetModelManager()
{
    return managers().models;
}

FernwaveManager* UnitTestManager::GetFernwaveManager()
{
    return managers().notifications;
}

UserPreferenceManager* UnitTestManager::GetUserPreferenceManager()
{
    return managers().preferences;
}

void UnitTestManager::SetLog(UnitTestLog* log)
{
    managers().log = log;
}

UnitTestLog* UnitTestManager::GetLog()
{
    return managers().log;
}

QString& UnitTestManager::ReaderEmail()
{
    // Callers get a reference to this one string and store the address by assigning to it.
    static QString email;
    return email;
}

QString& UnitTestManager::AuthorEmail()
{
    static QString email;
    return email;
}

QString& UnitTestManager::PublisherEmail()
{
    static QString email;
    return email;
}

} // namespace kvo
