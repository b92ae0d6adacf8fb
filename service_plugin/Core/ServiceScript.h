#pragma once
// The script object "service" that the plug-in puts into the host's script engine: the sign-in
// state and identity, sign-in and sign-out without dialogs, and the model flows (ModelFlowScript
// says what each takes and gives). A failed sign-in or listing, and arguments that name nothing
// usable, throw a script error with the reason; a flow that fails reports its code and message in
// its result. GUI thread.

#include <QObject>
#include <QScriptable>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace kvo {

class AccessManager;
class LoginManager;
class ModelFlowScript;
class ModelManager;
class ServiceTestSuite;

class ServiceScript : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn)
    Q_PROPERTY(bool expired READ expired)
    Q_PROPERTY(bool reachable READ reachable)
    Q_PROPERTY(QString host READ host)
    Q_PROPERTY(QVariantMap user READ user)

public:
    // login, access and models must outlive this object.
    ServiceScript(LoginManager& login, AccessManager& access, ModelManager& models, QObject* parent);
    ~ServiceScript() override;

    bool signedIn() const;
    bool expired() const;
    bool reachable() const;
    QString host() const;
    // userId, loginName, email, firstName and lastName of the signed-in user; empty texts when
    // nobody is signed in.
    QVariantMap user() const;

    // With no login, the credentials that the sign-on layer takes when no user is there.
    Q_INVOKABLE void signIn(const QString& login = QString(), const QString& password = QString());
    Q_INVOKABLE void signOut();
    // The accounts the signed-in user reaches, each with accountId, accountName and host; a script
    // error with the reason when the service cannot list them (no user signed in, say).
    Q_INVOKABLE QVariantList accounts();

    Q_INVOKABLE QVariantMap publishModel(const QString& path, const QVariantMap& options = QVariantMap());
    Q_INVOKABLE QVariantList groupModels(const QVariantMap& where);
    Q_INVOKABLE QVariantList modelProposals(const QVariant& model);
    Q_INVOKABLE QVariantMap downloadModel(const QVariantMap& model, const QString& folder,
                                          const QString& name = QString());
    Q_INVOKABLE QVariantMap synchronizeModel(const QString& path, const QVariantMap& options = QVariantMap());
    Q_INVOKABLE QVariantMap deleteModel(const QVariantMap& model, bool notify = true);
    // The dialogs screenshotDialog knows.
    Q_INVOKABLE QStringList dialogNames() const;
    // Opens the named dialog without running it modally, writes what it shows to the PNG file and
    // closes it. options: accountId (an account of the signed-in user; default the account of the
    // preference's effective group, else the first listed) and groupId. A script error names an
    // unknown dialog, account or a file that cannot be written.
    Q_INVOKABLE void screenshotDialog(const QString& name, const QString& file,
                                      const QVariantMap& options = QVariantMap());

    // The built-in service test suite (testing mode only; a script error otherwise). what: "all",
    // "smoke", "smokeWithScenarios", one kind number or an array of them (one batch). options:
    // accountId (one of the user's accounts) and groupId (a group of it, or of the current account)
    // to run against instead of the user's preference.
    // Gives the summary text, the result files (csvFile, logFile) and the counts (total, passed,
    // failed, unimplemented, disabled).
    Q_INVOKABLE QVariantMap runServiceTests(const QVariant& what, const QVariantMap& options = QVariantMap());
    // suite: null outside testing mode; must outlive this object.
    void SetTestSuite(ServiceTestSuite* suite) { m_testSuite = suite; }

private:
    // Runs call; a failure becomes a script error and gives an empty value.
    template <typename T, typename Call> T guarded(Call call);

    LoginManager& m_login;
    AccessManager& m_access;
    std::unique_ptr<ModelFlowScript> m_flows;
    ServiceTestSuite* m_testSuite = nullptr;
};

} // namespace kvo
