#pragma once
// A TLS server on 127.0.0.1 with the test certificate whose every answer is "200 OK" and a body
// that never ends (no length; data until the client goes away): what a broken or hostile service
// could send. It counts the bytes of body it sent. Runs on a thread of its own from construction
// to destruction, on a port of the system's choosing; one client at a time.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "support/LoopbackListen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace ymrtest {

class EndlessServer
{
public:
    EndlessServer(const std::string& certificateFile, const std::string& keyFile,
                  std::string contentType = "application/json")
        : m_type(std::move(contentType))
    {
        // A client that hangs up must end a write with an error, not end the test program.
        ::signal(SIGPIPE, SIG_IGN);
        m_ctx = SSL_CTX_new(TLS_server_method());
        if (!m_ctx || SSL_CTX_use_certificate_chain_file(m_ctx, certificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            return;
        }
        m_fd = ListenOnLoopback(8, m_port);
        if (m_fd < 0) {
            return;
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~EndlessServer()
    {
        m_stop = true;
        StopServing(m_fd, m_client, m_thread);
        SSL_CTX_free(m_ctx);
    }
    EndlessServer(const EndlessServer&) = delete;
    EndlessServer& operator=(const EndlessServer&) = delete;

    // 0 when the server did not start.
    int port() const { return m_port; }
    // Bytes of body sent so far, over all requests.
    long long sent() const { return m_sent; }
    // Bytes of body sent to the latest request so far. A client that stopped reading leaves the
    // server writing into its socket for a while, so a total taken between two requests may still
    // grow with the earlier one's bytes.
    long long sentToLatest() const { return m_sentToLatest; }

private:
    void serve()
    {
        const std::string piece(64 * 1024, ' ');
        while (!m_stop) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            m_client = client;
            m_sentToLatest = 0;
            SSL* ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, client);
            if (SSL_accept(ssl) == 1 && readRequest(ssl)) {
                const std::string head =
                    "HTTP/1.1 200 OK\r\nContent-Type: " + m_type + "\r\nConnection: close\r\n\r\n[";
                if (SSL_write(ssl, head.data(), static_cast<int>(head.size())) > 0) {
                    while (!m_stop) {
                        const int n = SSL_write(ssl, piece.data(), static_cast<int>(piece.size()));
                        if (n <= 0) {
                            break;
                        }
                        m_sent += n;
                        m_sentToLatest += n;
                    }
                }
            }
            SSL_free(ssl);
            m_client = -1;
            ::close(client);
            ERR_clear_error();
        }
    }

    static bool readRequest(SSL* ssl)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            request.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    std::string m_type;
    SSL_CTX* m_ctx = nullptr;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_sent{0};
    std::atomic<long long> m_sentToLatest{0};
    std::thread m_thread;
};

} // namespace ymrtest
