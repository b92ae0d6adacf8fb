/*
 * Asks for a name and password and stays open until a sign-in works or the user cancels. Each edit
 * runs updateOk, which enables OK only when both fields hold text; OK runs accept, which hands the
 * texts to the WebServicesManager and then either closes the dialog or shows the manager's error.
 */
#include "WebServicesKit/LoginDialog.h"

#include "WebServicesKit/WebServicesManager.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Quorvane::WebServicesUI {

LoginDialog::LoginDialog(QWidget* parent)
    : QDialog(parent), m_login(new QLineEdit(this)), m_password(new QLineEdit(this)),
      m_message(new QLabel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    // Named for scripts and tests that answer the dialog as a user.
    setObjectName(QStringLiteral("LoginDialog"));
    m_login->setObjectName(QStringLiteral("loginName"));
    m_password->setObjectName(QStringLiteral("password"));
    setWindowTitle(tr("Sign In"));
    m_password->setEchoMode(QLineEdit::Password);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->hide();

    auto* form = new QFormLayout;
    form->addRow(tr("&User name:"), m_login);
    form->addRow(tr("&Password:"), m_password);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &LoginDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &LoginDialog::reject);
    connect(m_login, &QLineEdit::textChanged, this, &LoginDialog::updateOk);
    connect(m_password, &QLineEdit::textChanged, this, &LoginDialog::updateOk);
    // Both fields start empty, so this disables OK before the first keystroke.
    updateOk();
}

void LoginDialog::updateOk()
{
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!m_login->text().isEmpty() && !m_password->text().isEmpty());
}

void LoginDialog::accept()
{
    auto* manager = WebServices::WebServicesManager::GetInstance();
    if (manager->Login(m_login->text(), m_password->text())) {
        m_lastError.clear();
        // Qualified, since a plain accept() would call this override again.
        QDialog::accept();
        return;
    }
    m_lastError = manager->LastError();
    m_message->setText(m_lastError);
    m_message->show();
    // Emits textChanged, so updateOk disables OK until a new password is typed; the user name
    // stays for the retry.
    m_password->clear();
    m_password->setFocus();
}

} // namespace Quorvane::WebServicesUI
