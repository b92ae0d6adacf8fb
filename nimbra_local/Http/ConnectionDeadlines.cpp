/*
 * Runs one thread that sleeps until the nearest deadline and shuts down the sockets whose time is
 * up. Arm and Clear change the map of entries from other threads, under the mutex that the watch
 * holds whenever it is not waiting.
 */
#include "nimbra_local/Http/ConnectionDeadlines.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

namespace nimbra {

namespace {

// "address:port" of the socket's peer; "" when it has none (closed, or no socket at all).
std::string peerOf(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::string();
    }
    char text[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        port = ntohs(in->sin6_port);
    } else {
        // Sockets of other families, such as Unix ones, have no such text and are therefore never
        // armed.
        return std::string();
    }
    return std::string(text) + ":" + std::to_string(port);
}

} // namespace

// The thread starts here and uses the other members at once, so m_thread must stay the last member
// declared.
ConnectionDeadlines::ConnectionDeadlines() : m_thread([this] { watch(); }) {}

ConnectionDeadlines::~ConnectionDeadlines()
{
    {
        // Setting the flag under the mutex keeps the watch from missing it between its loop test
        // and its wait.
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ConnectionDeadlines::Arm(int socket, Clock::duration within)
{
    if (socket < 0) {
        return;
    }
    std::string peer = peerOf(socket);
    if (peer.empty()) {
        return;
    }
    // Arming a socket again replaces its deadline. The wake-up lets the watch shorten a sleep that
    // was planned before this entry existed.
    std::lock_guard<std::mutex> hold(m_mutex);
    m_entries[socket] = Entry{Clock::now() + within, std::move(peer)};
    m_wake.notify_all();
}

// The watch keeps the mutex from its scan through the shutdowns, so once this returns it will not
// cut the socket for the erased entry.
void ConnectionDeadlines::Clear(int socket)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_entries.erase(socket);
}

size_t ConnectionDeadlines::Armed() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_entries.size();
}

void ConnectionDeadlines::watch()
{
    std::unique_lock<std::mutex> hold(m_mutex);
    while (!m_stopping) {
        const Clock::time_point now = Clock::now();
        // The sleep lasts at most one second: with deadlines 0.3 and 5 seconds away it is 0.3,
        // with none it is 1.
        Clock::time_point next = now + std::chrono::seconds(1);
        std::vector<std::pair<int, std::string>> late;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->second.deadline <= now) {
                late.emplace_back(it->first, it->second.peer);
                it = m_entries.erase(it);
            } else {
                next = std::min(next, it->second.deadline);
                ++it;
            }
        }
        for (const auto& [socket, peer] : late) {
            // The worker reading it sees the connection end and closes it.
            if (peerOf(socket) == peer) {
                ::shutdown(socket, SHUT_RDWR);
            }
        }
        // Waiting releases the mutex, which is when Arm and Clear get in. An early wake-up does no
        // harm, as each round scans the map afresh.
        m_wake.wait_until(hold, next);
    }
}

} // namespace nimbra
