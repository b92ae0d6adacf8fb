/*
 * Gives out the engine's concrete strings, arrays and runners behind their interfaces and takes
 * them back for deletion. The session holds the log callback and the last error, and each runner
 * receives the session by reference. The two C functions at the end make and delete the session
 * itself.
 */
#include "FME/EngineSession.h"

#include "FME/EngineStrings.h"
#include "FME/WorkspaceRunner.h"

#include <cstring>

namespace fme {

// Names other than FME_USE_RICH_GEOMETRY pass unchecked, and null directives count as none. A
// failed call leaves m_initialised as it was.
int EngineSession::init(const IFMEStringArray* directives)
{
    const size_t n = directives ? directives->entries() : 0;
    if (n % 2 != 0) {
        m_lastError = "Directives must come in name, value pairs.";
        return 1;
    }
    for (size_t i = 0; i < n; i += 2) {
        const std::string name = directives->elementAt(i);
        const std::string value = directives->elementAt(i + 1);
        if (name == "FME_USE_RICH_GEOMETRY" && value != "yes" && value != "no") {
            m_lastError = "FME_USE_RICH_GEOMETRY takes yes or no, not '" + value + "'.";
            return 1;
        }
    }
    m_initialised = true;
    return 0;
}

IFMEStringArray* EngineSession::createStringArray()
{
    return new EngineStringArray();
}

void EngineSession::destroyStringArray(IFMEStringArray* array)
{
    // The interface's destructor is protected, so deletion goes through the concrete type; the
    // array must come from createStringArray.
    delete static_cast<EngineStringArray*>(array);
}

IFMEString* EngineSession::createString()
{
    return new EngineString();
}

void EngineSession::destroyString(IFMEString* string)
{
    delete static_cast<EngineString*>(string);
}

IFMEWorkspaceRunner* EngineSession::createWorkspaceRunner()
{
    return new WorkspaceRunner(*this);
}

void EngineSession::destroyWorkspaceRunner(IFMEWorkspaceRunner* runner)
{
    delete static_cast<WorkspaceRunner*>(runner);
}

void EngineSession::getLastErrorMsg(IFMEString& message) const
{
    message.set(m_lastError.c_str());
}

void EngineSession::setLogCallback(FMELogCallback callback)
{
    m_callback = callback;
}

} // namespace fme

extern "C" int FME_createSession(IFMESession** session)
{
    if (!session) {
        return 1;
    }
    *session = new fme::EngineSession();
    return 0;
}

extern "C" int FME_destroySession(IFMESession** session)
{
    // The pointer is set to null below, so a second call with it returns 1.
    if (!session || !*session) {
        return 1;
    }
    delete static_cast<fme::EngineSession*>(*session);
    *session = nullptr;
    return 0;
}
