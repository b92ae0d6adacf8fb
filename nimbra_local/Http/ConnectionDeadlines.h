#pragma once
// Deadlines of connections while they are outside a request's handler: a client that never
// finishes its TLS handshake, sends a request's headers a byte at a time, or idles past the
// keep-alive time holds a server worker; a watch thread cuts such a connection (shuts its socket
// down) once its deadline passes. Connections are known by their socket and the peer address seen
// when the deadline was set, so a socket number that a new connection reuses is never cut for the
// old one's lateness.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace nimbra {

class ConnectionDeadlines
{
public:
    using Clock = std::chrono::steady_clock;

    ConnectionDeadlines();
    ~ConnectionDeadlines();
    ConnectionDeadlines(const ConnectionDeadlines&) = delete;
    ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

    // The socket is cut unless Clear is called within the time.
    void Arm(int socket, Clock::duration within);
    void Clear(int socket);
    // Armed connections now (for tests of the watch).
    size_t Armed() const;

private:
    struct Entry
    {
        Clock::time_point deadline;
        std::string peer;
    };
    void watch();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<int, Entry> m_entries;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace nimbra
