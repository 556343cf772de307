/*
 * Implements TProbeSocket as a move-only owner of a non-blocking stream socket descriptor, with -1
 * meaning unconnected. Connect opens and connects, and ConnectLocal and ConnectTcp build the
 * addresses it takes. Send, ReceiveByte and Connect all block only inside Wait, which polls for at
 * most kTimeoutMs per call. Failures come back as an unconnected socket, false or nullopt, never
 * as exceptions.
 */
#include "platform/qt/probe_socket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace platform::qt {

// The source is left at -1, so its destructor closes nothing.
TProbeSocket::TProbeSocket(TProbeSocket&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}

TProbeSocket& TProbeSocket::operator=(TProbeSocket&& other) noexcept {
    if (this != &other) {
        if (FFd >= 0) close(FFd);
        FFd = std::exchange(other.FFd, -1);
    }
    return *this;
}

TProbeSocket::~TProbeSocket() {
    if (FFd >= 0) close(FFd);
}

bool TProbeSocket::Wait(short events) {
    // A result of 1 also covers error and hang-up conditions; the next send, recv or SO_ERROR read
    // then reports them.
    pollfd waiting{FFd, events, 0};
    int ready;
    do {
        ready = poll(&waiting, 1, kTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready == 1;
}

// A connection that is still being made counts once it completes in time; a full backlog
// (EAGAIN) still means someone listens.
TProbeSocket TProbeSocket::Connect(int family, const sockaddr* address, socklen_t length) {
    TProbeSocket socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.Connected()) return socket;
    // EAGAIN here counts as success, as the note above says; EINPROGRESS goes on to wait below.
    if (connect(socket.FFd, address, length) == 0 || errno == EAGAIN) return socket;
    int error = 0;
    socklen_t size = sizeof(error);
    // Once the socket turns writable, SO_ERROR tells how the pending connect ended; on failure the
    // returned empty object replaces socket, whose destructor closes the descriptor.
    if (errno != EINPROGRESS || !socket.Wait(POLLOUT) ||
        getsockopt(socket.FFd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        return TProbeSocket();
    }
    return socket;
}

TProbeSocket TProbeSocket::ConnectLocal(const std::string& path, bool abstractName) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name keeps sun_path[0] zero and counts no terminator; a file path counts its
    // terminating zero. For "X0" abstract, the length is offsetof plus 3.
    size_t offset = abstractName ? 1 : 0;
    if (path.empty() || path.size() + offset + 1 > sizeof(address.sun_path)) return TProbeSocket();
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                         (abstractName ? 0 : 1));
    return Connect(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

TProbeSocket TProbeSocket::ConnectTcp(const std::string& host, int port) {
    addrinfo hints{};
    // ai_family stays 0 (AF_UNSPEC), so both IPv4 and IPv6 addresses are tried.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return TProbeSocket();
    }
    TProbeSocket socket;
    // Stops at the first address that connects; each failed one can take up to kTimeoutMs.
    for (addrinfo* at = found; at != nullptr && !socket.Connected(); at = at->ai_next) {
        socket = Connect(at->ai_family, at->ai_addr, at->ai_addrlen);
    }
    freeaddrinfo(found);
    return socket;
}

bool TProbeSocket::Send(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL makes a closed peer give EPIPE, which returns false, rather than raise
        // SIGPIPE.
        ssize_t n = send(FFd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && Wait(POLLOUT)) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

std::optional<uint8_t> TProbeSocket::ReceiveByte() {
    for (;;) {
        if (!Wait(POLLIN)) return std::nullopt;
        uint8_t byte = 0;
        ssize_t n = recv(FFd, &byte, 1, 0);
        if (n == 1) return byte;
        // n == 0 means the peer closed and gives nullopt.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return std::nullopt;
    }
}

}  // namespace platform::qt
