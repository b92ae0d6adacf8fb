#pragma once
// One session of the conversion engine, for one or more conversions: init makes and sets up
// the session, convertToQMX runs one of the three workspaces beside the host program
// (CityGML, KML or Shape data into a model exchange file), the destructor ends the session.
// A session cannot be copied: it has one owner, which destroys it once.
//
// Failures are logged (source "Import\FmeSession") and give false; lastError keeps the
// engine's reason for the caller's message. The engine's errors and fatal lines go to the log.

#include "core_api/CoreApiExport.h"

#include <string>
#include <vector>

class IFMESession;

namespace kvo::api {

class YMR_COREAPI_EXPORT FmeSession
{
public:
    enum FmeWorkspace
    {
        CityGml = 0,
        Kml = 1,
        Shape = 2
    };

    FmeSession();
    ~FmeSession();
    FmeSession(const FmeSession&) = delete;
    FmeSession& operator=(const FmeSession&) = delete;

    const IFMESession* session() const { return m_session; }
    // Makes and initialises the session; false (logged) on failure. After a failure the
    // object is good for destruction only.
    bool init();
    // Runs the workspace on source into destination with the level of detail (null: "MAX").
    // Requires init; false (logged) on failure.
    bool convertToQMX(FmeWorkspace workspace, const wchar_t* source, const wchar_t* destination,
                      const char* lod);
    // The engine's reason for the last failure (empty when none).
    const std::string& lastError() const { return m_lastError; }
    // The engine's warnings of the last conversion (what it changed or left out), the first 20.
    const std::vector<std::string>& warnings() const { return m_warnings; }

    // The workspace file beside the host program (any other value: the CityGML workspace).
    static std::string pathToFmeWorkspace(FmeWorkspace workspace);
    // The engine's log file for every conversion: "fme.log" in folder.
    static void SetLogPath(const std::wstring& folder);

private:
    std::string engineError() const;

    IFMESession* m_session = nullptr;
    std::string m_lastError;
    std::vector<std::string> m_warnings;
    static std::string sm_logPath;
};

} // namespace kvo::api
