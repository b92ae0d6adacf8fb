/*
 * Runs work pinned to single CPU cores, through Linux affinity calls for a thread and through
 * forked children for processes. Parent and child talk over two pipes: the child sends one state
 * byte, the parent answers with one byte to start, and the child returns a 32-bit count followed
 * by that many raw doubles. start() must come before finish(), which collects the results and
 * empties the child list. The destructor kills and reaps whatever is still in that list.
 */
#include "bench/scenario_publish/CoreSpeeds.h"

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace kvo::bench {

namespace {

// Moves size bytes with call (read or write), through short counts and interruptions.
template <typename Byte, typename Call> bool whole(Call call, int fd, Byte* p, size_t size)
{
    while (size > 0) {
        const ssize_t n = call(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 means the other side has closed its end, so a child that died shows up as
        // false here instead of an endless wait.
        if (n <= 0) {
            return false;
        }
        // If 3,000 of 8,000 bytes went through, the next call starts 3,000 bytes further on and
        // asks for 5,000.
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size)
{
    return whole(::write, fd, static_cast<const char*>(data), size);
}

bool readAll(int fd, void* data, size_t size)
{
    return whole(::read, fd, static_cast<char*>(data), size);
}

// The child's side: never returns.
[[noreturn]] void runChild(int core, int fromParent, int toParent,
                           const std::function<ProcessPerCore::Work()>& prepare)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    // Pinning comes before prepare, so threads started by prepare or by the work inherit the
    // single core.
    char state = sched_setaffinity(0, sizeof one, &one) == 0 ? 'r' : 'f';
    ProcessPerCore::Work work;
    if (state == 'r') {
        work = prepare();
        state = work ? 'r' : 'f';
    }
    char go = 0;
    // A failed state is still sent, so the parent learns of it. If the parent closes its end
    // without the start byte, readAll fails and the child ends without working.
    if (!writeAll(toParent, &state, 1) || state != 'r' || !readAll(fromParent, &go, 1)) {
        ::_exit(1);
    }
    const std::vector<double> figures = work();
    const uint32_t count = uint32_t(figures.size());
    const bool sent = writeAll(toParent, &count, sizeof count) &&
                      writeAll(toParent, figures.data(), figures.size() * sizeof(double));
    // The work's own state (temporary folders) goes before the process ends.
    work = nullptr;
    ::_exit(sent ? 0 : 1);
}

} // namespace

std::vector<int> allowedCores()
{
    std::vector<int> cores;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set)) {
                cores.push_back(c);
            }
        }
    }
    return cores;
}

PinToCore::PinToCore(int core)
{
    // The old mask has to be read first; if that fails, m_pinned stays false and the destructor
    // restores nothing.
    if (pthread_getaffinity_np(pthread_self(), sizeof m_before, &m_before) != 0) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    m_pinned = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
}

PinToCore::~PinToCore()
{
    if (m_pinned) {
        pthread_setaffinity_np(pthread_self(), sizeof m_before, &m_before);
    }
}

ProcessPerCore::~ProcessPerCore()
{
    for (const Child& c : m_children) {
        ::close(c.toChild);
        ::close(c.fromChild);
        // kill with -1, the default pid, would signal every process the caller may signal.
        if (c.pid > 0) {
            ::kill(c.pid, SIGKILL);
            ::waitpid(c.pid, nullptr, 0);
        }
    }
}

bool ProcessPerCore::start(const std::vector<int>& cores, const std::function<Work()>& prepare)
{
    for (int core : cores) {
        int down[2], up[2];
        if (::pipe(down) != 0) {
            return false;
        }
        if (::pipe(up) != 0) {
            ::close(down[0]);
            ::close(down[1]);
            return false;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            // fork copied the parent's ends of the earlier children's pipes. Kept open here, they
            // would hide the parent's close from those children.
            for (const Child& c : m_children) {
                ::close(c.toChild);
                ::close(c.fromChild);
            }
            runChild(core, down[0], up[1], prepare);
        }
        ::close(down[0]);
        ::close(up[1]);
        if (pid < 0) {
            ::close(down[1]);
            ::close(up[0]);
            // Children already started stay in m_children for the destructor to stop.
            return false;
        }
        m_children.push_back(Child{pid, down[1], up[0]});
    }
    return true;
}

std::vector<std::vector<double>> ProcessPerCore::finish()
{
    std::vector<bool> ready(m_children.size(), false);
    for (size_t i = 0; i < m_children.size(); ++i) {
        char state = 0;
        ready[i] = readAll(m_children[i].fromChild, &state, 1) && state == 'r';
    }
    // A loop of its own, because signalling inside the first one would let early children run
    // while others still prepare.
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (ready[i]) {
            const char go = 'g';
            writeAll(m_children[i].toChild, &go, 1);
        }
    }
    // Sized up front, so entry i belongs to child i even when others fail.
    std::vector<std::vector<double>> figures(m_children.size());
    for (size_t i = 0; i < m_children.size(); ++i) {
        Child& c = m_children[i];
        uint32_t count = 0;
        // The limit keeps a bad count from allocating 8 MiB or more.
        if (ready[i] && readAll(c.fromChild, &count, sizeof count) && count < 1u << 20) {
            std::vector<double> v(count);
            if (readAll(c.fromChild, v.data(), v.size() * sizeof(double))) {
                figures[i] = std::move(v);
            }
        }
        ::close(c.toChild);
        ::close(c.fromChild);
        ::waitpid(c.pid, nullptr, 0);
    }
    // Without this the destructor would close the same descriptors again and signal process ids
    // already reaped.
    m_children.clear();
    return figures;
}

} // namespace kvo::bench
