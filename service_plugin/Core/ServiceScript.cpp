/*
 * Gives the host's scripts access to the sign-in state, the account list, the model flows, dialog
 * screenshots and the service tests. Sign-in questions go straight to the login manager, while
 * publishing, downloading and the other model calls are handed to the ModelFlowScript built in the
 * constructor. Most calls that may fail run inside guarded, which turns an exception into a script
 * error and an empty result. Screenshots and test runs first work out an account and group from
 * their options. The test suite must be set beforehand, or runServiceTests answers with a script
 * error.
 */
#include "service_plugin/Core/ServiceScript.h"

#include "service_plugin/Core/DialogScreenshot.h"
#include "service_plugin/Core/ModelFlowScript.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/UnitTesting/ServiceTestSuite.h"
#include "service_plugin/Widgets/DialogHooks.h"

#include <QScriptContext>

#include <stdexcept>

namespace kvo {

ServiceScript::ServiceScript(LoginManager& login, AccessManager& access, ModelManager& models,
                             QObject* parent)
    : QObject(parent), m_login(login), m_access(access),
      m_flows(std::make_unique<ModelFlowScript>(access, models))
{
}

// Defined here because the header only forward-declares ModelFlowScript, and the unique_ptr needs
// the complete type to delete it.
ServiceScript::~ServiceScript() = default;

// Runs call at once and passes its result on, so lambdas given to it may capture the caller's
// arguments by reference. T needs a default constructor, since a caught failure gives T().
template <typename T, typename Call> T ServiceScript::guarded(Call call)
{
    try {
        return call();
    } catch (const ServiceException& e) {
        // There is no script context when C++ calls the method directly; the failure then shows
        // only as the empty result.
        if (QScriptContext* ctx = context()) {
            ctx->throwError(QString::fromStdWString(e.message()));
        }
    } catch (const std::exception& e) {
        if (QScriptContext* ctx = context()) {
            ctx->throwError(QString::fromLocal8Bit(e.what()));
        }
    }
    // Reached only after a caught exception. throwError merely marks the error in the script
    // engine and C++ runs on, so a value must still be returned.
    return T();
}

bool ServiceScript::signedIn() const
{
    return m_login.IsLoginValid();
}

bool ServiceScript::expired() const
{
    return m_login.IsLoginExpired();
}

bool ServiceScript::reachable() const
{
    return m_login.IsServiceReachable();
}

QString ServiceScript::host() const
{
    return m_login.GetServiceHost();
}

QVariantMap ServiceScript::user() const
{
    // One copy of the identity serves all five entries, so they describe the same user.
    const HelixidInfo info = m_login.GetHelixidInfo();
    return {{QStringLiteral("userId"), info.GetUserId()},
            {QStringLiteral("loginName"), info.GetLoginUserName()},
            {QStringLiteral("email"), info.GetUserEmail()},
            {QStringLiteral("firstName"), info.GetFirstName()},
            {QStringLiteral("lastName"), info.GetLastName()}};
}

void ServiceScript::signIn(const QString& login, const QString& password)
{
    try {
        m_login.SignIn(login, password);
    } catch (const ServiceException& e) {
        if (QScriptContext* ctx = context()) {
            ctx->throwError(QString::fromStdWString(e.message()));
        }
    }
}

void ServiceScript::signOut()
{
    m_login.OnLogout();
}

QVariantList ServiceScript::accounts()
{
    // A listing that throws discards whatever was gathered: the script gets the error and an empty
    // list, not a partial one.
    return guarded<QVariantList>([this] {
        QVariantList result;
        for (const AccessInfo& access : m_access.GetAccessInfoList(false)) {
            result.append(QVariantMap{{QStringLiteral("accountId"), access.GetAccountId()},
                                      {QStringLiteral("accountName"), access.GetAccountName()},
                                      {QStringLiteral("host"), access.GetServiceHost()}});
        }
        return result;
    });
}

QVariantMap ServiceScript::publishModel(const QString& path, const QVariantMap& options)
{
    return guarded<QVariantMap>([&] { return m_flows->publishModel(path, options); });
}

QVariantList ServiceScript::groupModels(const QVariantMap& where)
{
    return guarded<QVariantList>([&] { return m_flows->groupModels(where); });
}

QVariantList ServiceScript::modelProposals(const QVariant& model)
{
    return guarded<QVariantList>([&] { return m_flows->modelProposals(model); });
}

QVariantMap ServiceScript::downloadModel(const QVariantMap& model, const QString& folder, const QString& name)
{
    return guarded<QVariantMap>([&] { return m_flows->downloadModel(model, folder, name); });
}

QVariantMap ServiceScript::synchronizeModel(const QString& path, const QVariantMap& options)
{
    return guarded<QVariantMap>([&] { return m_flows->synchronizeModel(path, options); });
}

QVariantMap ServiceScript::deleteModel(const QVariantMap& model, bool notify)
{
    return guarded<QVariantMap>([&] { return m_flows->deleteModel(model, notify); });
}

QStringList ServiceScript::dialogNames() const
{
    return DialogScreenshot::Names();
}

void ServiceScript::screenshotDialog(const QString& name, const QString& file, const QVariantMap& options)
{
    // The bool has no meaning to the script; it just gives guarded a value type for a method that
    // returns nothing.
    guarded<bool>([&] {
        AccessInfo group =
            DialogHooks::GetUserPreferenceManager().GetUserPreference(false).GetEffectiveGroup();
        const QString accountId = options.value(QStringLiteral("accountId")).toString();
        // The accounts are listed only when needed. With no accountId and a preference that has an
        // account, the preference's group is kept as it is; a given accountId, or a preference
        // without an account, leads to the search below.
        if (!accountId.isEmpty() || group.GetAccountId().isEmpty()) {
            const QList<AccessInfo> accounts = m_access.GetAccessInfoList(false);
            // Starts from an empty access so that a failed search cannot leave the preference's
            // group in place. With an empty accountId the loop takes the first listed account.
            group = AccessInfo();
            for (const AccessInfo& account : accounts) {
                if (accountId.isEmpty() || account.GetAccountId() == accountId) {
                    group = account;
                    break;
                }
            }
            if (!accountId.isEmpty() && group.GetAccountId() != accountId) {
                throw std::runtime_error(
                    QStringLiteral("The signed-in user has no account \"%1\".").arg(accountId).toStdString());
            }
        }
        // Applied last, so the group id goes onto whichever account was chosen above. Text that is
        // no number becomes 0 through toInt.
        if (options.contains(QStringLiteral("groupId"))) {
            group.SetGroupId(options.value(QStringLiteral("groupId")).toInt());
        }
        QString error;
        if (!DialogScreenshot::Write(name, group, file, error)) {
            throw std::runtime_error(error.toStdString());
        }
        return true;
    });
}

QVariantMap ServiceScript::runServiceTests(const QVariant& what, const QVariantMap& options)
{
    QScriptContext* ctx = context();
    // Raises the script error and supplies the empty map to return with it. Callers must return
    // its result, because throwError does not leave the C++ function.
    auto fail = [ctx](const QString& text) {
        if (ctx) {
            ctx->throwError(text);
        }
        return QVariantMap();
    };
    if (!m_testSuite) {
        return fail(QStringLiteral("The service tests run only in testing mode (\"ShowTestingMenu\")."));
    }
    // Stays empty when options name neither account nor group, which leaves the suite with the
    // user's own preference.
    AccessInfo preferred;
    const QString accountId = options.value(QStringLiteral("accountId")).toString();
    if (!accountId.isEmpty()) {
        for (const AccessInfo& account : m_access.GetAccessInfoList(false)) {
            if (account.GetAccountId() == accountId) {
                preferred = account;
            }
        }
        if (preferred.GetAccountId().isEmpty()) {
            return fail(QStringLiteral("The signed-in user has no account \"%1\".").arg(accountId));
        }
    } else if (options.contains(QStringLiteral("groupId"))) {
        // A groupId alone is taken as a group of the current account, so that account's access is
        // the base to put it on.
        preferred = m_access.GetAccessInfo();
    }
    if (options.contains(QStringLiteral("groupId"))) {
        preferred.SetGroupId(options.value(QStringLiteral("groupId")).toInt());
    }
    m_testSuite->SetPreferredAccess(preferred);
    const QString name = what.toString();
    // Arrays are told apart by type first, since a list gives no usable text for the comparisons
    // below. [3, 5] becomes one RunKinds batch of two kinds.
    if (what.type() == QVariant::List) {
        QList<int> kinds;
        for (const QVariant& kind : what.toList()) {
            kinds.append(kind.toInt());
        }
        m_testSuite->RunKinds(kinds);
    } else if (name == QLatin1String("all")) {
        m_testSuite->RunTests(false, true);
    } else if (name == QLatin1String("smoke")) {
        m_testSuite->RunTests(true, false);
    } else if (name == QLatin1String("smokeWithScenarios")) {
        m_testSuite->RunTests(true, true);
    } else {
        // A script number arrives here as text: 12 becomes "12" and runs kind 12, while "abc"
        // fails the conversion and is reported as unknown.
        bool isNumber = false;
        const int kind = name.toInt(&isNumber);
        if (!isNumber) {
            return fail(QStringLiteral("Unknown service tests: %1").arg(name));
        }
        m_testSuite->RunTest(kind);
    }
    m_testSuite->SetPreferredAccess(AccessInfo());
    return {{QStringLiteral("summary"), m_testSuite->GetSummaryText()},
            {QStringLiteral("csvFile"), m_testSuite->GetLog().GetCsvFileName()},
            {QStringLiteral("logFile"), m_testSuite->GetLog().GetLogFileName()},
            {QStringLiteral("total"), m_testSuite->GetTotalCount(-1)},
            {QStringLiteral("passed"), m_testSuite->GetPassedCount(-1)},
            {QStringLiteral("failed"), m_testSuite->GetFailedCount(-1)},
            {QStringLiteral("unimplemented"), m_testSuite->GetUnimplementedCount(-1)},
            {QStringLiteral("disabled"), m_testSuite->GetDisabledCount(-1)}};
}

} // namespace kvo
