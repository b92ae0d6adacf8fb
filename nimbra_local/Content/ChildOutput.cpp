/*
 * Streams a running child's output to a reply while draining its error pipe on the side. Begin may
 * take a first block, which Read hands out before it reads more from the pipe. When the output
 * ends, finish reaps the child and its exit status decides the last result, 0 or -1. Closed pipe
 * ends and a reaped pid are set to -1, which the destructor relies on.
 */
#include "nimbra_local/Content/ChildOutput.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nimbra {

namespace {

// Error text past this size is still read but dropped, so the child does not block on a full pipe.
constexpr size_t kKeptErrors = 64 << 10;

void closeOutputFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

std::shared_ptr<ChildOutput> ChildOutput::Start(const std::string& program,
                                                const std::vector<std::string>& args,
                                                const std::vector<std::string>& env,
                                                const std::string& inputFile)
{
    // An empty name would make Spawn create an input pipe; /dev/null gives the child the end of
    // its input at once.
    SpawnedChild child;
    if (!ChildProcess::Spawn(program, args, env, inputFile.empty() ? "/dev/null" : inputFile, child)) {
        return nullptr;
    }
    return std::shared_ptr<ChildOutput>(new ChildOutput(child));
}

ChildOutput::ChildOutput(const SpawnedChild& child) : m_child(child) {}

ChildOutput::~ChildOutput()
{
    closeOutputFd(m_child.input);
    closeOutputFd(m_child.output);
    closeOutputFd(m_child.errors);
    if (m_child.pid > 0) {
        ::kill(m_child.pid, SIGKILL);
        while (::waitpid(m_child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ChildOutput::waitForOutput()
{
    char buffer[4096];
    while (m_child.output >= 0) {
        pollfd fds[2] = {{m_child.output, POLLIN, 0}, {m_child.errors, POLLIN, 0}};
        const nfds_t count = m_child.errors >= 0 ? 2 : 1;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            closeOutputFd(m_child.output);
            break;
        }
        // Errors are drained while waiting for output: a child stuck on a full error pipe would
        // never get to write its output.
        if (count == 2 && fds[1].revents) {
            const ssize_t r = ::read(m_child.errors, buffer, sizeof buffer);
            if (r > 0) {
                // With 65000 bytes kept already, a read of 4096 adds only the 536 that still fit.
                m_errors.append(buffer, std::min(static_cast<size_t>(r),
                                                 kKeptErrors - std::min(kKeptErrors, m_errors.size())));
            } else if (r == 0 || errno != EINTR) {
                closeOutputFd(m_child.errors);
            }
        }
        // A hang-up counts too; the caller's read then returns 0 and sees the end.
        if (fds[0].revents) {
            return true;
        }
    }
    return false;
}

bool ChildOutput::finish()
{
    // Read may be called again after the end; the child is reaped by then, so the stored answer is
    // given.
    if (m_ended) {
        return m_ok;
    }
    m_ended = true;
    // What the child still writes to its errors comes before its end.
    char buffer[4096];
    while (m_child.errors >= 0) {
        const ssize_t r = ::read(m_child.errors, buffer, sizeof buffer);
        if (r > 0) {
            m_errors.append(buffer, std::min(static_cast<size_t>(r),
                                             kKeptErrors - std::min(kKeptErrors, m_errors.size())));
        } else if (r == 0 || errno != EINTR) {
            closeOutputFd(m_child.errors);
        }
    }
    int status = 0;
    while (::waitpid(m_child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_child.pid = -1;
    m_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m_ok;
}

bool ChildOutput::Begin()
{
    char buffer[65536];
    const ptrdiff_t got = Read(buffer, sizeof buffer);
    if (got > 0) {
        m_pending.assign(buffer, static_cast<size_t>(got));
        return true;
    }
    // Ending without output is fine when the exit code is 0; only -1 makes this false.
    return got == 0;
}

ptrdiff_t ChildOutput::Read(char* buffer, size_t size)
{
    // A pending block of 65536 bytes read with a size of 16384 lasts for four calls.
    if (!m_pending.empty()) {
        const size_t n = std::min(size, m_pending.size());
        std::memcpy(buffer, m_pending.data(), n);
        m_pending.erase(0, n);
        return static_cast<ptrdiff_t>(n);
    }
    while (waitForOutput()) {
        const ssize_t r = ::read(m_child.output, buffer, size);
        if (r > 0) {
            return r;
        }
        // Closing the output makes the next waitForOutput return false, which leads on to finish.
        if (r == 0 || errno != EINTR) {
            closeOutputFd(m_child.output);
        }
    }
    return finish() ? 0 : -1;
}

} // namespace nimbra
