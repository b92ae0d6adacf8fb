#pragma once
// Two listeners on 127.0.0.1 that count what reaches them: an HTTP server that answers every
// request with one document (with a status and headers of the test's choosing), and a bare TCP
// listener that reads what comes and closes (so that a database client that reaches it fails at
// once instead of waiting). Each runs on a thread of
// its own from construction to destruction, on a port of the system's choosing.

#include "support/LoopbackListen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace ymrtest {

class Listener
{
public:
    // body empty: a bare listener; otherwise every request gets the status line's text ("200 OK")
    // with body, after the extra header lines (each ending in "\r\n").
    explicit Listener(std::string body = std::string(), std::string contentType = "application/json",
                      std::string status = "200 OK", std::string headers = std::string())
        : m_body(std::move(body)), m_type(std::move(contentType)), m_status(std::move(status)),
          m_headers(std::move(headers))
    {
        m_fd = ListenOnLoopback(16, m_port);
        if (m_fd < 0) {
            return;
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~Listener()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Connections accepted and bytes received so far.
    int connections() const { return m_connections; }
    long bytes() const { return m_bytes; }
    // Everything received so far.
    std::string received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    void serve()
    {
        while (!m_stop) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            ++m_connections;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                m_bytes += n;
                request.append(buffer, static_cast<size_t>(n));
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received.append(buffer, static_cast<size_t>(n));
                }
                if (m_body.empty()) {
                    break; // a bare listener takes the first bytes and hangs up
                }
            }
            if (!m_body.empty() && request.find("\r\n\r\n") != std::string::npos) {
                const bool head = request.compare(0, 5, "HEAD ") == 0;
                const std::string reply = "HTTP/1.1 " + m_status + "\r\n" + m_headers +
                                          "Content-Type: " + m_type +
                                          "\r\nContent-Length: " + std::to_string(m_body.size()) +
                                          "\r\nConnection: close\r\n\r\n" + (head ? std::string() : m_body);
                ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    std::string m_body;
    std::string m_type;
    std::string m_status;
    std::string m_headers;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<long> m_bytes{0};
    mutable std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

} // namespace ymrtest
