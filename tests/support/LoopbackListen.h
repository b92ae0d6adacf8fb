#pragma once
// A TCP socket listening on 127.0.0.1, on a port of the system's choosing: the start of each of
// the tests' own small servers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace ymrtest {

// The listening socket, its port in port; -1 (and the socket closed) when any step failed.
inline int ListenOnLoopback(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Ends such a server: wakes its thread from an accept on listenFd and from a read of the client
// it serves (-1: none), waits for the thread, and closes the listening socket.
inline void StopServing(int listenFd, const std::atomic<int>& client, std::thread& thread)
{
    ::shutdown(listenFd, SHUT_RDWR);
    const int served = client.load();
    if (served >= 0) {
        ::shutdown(served, SHUT_RDWR);
    }
    if (thread.joinable()) {
        thread.join();
    }
    ::close(listenFd);
}

} // namespace ymrtest
