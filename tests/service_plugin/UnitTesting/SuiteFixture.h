/*
 * Runs a real ServiceTestSuite against scripted test sets, so a test can choose how its cases end
 * and then look at the results, the log and the CSV file. A test calls Install before it runs the
 * suite; when the suite asks UnitTestFactory for that kind, the stored function builds a FakeSet,
 * configures it, keeps it for Made and hands it over. Replacements are registered through a static
 * call and would outlast the test, so TearDown takes them out again.
 */
#pragma once
// A service test suite without a service plug-in around it: the managers it needs, a host
// application whose settings allow the account "acc-1" (and name the test accounts), the result
// files in a temporary folder, and test sets of the test's own making (FakeSet) put in place of
// the suite's kinds.

#include "support/SignedIn.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/UnitTesting/ServiceTestSuite.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include "service_plugin/UnitTesting/UnitTestFactory.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

#include "YMR_Framework/KvoApplication.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace ymrtest {

// What a fake case does.
enum class Outcome
{
    Pass,
    Fail,
    Throw
};

// A test set whose cases do what the test says, listed in the given order.
class FakeSet : public kvo::ServiceUnitTest
{
public:
    FakeSet(const QString& setId, const QString& name, QList<QPair<QString, Outcome>> cases)
        : m_cases(std::move(cases))
    {
        SetSetId(setId);
        SetName(name);
    }

    // Run reads both lists when it is called, so a configure function can still fill them after
    // construction.
    QStringList disabled;
    QStringList unimplemented;
    bool setupResult = true;
    bool setupThrows = false;
    // Ids in the order RunCase was called with them, including those of throwing and unlisted
    // cases.
    QStringList ran;
    std::function<void()> onSetup;

    bool Setup() override
    {
        // The hook comes first, so it runs even when this setup is about to throw or return false.
        // If setupThrows is set, setupResult is not looked at.
        if (onSetup) {
            onSetup();
        }
        if (setupThrows) {
            throw std::runtime_error("no fixtures today");
        }
        return setupResult;
    }
    bool RunCase(const QString& caseId) override
    {
        // Noted before the outcome is looked up, because a throwing case leaves the method at once
        // and would be lost otherwise.
        ran << caseId;
        // The first entry with the id decides; a second one with the same id has no effect. An id
        // that is not listed returns false, just as Fail does.
        for (const auto& c : m_cases) {
            if (c.first == caseId) {
                if (c.second == Outcome::Throw) {
                    throw std::runtime_error("case blew up");
                }
                return c.second == Outcome::Pass;
            }
        }
        return false;
    }
    void Run(kvo::UtRunSet& runSet) override
    {
        // The run set is filled completely before RunListed gets it: runnable cases first, then
        // disabled, then unimplemented ones.
        for (const auto& c : m_cases) {
            runSet.AddCase(c.first);
        }
        for (const QString& id : disabled) {
            runSet.AddDisabledCase(id);
        }
        for (const QString& id : unimplemented) {
            runSet.AddUnimplementedCase(id);
        }
        RunListed(runSet);
    }

private:
    QList<QPair<QString, Outcome>> m_cases;
};

class SuiteFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs.
        // m_suite is null then, and resetting it does nothing.
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<QSettings>(m_dir.filePath("host.ini"), QSettings::IniFormat);
        m_settings->setValue("ServiceTests/AccountAllowList", "acc-1");
        m_app = std::make_unique<kvo::KvoApplication>();
        m_app->SetVersion("2013.2.1.3045");
        // The application gets a bare pointer; ownership stays with m_settings.
        m_app->SetSettings(m_settings.get());
        m_app->SetInteractive(false);
        m_login = std::make_unique<kvo::LoginManager>(nullptr);
        m_notifications = std::make_unique<kvo::FernwaveManager>(nullptr);
        m_suite = std::make_unique<kvo::ServiceTestSuite>(*m_login, m_models, *m_notifications, m_preferences,
                                                          m_dir.filePath("logs"));
        m_suite->GetLog().SetConsoleEnabled(false);
        m_suite->SetPreferredAccess(Access());
    }
    void TearDown() override
    {
        // Install's functions capture this fixture, so one left in the factory would use a
        // destroyed object in a later test. The loop clears kinds 0 to 20; installing a kind
        // beyond that needs a wider range here.
        for (int kind = 0; kind <= 20; ++kind) {
            kvo::UnitTestFactory::Replace(kind, nullptr);
        }
        m_suite.reset();
    }

    // The default account is the one SetUp puts on the allow list; any other argument gives an
    // access for an account the list does not name.
    static kvo::AccessInfo Access(const QString& account = QStringLiteral("acc-1"))
    {
        kvo::AccessInfo access(QStringLiteral("Test Town"), QStringLiteral("nimbra.test"), account);
        access.SetGroupId(7);
        return access;
    }

    // Puts a fake set in place of a kind, made (and configured) when the suite asks for it; Made()
    // gives the last one made.
    void Install(int kind, const QString& setId, const QString& name, QList<QPair<QString, Outcome>> cases,
                 std::function<void(FakeSet&)> configure = {})
    {
        // Cases and configure function are copied into the stored function, which runs after
        // Install has returned and can build a fresh set from the same data each time it is
        // called.
        kvo::UnitTestFactory::Replace(kind, [this, kind, setId, name, cases, configure] {
            auto made = std::make_shared<FakeSet>(setId, name, cases);
            if (configure) {
                configure(*made);
            }
            // Shared ownership keeps the set readable after the suite has let go of it. If a kind
            // is made twice, the later set takes the place of the earlier one.
            m_made[kind] = made;
            return made;
        });
    }
    std::shared_ptr<FakeSet> Made(int kind) const
    {
        // Null until the suite has asked for the kind, since Install alone makes no set.
        const auto it = m_made.find(kind);
        return it == m_made.end() ? nullptr : it->second;
    }

    QString LogText() const { return read(m_suite->GetLog().GetLogFileName()); }
    QString CsvText() const { return read(m_suite->GetLog().GetCsvFileName()); }

    static QString read(const QString& path)
    {
        QFile file(path);
        // Text mode turns CRLF into LF, so tests can expect plain newlines on every platform. A
        // file that cannot be opened gives a null string, which compares equal to an empty one.
        return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll())
                                                                : QString();
    }

    // The order of these fields matters, as they are destroyed from the last to the first: the
    // managers go after the suite that was given them, the settings after the application that
    // points to them, and the folder after the settings whose file lies in it.
    QTemporaryDir m_dir;
    SignedIn m_session;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<kvo::KvoApplication> m_app;
    std::unique_ptr<kvo::LoginManager> m_login;
    kvo::ModelManager m_models;
    std::unique_ptr<kvo::FernwaveManager> m_notifications;
    kvo::UserPreferenceManager m_preferences;
    std::unique_ptr<kvo::ServiceTestSuite> m_suite;
    std::map<int, std::shared_ptr<FakeSet>> m_made;
};

} // namespace ymrtest
