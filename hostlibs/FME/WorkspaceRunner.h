#pragma once
// Runs a workspace: reads the workspace file (lines "key=value", "#" for comments) whose
// "reader" names the source format (CITYGML, KML or SHAPE) and whose "writer" must be QMX,
// takes the parameters SourceDataset_CITYGML (the source), DestDataset_QMX (the file to
// write), LOD (for CityGML; "MAX" when missing) and LogFile (optional), and converts.
// A missing or unknown workspace, missing parameters or a failed conversion give a non-zero
// result; the reason is the session's last error.

#include "FME/IFMESession.h"

#include <string>

namespace fme {

class EngineSession;

class WorkspaceRunner : public IFMEWorkspaceRunner
{
public:
    explicit WorkspaceRunner(EngineSession& session) : m_session(session) {}
    ~WorkspaceRunner() override = default;

    int runWithParameters(const IFMEString& workspace, const IFMEStringArray& parameters) override;

private:
    int fail(const std::string& reason);

    EngineSession& m_session;
};

} // namespace fme
