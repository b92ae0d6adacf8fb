/*
 * Signs the user in through a dialog or, when not interactive, with a login and password from two
 * environment variables. The session itself is held by WebServicesManager, to which the
 * two-argument Login and Logout pass on; a failed sign-in leaves its reason in m_lastError.
 */
#include "WebServicesKit/WebServicesUIManager.h"

#include "WebServicesKit/LoginDialog.h"
#include "WebServicesKit/WebServicesManager.h"

#include <QCoreApplication>
#include <QLocale>

namespace Quorvane::WebServicesUI {

const char* const WebServicesUIManager::LoginVariable = "YMR_SIGNON_LOGIN";
const char* const WebServicesUIManager::PasswordVariable = "YMR_SIGNON_PASSWORD";

bool WebServicesUIManager::Initialize()
{
    // Only checks that the application object exists; the caller has to create it beforehand.
    return QCoreApplication::instance() != nullptr;
}

WebServicesUIManager* WebServicesUIManager::GetInstance()
{
    static WebServicesUIManager instance;
    return &instance;
}

void WebServicesUIManager::SetCurrentLocale(const std::wstring& locale)
{
    m_locale = QString::fromStdWString(locale);
}

bool WebServicesUIManager::Login()
{
    m_lastError.clear();
    if (!m_interactive) {
        const QString login = qEnvironmentVariable(LoginVariable);
        const QString password = qEnvironmentVariable(PasswordVariable);
        // An unset variable reads as empty, so both cases are refused before the service is
        // called.
        if (login.isEmpty() || password.isEmpty()) {
            m_lastError = QStringLiteral("No credentials for a sign-in without a user: set %1 and %2.")
                              .arg(QLatin1String(LoginVariable), QLatin1String(PasswordVariable));
            return false;
        }
        return Login(login, password);
    }
    LoginDialog dialog(m_parent);
    // An empty locale leaves the dialog with the one it has by default.
    if (!m_locale.isEmpty()) {
        dialog.setLocale(QLocale(m_locale));
    }
    const bool signedIn = dialog.exec() == QDialog::Accepted;
    m_lastError = signedIn ? QString() : dialog.LastError();
    return signedIn;
}

bool WebServicesUIManager::Login(const QString& login, const QString& password)
{
    auto* manager = WebServices::WebServicesManager::GetInstance();
    if (!manager->Login(login, password)) {
        m_lastError = manager->LastError();
        return false;
    }
    m_lastError.clear();
    return true;
}

bool WebServicesUIManager::Logout()
{
    // A failure's reason stays in WebServicesManager's LastError; m_lastError is not changed.
    return WebServices::WebServicesManager::GetInstance()->Logout();
}

} // namespace Quorvane::WebServicesUI
