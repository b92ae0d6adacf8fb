/*
 * Wraps the FME engine: init creates and sets up a session, and convertToQMX runs a workspace file
 * with named parameters. Strings, arrays and runners come from the session and must go back to it,
 * which Released and engineError take care of. Warnings arrive through a plain callback into a
 * list shared by the process, and move into the session's own list when a run ends. Failures are
 * logged and their reason is kept in m_lastError.
 */
#include "core_api/Import/CityGml/FmeSession.h"

#include "FME/IFMESession.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "core_api/LogSources.h"

#include <mutex>
#include <vector>

namespace kvo::api {

namespace {
// The engine's warnings of the running conversion (the callback has no context; conversions of
// one session run one at a time).
std::mutex warningsMutex;
// Guarded by warningsMutex; convertToQMX empties it before a run and takes its contents
// afterwards.
std::vector<std::string> runWarnings;

void fmeLogCallback(int severity, const char* message)
{
    // Severities 1, 2 and 3 go to the log as warning, error and fatal; other values are dropped.
    // Only warnings are also collected. A null message is treated as empty text, since a
    // std::string cannot be built from null.
    if (severity == 1) {
        KVO_LOG_WARN(logsrc::FmeSession, std::string(message ? message : ""));
        std::lock_guard<std::mutex> lock(warningsMutex);
        // A file that warns on every object would otherwise fill the messages.
        if (runWarnings.size() < 20) {
            runWarnings.emplace_back(message ? message : "");
        }
    } else if (severity == 2) {
        KVO_LOG_ERROR(logsrc::FmeSession, std::string(message ? message : ""));
    } else if (severity == 3) {
        KVO_LOG_FATAL(logsrc::FmeSession, std::string(message ? message : ""));
    }
}

// Releases what the session gave out, in the reverse order of asking.
struct Released
{
    // Must outlive this object, as the destructor calls it. A pointer still null was never
    // obtained and is skipped.
    IFMESession* session;
    IFMEWorkspaceRunner* runner = nullptr;
    IFMEString* workspace = nullptr;
    IFMEStringArray* parameters = nullptr;
    ~Released()
    {
        if (parameters) {
            session->destroyStringArray(parameters);
        }
        if (workspace) {
            session->destroyString(workspace);
        }
        if (runner) {
            session->destroyWorkspaceRunner(runner);
        }
    }
};
} // namespace

std::string FmeSession::sm_logPath;

FmeSession::FmeSession() = default;

FmeSession::~FmeSession()
{
    if (m_session) {
        FME_destroySession(&m_session);
        m_session = nullptr;
    }
}

std::string FmeSession::engineError() const
{
    if (!m_session) {
        return {};
    }
    // The text is copied into a std::string before the engine's string is given back, because
    // data() belongs to that string.
    IFMEString* text = m_session->createString();
    m_session->getLastErrorMsg(*text);
    const std::string error = text->data();
    m_session->destroyString(text);
    return error;
}

bool FmeSession::init()
{
    if (FME_createSession(&m_session) != 0) {
        m_lastError = "Failed to create FME session.";
        KVO_LOG_ERROR(logsrc::FmeSession, m_lastError);
        return false;
    }
    IFMEStringArray* directives = m_session->createStringArray();
    // Directives go in as a flat list of name and value, so the two appends belong together.
    directives->append("FME_USE_RICH_GEOMETRY");
    directives->append("yes");
    const int result = m_session->init(directives);
    m_session->destroyStringArray(directives);
    if (result != 0) {
        m_lastError = engineError();
        KVO_LOG_ERROR(logsrc::FmeSession, "Failed to initialize FME session: " + m_lastError);
        return false;
    }
    // Set only after a successful init, so messages from the set-up itself do not pass through the
    // callback.
    m_session->setLogCallback(&fmeLogCallback);
    return true;
}

bool FmeSession::convertToQMX(FmeWorkspace workspace, const wchar_t* source, const wchar_t* destination,
                              const char* lod)
{
    if (!m_session) {
        m_lastError = "The FME session is not initialised.";
        KVO_LOG_ERROR(logsrc::FmeSession, m_lastError);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(warningsMutex);
        runWarnings.clear();
    }
    // Hands the warnings over on success and failure alike, because its destructor runs at every
    // return below. It is declared before Released and therefore runs after the runner has been
    // destroyed, so warnings given up to that point are included. The swap also discards those of
    // the previous run.
    struct TakeWarnings
    {
        std::vector<std::string>& into;
        ~TakeWarnings()
        {
            std::lock_guard<std::mutex> lock(warningsMutex);
            into.swap(runWarnings);
            runWarnings.clear();
        }
    } takeWarnings{m_warnings};
    Released r{m_session};
    r.runner = m_session->createWorkspaceRunner();
    r.workspace = m_session->createString();
    r.workspace->set(pathToFmeWorkspace(workspace).c_str());
    r.parameters = m_session->createStringArray();
    const std::pair<const char*, std::string> parameters[] = {
        {"SourceDataset_CITYGML", kvo::W2U(source ? source : L"")},
        {"DestDataset_QMX", kvo::W2U(destination ? destination : L"")},
        {"LOD", lod ? lod : "MAX"},
        {"LogFile", sm_logPath},
    };
    // Flattens the pairs to name, value, name, value: level 2 adds "LOD" and then "2". The names
    // are the ones the workspace files must know.
    for (const auto& [name, value] : parameters) {
        r.parameters->append(name);
        r.parameters->append(value.c_str());
    }
    // Zero is success for this call, as it is for init and FME_createSession.
    if (r.runner->runWithParameters(*r.workspace, *r.parameters) == 0) {
        m_lastError.clear();
        return true;
    }
    m_lastError = engineError();
    KVO_LOG_ERROR(logsrc::FmeSession, "Conversion to the QMX format failed: : " + m_lastError);
    return false;
}

std::string FmeSession::pathToFmeWorkspace(FmeWorkspace workspace)
{
    const wchar_t* file = workspace == Kml     ? L"KML_To_QMX.fmw"
                          : workspace == Shape ? L"Shape_To_QMX.fmw"
                                               : L"CityGML_To_QMX.fmw";
    return kvo::W2U(kvo::File::ConcatPaths(kvo::File::ApplicationFolder(), file));
}

void FmeSession::SetLogPath(const std::wstring& folder)
{
    // Read again at each conversion, so a change applies from the next run on. Until this is
    // called the LogFile parameter is empty.
    sm_logPath = kvo::W2U(kvo::File::ConcatPaths(folder, L"fme.log"));
}

} // namespace kvo::api
