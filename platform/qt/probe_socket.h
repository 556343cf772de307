// Stream sockets for probing display servers before Qt starts: every wait has a time limit, so
// a server that accepts and then stalls cannot hang the program.
//
//     TProbeSocket socket = TProbeSocket::ConnectLocal("/tmp/.X11-unix/X0", true);
//     if (socket.Connected() && socket.Send(request)) auto reply = socket.ReceiveByte();
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform::qt {

class TProbeSocket {
public:
    // How long a connection, a send or a reply may take.
    static constexpr int kTimeoutMs = 2000;

    // A connection to the address; not Connected() when none was made in time.
    static TProbeSocket Connect(int family, const sockaddr* address, socklen_t length);
    // To a Unix socket; abstractName: Linux's abstract namespace, where X servers listen
    // besides the file socket.
    static TProbeSocket ConnectLocal(const std::string& path, bool abstractName);
    // To the first address of host that accepts.
    static TProbeSocket ConnectTcp(const std::string& host, int port);

    TProbeSocket(TProbeSocket&& other) noexcept;
    TProbeSocket& operator=(TProbeSocket&& other) noexcept;
    ~TProbeSocket();
    TProbeSocket(const TProbeSocket&) = delete;
    TProbeSocket& operator=(const TProbeSocket&) = delete;

    bool Connected() const { return FFd >= 0; }
    int Fd() const { return FFd; }

    // Sends all of data; false when that fails or takes too long.
    bool Send(const std::string& data);
    // The first byte that comes back; nothing when the peer closes, fails or keeps silent.
    std::optional<uint8_t> ReceiveByte();

private:
    explicit TProbeSocket(int fd = -1) : FFd(fd) {}
    bool Wait(short events);

    int FFd;
};

}  // namespace platform::qt
