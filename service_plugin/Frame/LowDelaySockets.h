#pragma once
// Turns Nagle's algorithm off (TCP_NODELAY) on the process's TCP connections to a given port.
// Qt 5.15's network layer leaves it on for its HTTP connections and offers no switch, so the last
// segment of each request body waits for the server's delayed acknowledgement (about 40 ms on
// Linux); with many small uploads that wait is most of the time. The sockets live inside the
// network layer, so they are found by their peer port among the process's descriptors.
//
// Static; thread-safe (it only reads descriptors and sets an option on them).

#include "service_plugin/ServicePluginExport.h"

namespace kvo {

class YMR_SERVICE_EXPORT LowDelaySockets
{
public:
    // Sets TCP_NODELAY on every connected TCP socket of the process whose peer port is port and
    // that does not have it yet; returns how many were changed. Setting it is harmless for any
    // other connection to that port, so no finer match is needed.
    static int Apply(int port);
    // True when the socket of descriptor fd is a TCP socket with TCP_NODELAY set.
    static bool IsSet(int fd);

private:
    LowDelaySockets() = delete;
};

} // namespace kvo
