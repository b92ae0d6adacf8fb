#pragma once
// The personal message of the invitations that go to newly added group members, edited below the
// member table: loaded from the cached user preference, written back into the cache on focus-out
// and when the dialog saves (trimmed; the cache is marked modified only when it differs), reset
// to the application's default message on request. Sending the preference to the service is the
// dialog's business. Failures show as warnings; nothing leaves these calls. GUI thread only.

#include "service_plugin/ServicePluginExport.h"

#include <QWidget>

#include <memory>

class QPushButton;
class Ui_PersonalInvitationMessage;

namespace kvo {

class PlainTextEditWithSelectBehavior;

class YMR_SERVICE_EXPORT PersonalInvitationMessage : public QWidget
{
    Q_OBJECT
public:
    explicit PersonalInvitationMessage(QWidget* parent);
    ~PersonalInvitationMessage() override;

    // The cached message into the editor; the change this makes does not count as the user's.
    void LoadMessage();
    // The editor's text, trimmed, into the cached preference.
    void SaveMessage();
    // The default invitation message into the editor (a change of the user's).
    void ResetMessage();
    // Changed since the last load.
    bool IsModified() const { return m_modified; }
    void SetEnabled(bool enabled);

    QPushButton* GetDefaultButton() const;
    PlainTextEditWithSelectBehavior* GetEditor() const { return m_editor.get(); }

protected slots:
    void OnResetButtonClicked();
    void OnTextChanged();
    void OnFocusOut();

private:
    Ui_PersonalInvitationMessage* m_ui;
    std::shared_ptr<PlainTextEditWithSelectBehavior> m_editor;
    bool m_modified = false;
};

} // namespace kvo
