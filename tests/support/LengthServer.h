#pragma once
// A TLS server on 127.0.0.1 with the test certificate whose every answer is "200 OK" with a
// Content-Length of announced and sent bytes of body (fewer or more), then the end of the
// connection, or silence while the client keeps it (hold): a service that breaks off or stalls
// mid-file, or sends more than it said. An Answer gives another status, type and body. Runs on a
// thread of its own from construction to destruction; one client at a time.

#include "support/LoopbackListen.h"
#include "support/NimbraLocal.h"

#include <QFileInfo>
#include <QString>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>

namespace ymrtest {

class LengthServer
{
public:
    struct Answer
    {
        std::string status;      // "201 Created"
        std::string contentType; // "application/json"
        std::string body;        // sent whole
    };

    LengthServer(qint64 announced, qint64 sent, bool hold = false)
        : m_announced(announced), m_sent(sent), m_hold(hold)
    {
        start();
    }
    LengthServer(const Answer& answer, qint64 announced, bool hold = false)
        : m_announced(announced), m_sent(qint64(answer.body.size())), m_hold(hold), m_answer(answer)
    {
        start();
    }
    ~LengthServer()
    {
        StopServing(m_fd, m_client, m_thread);
        SSL_CTX_free(m_ctx);
    }
    LengthServer(const LengthServer&) = delete;
    LengthServer& operator=(const LengthServer&) = delete;

    int port() const { return m_port; }
    // The body as far as it is sent: byte i is Byte(i).
    static char Byte(qint64 i) { return char((i * 7) ^ (i >> 9)); }

private:
    void start()
    {
        ::signal(SIGPIPE, SIG_IGN);
        const QString certificate = NimbraLocal::CertificatePath();
        const QString key = QFileInfo(certificate).absolutePath() + "/localhost.key";
        m_ctx = SSL_CTX_new(TLS_server_method());
        if (!m_ctx || SSL_CTX_use_certificate_chain_file(m_ctx, certificate.toLocal8Bit().constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_ctx, key.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1) {
            return;
        }
        m_fd = ListenOnLoopback(8, m_port);
        if (m_fd >= 0) {
            m_thread = std::thread([this] { serve(); });
        }
    }

    static std::string lowered(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    }

    void serve()
    {
        for (;;) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            m_client = client;
            SSL* ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, client);
            std::string request;
            char buffer[4096];
            bool ok = SSL_accept(ssl) == 1;
            while (ok && request.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                ok = n > 0;
                request.append(buffer, size_t(std::max(n, 0)));
            }
            // The request's body is read whole: a connection closed on unread data is reset, and
            // the client would lose the answer.
            const size_t headEnd = request.find("\r\n\r\n");
            const std::string head = ok ? lowered(request.substr(0, headEnd)) : std::string();
            const size_t length = head.find("\r\ncontent-length:");
            const size_t body =
                length == std::string::npos ? 0 : size_t(std::atoll(head.c_str() + length + 17));
            while (ok && request.size() < headEnd + 4 + body) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                ok = n > 0;
                request.append(buffer, size_t(std::max(n, 0)));
            }
            std::string answer = "HTTP/1.1 " + m_answer.status + "\r\nContent-Type: " + m_answer.contentType +
                                 "\r\nContent-Length: " + std::to_string(m_announced) + "\r\n\r\n";
            if (m_answer.body.empty()) {
                for (qint64 i = 0; i < m_sent; ++i) {
                    answer += Byte(i);
                }
            } else {
                answer += m_answer.body;
            }
            for (size_t at = 0; ok && at < answer.size();) {
                const int n = SSL_write(ssl, answer.data() + at, int(answer.size() - at));
                ok = n > 0;
                at += size_t(std::max(n, 0));
            }
            // Held: silent until the client goes or the server ends.
            while (ok && m_hold && SSL_read(ssl, buffer, sizeof buffer) > 0) {
            }
            if (ok && !m_hold) {
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            m_client = -1;
            ::close(client);
            ERR_clear_error();
        }
    }

    qint64 m_announced;
    qint64 m_sent;
    bool m_hold;
    Answer m_answer{"200 OK", "application/octet-stream", std::string()};
    SSL_CTX* m_ctx = nullptr;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<int> m_client{-1};
    std::thread m_thread;
};

} // namespace ymrtest
