#pragma once
// A child's output as a reply body, read as the client takes it: the child runs while the answer
// goes out, and the pipe between them is the only buffer, so an answer of any size holds a
// piece of memory, not its size (git's pack for a fetch). What the child writes to its errors is
// kept, its first 64 KB. A child whose exit code is not 0 fails the stream at its end, so the
// client never takes a cut answer for a whole one. Destroyed early (the client went away), it
// kills the child.

#include "nimbra_local/Content/ChildProcess.h"
#include "nimbra_local/Http/ServiceReply.h"

#include <memory>
#include <string>
#include <vector>

namespace nimbra {

class ChildOutput : public ReplyStream
{
public:
    // Starts the program as ChildProcess::Run does, its input the file inputFile (nothing when
    // empty); null when it cannot start.
    static std::shared_ptr<ChildOutput> Start(const std::string& program,
                                              const std::vector<std::string>& args,
                                              const std::vector<std::string>& env,
                                              const std::string& inputFile);
    ~ChildOutput() override;
    ChildOutput(const ChildOutput&) = delete;
    ChildOutput& operator=(const ChildOutput&) = delete;

    // Waits for the first output or the child's end: false when the child ended without output
    // and with an exit code other than 0 (Errors says why). Reads go on from there.
    bool Begin();
    const std::string& Errors() const { return m_errors; }

    int64_t Length() const override { return -1; }
    ptrdiff_t Read(char* buffer, size_t size) override;

private:
    explicit ChildOutput(const SpawnedChild& child);
    // Waits until output is there (true) or the output has ended (false).
    bool waitForOutput();
    // Reaps the child once its output has ended: whether it exited with 0.
    bool finish();

    SpawnedChild m_child;
    std::string m_errors;
    std::string m_pending;
    bool m_ended = false;
    bool m_ok = false;
};

} // namespace nimbra
