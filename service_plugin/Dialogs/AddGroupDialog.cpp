/*
 * Seeds a small form with the caller's name and description and copies the edited fields back when
 * OK is pressed. The getters read members, not the form, so typed text reaches the caller only
 * through accept(). Cancelling leaves the members as they last were.
 */
#include "service_plugin/Dialogs/AddGroupDialog.h"

#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"

#include "ui_AddGroupDialog.h"

namespace kvo {

AddGroupDialog::AddGroupDialog(QWidget* parent, const QString& name, const QString& description)
    : QDialog(parent), m_ui(std::make_shared<Ui_AddGroupDialog>()), m_name(name), m_description(description)
{
    m_ui->setupUi(this);
    m_ui->groupName->setText(name);
    m_ui->groupDescription->setPlainText(description);
    // The form's fixed height is too small where the system font is larger: let the layout's
    // minimum win.
    const int needed = minimumSizeHint().height();
    // resize() is bounded by the maximum size, so the maximum has to rise first: with a maximum of
    // 200 and a need of 230, resizing alone would stop at 200.
    if (needed > maximumHeight()) {
        setMaximumHeight(needed);
        resize(width(), needed);
    }
    Qt::WindowFlags flags = windowFlags();
    flags &= ~Qt::WindowContextHelpButtonHint;
    flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
}

AddGroupDialog::~AddGroupDialog() = default;

void AddGroupDialog::accept()
{
    m_name = m_ui->groupName->text().trimmed();
    m_description = m_ui->groupDescription->toPlainText().trimmed();
    if (m_name.isEmpty()) {
        HostMessage::Warning(logsrc::AddGroupDialog, this, tr("Add Group"),
                             tr("Please enter a valid group name."));
        return;
    }
    QDialog::accept();
}

} // namespace kvo
