#pragma once
// The HTTPS server of nimbra-local: HTTP/1.1 on 127.0.0.1 with the service's certificate, every
// request handed to the request pipeline, every reply sent with a Content-Length. Bodies are
// read for every method, GET and DELETE included. The HTTP library stays inside the source file.

#include <memory>

namespace nimbra {

struct ServerOptions;
struct ServiceContext;

class NimbraServer
{
public:
    // Registers every route family; throws std::runtime_error when the certificate or key cannot
    // be loaded.
    NimbraServer(const ServerOptions& options, ServiceContext& context);
    ~NimbraServer();

    // Listens on 127.0.0.1 at the options' port (0: any free one) and returns the port; clients
    // can connect from then on. Throws std::runtime_error when it cannot.
    int Bind();
    // Serves until Stop; call after Bind.
    void Run();
    // Makes Run return; any thread may call it.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace nimbra
