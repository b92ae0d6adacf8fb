#pragma once
// Runs a program with an argument vector (never a shell) and an environment of the caller's
// making (nothing of the server's own environment leaks in), feeds it input and collects what it
// writes. Used for git: repositories of models and the smart HTTP services.
//
// Thread-safe: every call forks its own child and waits for it.

#include <sys/types.h>

#include <string>
#include <vector>

namespace nimbra {

// A started child and the ends of its pipes that stay with the server (-1 when not made).
struct SpawnedChild
{
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int errors = -1;
};

struct ChildResult
{
    // False when the program could not be started.
    bool started = false;
    // The exit code, or -1 when the child was killed by a signal.
    int exitCode = -1;
    std::string out;
    std::string err;

    bool Ok() const { return started && exitCode == 0; }
};

class ChildProcess
{
public:
    // program: absolute path; args: without the program name; env: "NAME=value" entries. The
    // child reads input, or the file inputFile when one is named.
    static ChildResult Run(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& input = std::string(),
                           const std::string& inputFile = std::string());
    // Starts the program as Run does, without waiting: its input is the file inputFile, or a pipe
    // (child.input) when none is named; its output and errors are pipes. The pipe ends are the
    // caller's to close and the child its to reap. False (nothing left open) when it cannot start.
    static bool Spawn(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& inputFile, SpawnedChild& child);
    // The absolute path of git; empty when not installed.
    static const std::string& Git();
    // "PATH=..." for git's children: git's own folder first, so a git program that starts
    // another by name (receive-pack starting index-pack) finds the same git.
    static const std::string& GitSearchPath();
};

} // namespace nimbra
