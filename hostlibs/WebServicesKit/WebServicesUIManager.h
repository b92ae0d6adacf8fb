#pragma once
// The sign-on layer's user-facing side: the sign-in dialog, or, for hosts that run without a
// user (scripts, tests), a sign-in with credentials from the environment ("YMR_SIGNON_LOGIN" and
// "YMR_SIGNON_PASSWORD"). Passwords are never kept in settings.
//
// Process-wide; GUI thread only.

#include <QString>

#include <string>

class QWidget;

namespace Quorvane::WebServicesUI {

class WebServicesUIManager
{
public:
    static const char* const LoginVariable;
    static const char* const PasswordVariable;

    // True when a Qt application object exists, which the layer needs.
    static bool Initialize();
    static WebServicesUIManager* GetInstance();

    // The language of the dialog ("de_DE").
    void SetCurrentLocale(const std::wstring& locale);
    // Whether Login may show its dialog (true by default).
    void SetInteractive(bool interactive) { m_interactive = interactive; }
    bool IsInteractive() const { return m_interactive; }
    // The window the dialog is shown over; may be null.
    void SetParentWindow(QWidget* parent) { m_parent = parent; }

    // Interactive: shows the sign-in dialog, true when the user signed in. Otherwise signs in with
    // the environment's credentials; false when they are missing or refused.
    bool Login();
    // Signs in with the given credentials, no dialog.
    bool Login(const QString& login, const QString& password);
    // Signs the user out (WebServicesManager::Logout).
    bool Logout();

    // Why the last sign-in failed ("" after a sign-in the user canceled).
    const QString& LastError() const { return m_lastError; }

private:
    WebServicesUIManager() = default;

    bool m_interactive = true;
    QWidget* m_parent = nullptr;
    QString m_locale;
    QString m_lastError;
};

} // namespace Quorvane::WebServicesUI
