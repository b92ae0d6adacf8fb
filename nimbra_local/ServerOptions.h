#pragma once
// The command line of nimbra-local:
//   nimbra-local --state DIR [--reset] [--fixture FILE] [--port N] [--port-file FILE]
//                [--cert FILE --key FILE] [--session-lifetime SECONDS] [--header-deadline SECONDS]
//                [--unfinished-expiry SECONDS]
// --state     folder of the state (created when missing): the SQLite file, the port file and
//             the admin-token file
// --reset     start from an empty state
// --fixture   users, accounts and groups to load (JSON)
// --port      0 (default) lets the system pick a free port on 127.0.0.1
// --port-file where the port goes once the server listens (default STATE/port)
// --cert/--key the TLS certificate and key (default: beside the program)
// --header-deadline how long a connection may take for its TLS handshake, and a request for its
//             headers (default 10 s), and a request's body once the service reads it (plus a
//             second per 64 KB); a slower connection is cut
// --unfinished-expiry how long a model whose publish never completed stays after its publisher
//             last changed or locked it (default a day); then it is removed

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra {

struct ServerOptions
{
    std::string stateDir;
    bool reset = false;
    std::string fixture;
    int port = 0;
    std::string portFile;
    std::string certFile;
    std::string keyFile;
    int64_t sessionLifetime = 12 * 3600;
    int headerDeadline = 10;
    int64_t unfinishedExpiry = 24 * 3600;
    bool help = false;

    // Fills the options; on a mistake returns false with error set. programDir gives the default
    // certificate and key.
    static bool Parse(const std::vector<std::string>& args, const std::string& programDir,
                      ServerOptions& options, std::string& error);
    static const char* Usage();
};

} // namespace nimbra
