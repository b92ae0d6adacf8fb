#pragma once
// The scenario plug-in's client of the service for scenarios: lists a group's scenarios, tells
// whether a name is online, removes one, and builds and uploads a package. Each network call is
// one operation of the service plug-in, made, run and destroyed on a worker thread while the GUI
// thread waits in the host's modal wait; results come back as a bool, failures as a message box
// over parent (ScenarioMessage: log lines without a user).
//
// A call succeeds only on an HTTP 2xx answer: a connection the service closed is a failure. A
// failure thrown inside a worker is caught there and reported like a refused call (its code and
// text). Every scenario the service lists is listed, whatever its name. An upload's name follows
// the scenario name rule (ScenarioName) and a removal's name stays one segment of the request
// path (ScenarioName::onlineProblem): others are refused, with a box, before anything is sent.
//
// GUI thread only; no state outlives a call.

#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/ScenarioPluginExport.h"

#include "service_plugin/Common/AccessInfo.h"

#include <QList>
#include <QNetworkReply>
#include <QString>

class QWidget;

namespace kvo {

struct YMR_SCENARIO_EXPORT ScenarioData
{
    QString accountId;
    int groupId = 0;
    QString name;
    QString description;
    QString modificationAuthor;
    QString modificationDate;
    int size = 0;
    bool isPublic = false;
};

class YMR_SCENARIO_EXPORT ScenarioService
{
public:
    // What one network call gives back to the GUI thread.
    struct CallResult
    {
        // Execute succeeded: the service answered 2xx.
        bool ok = false;
        QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
        int httpStatus = 0;
        // The service's error code (0: none given) and the call's error text.
        unsigned int errorCode = 0;
        QString errorText;
    };

    ScenarioService& operator=(const ScenarioService&) { return *this; }

    // Appends the group's scenarios (those whose name equals filter exactly when filter is not
    // empty) to list. False after a failed call and for a reply that is no scenario list (box
    // "Getting Scenario List Failed" either way).
    static bool getScenarios(QList<ScenarioData>& list, const QString& filter, const AccessInfo& access,
                             QWidget* parent);
    // The result of the listing; exists tells whether the exact name is online.
    static bool scenarioExists(const QString& name, const AccessInfo& access, bool& exists, QWidget* parent);
    static bool removeScenario(const QString& name, const AccessInfo& access, QWidget* parent);
    // Asks before replacing an online scenario of that name; builds the package in a folder of
    // its own under the host's temporary folder, uploads it and removes that folder again.
    // True only when the package was built and the service took it.
    static bool uploadScenario(const Scenario* scenario, const QString& name, const AccessInfo& access,
                               bool isPublic, QWidget* parent);

    static bool checkServiceInfo(const AccessInfo& access, QWidget* parent);
    // "Network error: n" without a service code, else "Service error: code - text".
    static QString failureText(const CallResult& result);
};

} // namespace kvo
