/*
 * Turns scenario requests from the GUI into service operations and turns their failures into
 * message boxes. Listing, removing and uploading check the access data first, then hand a small
 * call function to runInWorkerAndWait; it runs its operation through runCall, and the CallResult
 * is judged back on the calling thread. An upload chains several steps: the listing through
 * scenarioExists, the question about replacing, the package build, the add call and the deletion
 * of the work folder. The worker lambdas capture the caller's locals by reference, so the waiting
 * call must not return before the worker is done with them.
 */
#include "scenario_plugin/Core/ScenarioService.h"

#include "scenario_plugin/Core/GuardedStep.h"
#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/ScenarioMessage.h"
#include "scenario_plugin/Core/ScenarioName.h"
#include "scenario_plugin/Core/ScenarioWorkFolder.h"
#include "scenario_plugin/Core/WorkerWait.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/Scenario/OpAddGroupScenario.h"
#include "service_plugin/Operations/Http/Scenario/OpDeleteGroupScenario.h"
#include "service_plugin/Operations/Http/Scenario/OpListGroupScenario.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_ViewerCore/ScenarioMetadata.h"

#include <QCoreApplication>

namespace kvo {

namespace {

const LogSource& serviceLog = scenariolog::ScenarioService;
using CallResult = kvo::ScenarioService::CallResult;

// The host's wait options of every scenario call.
constexpr int kWaitFlags = 16;
// Compared with the result's errorCode in uploadScenario, where it selects a text of its own
// instead of failureText, which would show the code in decimal, as 2054.
constexpr unsigned int kAccountFull = 0x806;

// ScenarioService has no Qt base class that would give it a tr of its own. The context string is
// part of the key of each translation, so changing it detaches the texts here from their
// translated versions.
QString tr(const char* text)
{
    return QCoreApplication::translate("kvo::ScenarioService", text);
}

// Runs op on the calling (worker) thread; a failure thrown on the way becomes the result's code
// and text, as a refused call would give them.
template <typename Op> CallResult runCall(Op& op, const AccessInfo& access, QString* replyText)
{
    CallResult result;
    try {
        // Initialize has to come before Execute, and the getters below describe the finished call,
        // so they are read after it.
        op.Initialize(access, true);
        result.ok = op.Execute();
        result.networkError = op.GetError();
        result.httpStatus = op.GetHttpStatus();
        result.errorCode = static_cast<unsigned int>(op.GetErrorCode());
        result.errorText = op.GetErrorMessage();
        // The reply is appended rather than assigned, so the caller passes an empty string. A
        // refused call leaves it untouched, and a null pointer means the caller has no use for the
        // reply.
        if (result.ok && replyText) {
            *replyText += op.GetReplyDataAsString(true);
        }
    } catch (...) {
        const std::shared_ptr<ServiceException> failure = ServiceException::Capture(serviceLog, __LINE__);
        // Starts over, because the throw may have come after some fields were filled: if Execute
        // returned true and reading the reply then threw, ok would still be true and the failure
        // would pass as a success.
        result = CallResult();
        result.networkError = QNetworkReply::UnknownNetworkError;
        result.errorCode = static_cast<unsigned int>(failure->GetErrorCode());
        result.errorText = QString::fromStdWString(failure->message());
    }
    // Without this, a refusal with error code 0 and NoError would reach the user as "Network
    // error: 0". With it, failureText gives "Network error: 499", the value of UnknownServerError.
    if (!result.ok && result.errorCode == 0 && result.networkError == QNetworkReply::NoError) {
        // A refused answer without a network error still is no success.
        result.networkError = QNetworkReply::UnknownServerError;
    }
    return result;
}

// The operation is a local of the function the worker runs, so it is created and destroyed on that
// thread; only the reply text and the CallResult outlive it.
CallResult listCall(QString& replyText, const QString& filter, const AccessInfo& access)
{
    OpListGroupScenario op(filter);
    return runCall(op, access, &replyText);
}

CallResult removeCall(const QString& name, const AccessInfo& access)
{
    OpDeleteGroupScenario op(name);
    return runCall(op, access, nullptr);
}

CallResult addCall(const QString& packagePath, const AccessInfo& access, bool isPublic)
{
    OpAddGroupScenario op(packagePath, isPublic);
    return runCall(op, access, nullptr);
}

// online: the name of a scenario on the service (listed there, perhaps made by another client),
// which only has to stay one segment of the request path; else one this client makes and writes
// as files, which keeps to the scenario name rule.
bool refuseName(const QString& name, const QString& title, QWidget* parent, bool online)
{
    const std::wstring problem = online ? ScenarioName::onlineProblem(name.toStdWString())
                                        : ScenarioName::problem(name.toStdWString());
    // An empty problem text means the name is acceptable. Otherwise the text becomes the reason in
    // the box, and the true returned below tells the caller to stop without a further message.
    if (problem.empty()) {
        return false;
    }
    ScenarioMessage::critical(
        serviceLog, parent, title,
        tr("The scenario name '%1' cannot be used: %2").arg(name, QString::fromStdWString(problem)));
    return true;
}

} // namespace

QString ScenarioService::failureText(const CallResult& result)
{
    // The service's own code decides the wording: once it is nonzero, the network error is not
    // shown, even if one is set as well.
    if (result.errorCode == 0) {
        return tr("Network error: %1").arg(static_cast<int>(result.networkError));
    }
    // The number is filled in first and the free text last, so a "%1" or "%2" inside the service's
    // text is not taken for a place marker by a later arg call.
    return tr("Service error: %1 - %2").arg(result.errorCode).arg(result.errorText);
}

// Tests the access data only, without a network call. The box is shown here, so callers return
// false without adding one for this case.
bool ScenarioService::checkServiceInfo(const AccessInfo& access, QWidget* parent)
{
    if (access.IsValid()) {
        return true;
    }
    ScenarioMessage::information(serviceLog, parent, tr("Invalid Service"),
                                 tr("The current service info is invalid. Please login to a valid service "
                                    "before publishing a scenario."));
    return false;
}

// Entries are appended only after the whole reply has been read, so a false return leaves list as
// it was. Earlier entries are not cleared on success either.
bool ScenarioService::getScenarios(QList<ScenarioData>& list, const QString& filter, const AccessInfo& access,
                                   QWidget* parent)
{
    if (!checkServiceInfo(access, parent)) {
        return false;
    }
    QString replyText;
    const CallResult result =
        runInWorkerAndWait<CallResult>([&] { return listCall(replyText, filter, access); }, kWaitFlags, true,
                                       tr("Obtaining Scenario List From %1").arg(access.GetAccountName()));
    if (!result.ok) {
        ScenarioMessage::critical(serviceLog, parent, tr("Getting Scenario List Failed"),
                                  failureText(result));
        return false;
    }
    ymrv::ScenarioMetadata metadata;
    if (!metadata.read(replyText.toUtf8().toStdString())) {
        // Said, not passed off as an empty list.
        KVO_LOG_ERROR(serviceLog, "The scenario list of the account '" +
                                      access.GetAccountName().toUtf8().toStdString() +
                                      "' could not be read: " + metadata.error());
        ScenarioMessage::critical(serviceLog, parent, tr("Getting Scenario List Failed"),
                                  tr("The service's answer is no scenario list."));
        return false;
    }
    for (int i = 0; i < metadata.numScenarios(); ++i) {
        ScenarioData data;
        data.accountId = QString::fromStdString(metadata.getScenarioAccountId(i));
        data.groupId = metadata.getScenarioGroupId(i);
        data.name = QString::fromStdString(metadata.getScenarioName(i));
        data.description = QString::fromStdString(metadata.getScenarioDescription(i));
        data.modificationAuthor = QString::fromStdString(metadata.getScenarioModificationAuthor(i));
        data.modificationDate = QString::fromStdString(metadata.getScenarioModificationDate(i));
        data.isPublic = metadata.getPublicStatus(i);
        data.size = metadata.getScenarioSize(i);
        // Every scenario the service holds, whoever made it: a name this client would not type is
        // still the user's to see and remove.
        list.append(data);
    }
    return true;
}

bool ScenarioService::scenarioExists(const QString& name, const AccessInfo& access, bool& exists,
                                     QWidget* parent)
{
    // Set before the first return, so a failed check never leaves a stale value. False here means
    // "not online" only when the method itself returns true.
    exists = false;
    if (!checkServiceInfo(access, parent)) {
        return false;
    }
    QList<ScenarioData> list;
    if (!getScenarios(list, name, access, parent)) {
        return false;
    }
    for (const ScenarioData& data : list) {
        // The comparison is exact and case-sensitive, whatever the filter let through: "Park" does
        // not match "park".
        exists = exists || data.name == name;
    }
    return true;
}

bool ScenarioService::removeScenario(const QString& name, const AccessInfo& access, QWidget* parent)
{
    // The || stops at the first refusal, so the user sees one box, and the name is not examined
    // when the access data is invalid.
    if (!checkServiceInfo(access, parent) || refuseName(name, tr("Remove Scenario Failed"), parent, true)) {
        return false;
    }
    const CallResult result =
        runInWorkerAndWait<CallResult>([&] { return removeCall(name, access); }, kWaitFlags, true,
                                       tr("Removing Scenario %1 From %2").arg(name, access.GetAccountName()));
    if (result.ok) {
        return true;
    }
    ScenarioMessage::critical(serviceLog, parent, tr("Remove Scenario Failed"), failureText(result));
    return false;
}

bool ScenarioService::uploadScenario(const Scenario* scenario, const QString& name, const AccessInfo& access,
                                     bool isPublic, QWidget* parent)
{
    // Passes false for online, so the stricter rule for names written as files applies here,
    // unlike in removeScenario.
    if (!checkServiceInfo(access, parent) || refuseName(name, tr("Publish Scenario Failed"), parent, false)) {
        return false;
    }
    if (!scenario) {
        ScenarioMessage::critical(serviceLog, parent, tr("Publish Scenario Failed"),
                                  tr("There is no scenario named '%1' to publish.").arg(name));
        return false;
    }
    bool exists = false;
    // Without a listing it is unknown whether the name is taken, so the upload stops rather than
    // go on without the question below.
    if (!scenarioExists(name, access, exists, parent)) {
        ScenarioMessage::critical(serviceLog, parent, tr("Publish Scenario Failed"),
                                  tr("The scenario list could not be obtained from the account '%1'. Please "
                                     "check the log file for detailed information.")
                                      .arg(access.GetAccountName()));
        return false;
    }
    // The question is asked only when the name is online. A user who declines gets false with no
    // further box, so the caller cannot tell this from a failure by the return value.
    if (exists && !ScenarioMessage::question(serviceLog, parent, tr("Scenario Exists"),
                                             tr("A scenario with the name '%1' already exists on the account "
                                                "'%2'.\n\nDo you want to replace it?")
                                                 .arg(name, access.GetAccountName()))) {
        return false;
    }

    // A folder of this upload's own: whatever else lies in the temporary folder stays.
    const std::wstring workFolder = ScenarioWorkFolder::create();
    // The last early return of the method: once the folder exists, the code below runs through to
    // its deletion, whatever the build or the upload gave.
    if (workFolder.empty()) {
        ScenarioMessage::critical(serviceLog, parent, tr("Publish Scenario Failed"),
                                  tr("The scenario package could not be created. Please check the log file "
                                     "for detailed information."));
        return false;
    }

    Scenario::PublishRequest request;
    request.name = name.toStdWString();
    request.accountId = access.GetAccountId().toStdWString();
    request.groupId = access.GetGroupId();
    request.isPublic = isPublic;
    request.workFolder = workFolder;
    std::wstring packagePath;
    // Why the package could not be built, as the run logged it on the worker: the user reads it
    // in the failure's box.
    std::wstring why;
    // The worker fills packagePath and the step fills why, both locals of this method. The path is
    // used below only when the status is Succeeded.
    const Scenario::StatusResult status = runGuardedStep<Scenario::StatusResult>(
        [&] { return scenario->publish(packagePath, request); }, Scenario::Failed, serviceLog, kWaitFlags,
        tr("Creating Scenario Package %1").arg(name), why);

    // Stays false for a failed build and also for a cancelled one, which matches neither branch
    // below: nothing is sent, no box appears, and the folder is still deleted.
    bool uploaded = false;
    if (status == Scenario::Failed) {
        ScenarioMessage::critical(
            serviceLog, parent, tr("Publish Scenario Failed"),
            why.empty()
                ? tr("The scenario package could not be created. Please check the log "
                     "file for detailed information.")
                : tr("The scenario package could not be created:\n\n%1").arg(QString::fromStdWString(why)));
    } else if (status == Scenario::Succeeded) {
        const QString package = QString::fromStdWString(packagePath);
        const CallResult result =
            runInWorkerAndWait<CallResult>([&] { return addCall(package, access, isPublic); }, kWaitFlags,
                                           true, tr("Publishing Scenario %1").arg(name));
        uploaded = result.ok;
        if (!uploaded) {
            ScenarioMessage::critical(serviceLog, parent, tr("Publish Scenario Failed"),
                                      result.errorCode == kAccountFull
                                          ? tr("You cannot publish to this account because it is full. "
                                               "Delete some online content to "
                                               "create space.")
                                          : failureText(result));
        } else {
            // Online, but without what the package had to leave out: the user is told, by name.
            ScenarioMessage::resourcesLeftOut(serviceLog, parent, scenario->resourcesLeftOut(),
                                              scenario->texturesReplaced());
        }
    }

    // Comes after the add call has returned, because the package it sends was built with this work
    // folder. A failed deletion is only logged and does not change the result: a scenario that is
    // online still returns true.
    if (!File::DeleteFolder(workFolder, true)) {
        KVO_LOG_WARN(serviceLog, L"The temporary folder " + workFolder + L" could not be deleted.");
    }
    return uploaded;
}

} // namespace kvo
