#pragma once
// The sign-in dialog: login name and password; OK signs in at the sign-on service
// (WebServicesManager::Login) and closes only when that worked, otherwise it shows the service's
// reason (as plain text) and stays open with the password cleared.

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace Quorvane::WebServicesUI {

class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget* parent = nullptr);

    QLineEdit* LoginEdit() const { return m_login; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QDialogButtonBox* Buttons() const { return m_buttons; }
    // The reason of the last refused attempt; "" when none.
    const QString& LastError() const { return m_lastError; }

public slots:
    void accept() override;

private:
    void updateOk();

    QLineEdit* m_login;
    QLineEdit* m_password;
    QLabel* m_message;
    QDialogButtonBox* m_buttons;
    QString m_lastError;
};

} // namespace Quorvane::WebServicesUI
