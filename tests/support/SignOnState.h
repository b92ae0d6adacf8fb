#pragma once
// Gives the sign-on layer a fresh state folder (login state and key) for the life of the object,
// so tests never touch the user's own sign-in, and puts the default back afterwards.

#include "WebServicesKit/KeyStore.h"

#include <QString>
#include <QTemporaryDir>

namespace ymrtest {

class SignOnState
{
public:
    SignOnState()
    {
        Quorvane::WebServices::KeyStore::SetStateFolder(m_dir.filePath(QStringLiteral("signon")));
    }
    ~SignOnState() { Quorvane::WebServices::KeyStore::SetStateFolder(QString()); }
    SignOnState(const SignOnState&) = delete;
    SignOnState& operator=(const SignOnState&) = delete;

    QString Folder() const { return m_dir.filePath(QStringLiteral("signon")); }
    QString LoginStateFile() const { return Folder() + QStringLiteral("/LoginState.xml"); }
    QString KeyFile() const { return Folder() + QStringLiteral("/signon-key.pem"); }

private:
    QTemporaryDir m_dir;
};

} // namespace ymrtest
