/*
 * Walks the process's own descriptors in /proc/self/fd and sets TCP_NODELAY on those that are TCP
 * sockets connected to the wanted peer port. A descriptor passes ever narrower checks (number,
 * socket, peer port, option still off), and failing one merely skips it. Nothing is remembered
 * between calls, so connections opened later need another call.
 */
#include "service_plugin/Frame/LowDelaySockets.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace kvo {

namespace {

// The peer port of a connected TCP socket over IPv4 or IPv6; -1 for anything else.
int tcpPeerPort(int fd)
{
    int type = 0;
    socklen_t length = sizeof(type);
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
        return -1;
    }
    sockaddr_storage peer{};
    length = sizeof(peer);
    // Fails for a socket without a peer, such as a listening one.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return -1;
    }
    if (peer.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    }
    if (peer.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
    }
    return -1;
}

} // namespace

bool LowDelaySockets::IsSet(int fd)
{
    int on = 0;
    socklen_t length = sizeof(on);
    return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0 && on != 0;
}

int LowDelaySockets::Apply(int port)
{
    // Also keeps -1 from matching the -1 that tcpPeerPort returns for other sockets.
    if (port <= 0) {
        return 0;
    }
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) {
        return 0;
    }
    // The listing includes the descriptor opendir itself opened.
    const int own = dirfd(dir);
    int changed = 0;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", where strtol consumes nothing.
        if (end == entry->d_name || *end != '\0' || fd == own) {
            continue;
        }
        struct stat info
        {
        };
        if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) {
            continue;
        }
        if (tcpPeerPort(static_cast<int>(fd)) != port || IsSet(static_cast<int>(fd))) {
            continue;
        }
        const int on = 1;
        if (setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) == 0) {
            ++changed;
        }
    }
    closedir(dir);
    return changed;
}

} // namespace kvo
