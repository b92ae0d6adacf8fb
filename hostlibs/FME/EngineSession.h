#pragma once
// The conversion engine's session: gives out its strings, arrays and runners (each destroyed
// through it) and keeps the last error and the log callback for its runs.

#include "FME/IFMESession.h"

#include <string>

namespace fme {

class EngineSession : public IFMESession
{
public:
    EngineSession() = default;
    ~EngineSession() override = default;
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // Directives are name, value pairs; known: FME_USE_RICH_GEOMETRY (yes or no).
    int init(const IFMEStringArray* directives) override;
    IFMEStringArray* createStringArray() override;
    void destroyStringArray(IFMEStringArray* array) override;
    IFMEString* createString() override;
    void destroyString(IFMEString* string) override;
    IFMEWorkspaceRunner* createWorkspaceRunner() override;
    void destroyWorkspaceRunner(IFMEWorkspaceRunner* runner) override;
    void getLastErrorMsg(IFMEString& message) const override;
    void setLogCallback(FMELogCallback callback) override;

    bool initialised() const { return m_initialised; }
    FMELogCallback logCallback() const { return m_callback; }
    void setLastError(const std::string& text) { m_lastError = text; }

private:
    bool m_initialised = false;
    FMELogCallback m_callback = nullptr;
    std::string m_lastError;
};

} // namespace fme
