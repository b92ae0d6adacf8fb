#pragma once
// The model dialog frame (ModelDialogServer.h) with a model manager that finds its access through
// the signed-in session and git given what the plug-in gives it for a signed-in user: the frame
// of the tests whose flows push to and fetch from the service's git remotes.

#include "ModelDialogServer.h"

#include "service_plugin/Managers/Model/ModelManager.h"

#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitProcess.h"

#include <QString>

#include <memory>

namespace ymrtest {

class ModelGitServer : public ModelDialogServer
{
protected:
    void SetUp() override
    {
        ModelDialogServer::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_models.SetAccessLookup([this](const QString& url, kvo::AccessInfo& access) {
            return m_accessManager->GetAccessInfo(url, access);
        });
    }
    void TearDown() override
    {
        kvo::GitEnvironment::Clear();
        ModelDialogServer::TearDown();
    }

    // Signs in with the fixture's password and sets git's credentials to the session's.
    void SignInWithGit(const QString& login)
    {
        m_session.reset();
        const NimbraLocal::Session session = Server().SignIn(login, login + QLatin1Char('!'));
        ASSERT_TRUE(session.IsValid()) << login.toStdString();
        m_session = std::make_unique<TestSession>(session, login);
        kvo::GitEnvironment::Set("GIT_ASKPASS", kvo::GitProcess::DefaultAskPass());
        kvo::GitEnvironment::Set("GIT_SSL_CAINFO", NimbraLocal::CertificatePath());
        kvo::GitEnvironment::Set("WRGAPUN", login + "." + QString::fromUtf8(session.token));
        kvo::GitEnvironment::Set("WRGAPPW", QString::fromUtf8(session.secret));
    }

    kvo::ModelManager m_models;
};

} // namespace ymrtest
