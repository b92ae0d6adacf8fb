/*
 * Connects an editor and a reset button to the personal invitation message in the user preference
 * manager. LoadMessage fills the editor, edits set a modified flag through textChanged, and losing
 * the focus with that flag set calls SaveMessage. Resetting changes the editor alone, so the
 * default text reaches the preference with a later save. Since setting text from code also fires
 * textChanged, the order in which text, flag and connections are set matters.
 */
#include "service_plugin/Widgets/PersonalInvitationMessage.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/PlainTextEditWithSelectBehavior.h"

#include "ui_PersonalInvitationMessage.h"

namespace kvo {

PersonalInvitationMessage::PersonalInvitationMessage(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_PersonalInvitationMessage)
{
    m_ui->setupUi(this);
    // Owned by both the shared pointer and Qt: the pointer's deleter leaves it to the Qt parent.
    m_editor = std::shared_ptr<PlainTextEditWithSelectBehavior>(new PlainTextEditWithSelectBehavior(this),
                                                                [](PlainTextEditWithSelectBehavior*) {});
    m_modified = false;
    // Tab moves on to the next widget instead of inserting a tab character into the message.
    m_editor->setTabChangesFocus(true);
    const QString none = tr("<none>");
    m_editor->setPlainText(none);
    // While the text is still this placeholder, gaining the focus selects it whole; once it
    // differs, the cursor is left alone.
    m_editor->SetSelectAllText(none);
    m_editor->selectAll();
    m_editor->setMaximumHeight(70);
    m_ui->horizontalLayout_2->addWidget(m_editor.get());
    connect(m_ui->pushButton, &QPushButton::clicked, this, &PersonalInvitationMessage::OnResetButtonClicked);
    connect(m_editor.get(), &QPlainTextEdit::textChanged, this, &PersonalInvitationMessage::OnTextChanged);
    connect(m_editor.get(), &PlainTextEditWithSelectBehavior::OnFocusOut, this,
            &PersonalInvitationMessage::OnFocusOut);
}

PersonalInvitationMessage::~PersonalInvitationMessage()
{
    // Frees just the struct of pointers; the widgets made by setupUi are children of this one and
    // are deleted by Qt.
    delete m_ui;
}

QPushButton* PersonalInvitationMessage::GetDefaultButton() const
{
    return m_ui->pushButton;
}

void PersonalInvitationMessage::SetEnabled(bool enabled)
{
    m_ui->pushButton->setEnabled(enabled);
    m_editor->setEnabled(enabled);
}

void PersonalInvitationMessage::OnResetButtonClicked()
{
    ResetMessage();
}

void PersonalInvitationMessage::OnTextChanged()
{
    m_modified = true;
}

void PersonalInvitationMessage::OnFocusOut()
{
    // Passing through the editor without an edit leaves the preference alone.
    if (m_modified) {
        SaveMessage();
    }
}

void PersonalInvitationMessage::LoadMessage()
{
    try {
        // The preference is fetched before the editor is touched, so a failing fetch leaves the
        // old text in place.
        m_editor->setPlainText(DialogHooks::GetUserPreferenceManager()
                                   .GetUserPreference(false)
                                   .GetPersonalizedInvitationMessage());
    } catch (...) {
        const auto failure = ServiceException::Capture(logsrc::PersonalInvitationMessage, __LINE__);
        HostMessage::Warning(logsrc::PersonalInvitationMessage, this,
                             tr("Load Personalized Invitation Message Failed"),
                             tr("Details:\n") + QString::fromStdWString(failure->message()));
    }
    // setPlainText has just set the flag through OnTextChanged, so it is cleared last, on the
    // failure path as well.
    m_modified = false;
}

void PersonalInvitationMessage::SaveMessage()
{
    try {
        UserPreferenceManager& manager = DialogHooks::GetUserPreferenceManager();
        // Works on a local copy of the whole preference and changes one field, so the other
        // settings are written back as they were read.
        UserPreferenceInfo preference = manager.GetUserPreference(false);
        // The editor keeps its untrimmed text. The modified flag stays set as well, so later
        // focus-outs save again until the next load.
        preference.SetPersonalizedInvitationMessage(m_editor->toPlainText().trimmed());
        manager.SetUserPreference(preference);
    } catch (...) {
        const auto failure = ServiceException::Capture(logsrc::PersonalInvitationMessage, __LINE__);
        HostMessage::Warning(logsrc::PersonalInvitationMessage, this,
                             tr("Save Personalized Invitation Message Failed"),
                             tr("Details:\n") + QString::fromStdWString(failure->message()));
    }
}

void PersonalInvitationMessage::ResetMessage()
{
    try {
        // Fires textChanged, which marks the message as modified; that is how the default gets
        // saved later.
        m_editor->setPlainText(DialogHooks::GetUserPreferenceManager().GetDefaultInvitationMessage());
    } catch (...) {
        const auto failure = ServiceException::Capture(logsrc::PersonalInvitationMessage, __LINE__);
        HostMessage::Warning(logsrc::PersonalInvitationMessage, this,
                             tr("Reset Personalized Invitation Message Failed"),
                             tr("Details:\n") + QString::fromStdWString(failure->message()));
    }
}

} // namespace kvo
