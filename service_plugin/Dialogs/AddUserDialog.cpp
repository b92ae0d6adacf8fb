/*
 * Splits one line of text into addresses and lets the dialog close only when each of them passes
 * the check in SecurityManager. The list is rebuilt on every OK, so a corrected entry replaces the
 * earlier attempt.
 */
#include "service_plugin/Dialogs/AddUserDialog.h"

#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"

#include "ui_AddUserDialog.h"

#include <QRegularExpression>

namespace kvo {

AddUserDialog::AddUserDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_shared<Ui_AddUserDialog>())
{
    m_ui->setupUi(this);
    // The wrapped hint needs more height than the form gives it where the system font is larger.
    resize(width(), qMax(height(), heightForWidth(width())));
    Qt::WindowFlags flags = windowFlags();
    flags &= ~Qt::WindowContextHelpButtonHint;
    flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
}

AddUserDialog::~AddUserDialog() = default;

void AddUserDialog::accept()
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    m_emails = m_ui->usersInput->text().trimmed().split(separators, Qt::SkipEmptyParts);
    // Stays true when the input has no parts, so callers can receive an empty list.
    bool allValid = true;
    for (const QString& email : m_emails) {
        if (!SecurityManager::IsValidEmail(email.trimmed())) {
            allValid = false;
            HostMessage::Warning(logsrc::AddUserDialog, this, tr("Add Users"),
                                 tr("User email \"%1\" is invalid.").arg(email));
        }
    }
    if (allValid) {
        QDialog::accept();
    }
}

} // namespace kvo
