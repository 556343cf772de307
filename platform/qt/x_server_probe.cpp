/*
 * Checks whether the X server named by a DISPLAY-style string will accept this program by sending
 * the X11 connection setup itself. ConnectToDisplay parses the string and opens a Unix or TCP
 * socket through TProbeSocket. AuthAddressOf and FindCookie then look up the matching cookie in
 * the X authority file, and SetupRequest builds the message; the first byte of the reply decides.
 * A socket that passed is kept in gHeld, under gHeldMutex, until ReleaseXServerProbe or the next
 * success replaces it.
 */
#include "platform/qt/x_server_probe.h"

#include <X11/Xauth.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/qt/probe_socket.h"

namespace platform::qt {

namespace {

// Address families of the authority file besides FamilyLocal (X11/X.h's numbers).
constexpr unsigned short kFamilyInternet = 0;
constexpr unsigned short kFamilyInternet6 = 6;
// Any other first byte, or none within the timeout, counts as refused.
constexpr uint8_t kSetupSuccess = 1;
constexpr char kCookieKind[] = "MIT-MAGIC-COOKIE-1";

struct TConnection {
    TProbeSocket Socket;
    std::string Number;  // the display number, which the authority file's entries name
};

std::optional<TConnection> ConnectToDisplay(const std::string& display) {
    // The last colon splits, so an IPv6 host keeps its own colons: "[::1]:0" gives host "[::1]"
    // and number "0".
    size_t colon = display.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    // The screen part is dropped: ":0.1" gives "0".
    number = number.substr(0, number.find('.'));
    // Digits only and at most five of them, so the stoi below cannot throw or overflow.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
        number.size() > 5) {
        return std::nullopt;
    }
    // "host::0" leaves a host that ends in ':'.
    if (!host.empty() && host.back() == ':') return std::nullopt;  // DECnet
    std::string protocol;
    // A "protocol/host" prefix such as "tcp/name:0" is split off; a host that begins with '/' is a
    // socket path and is left whole.
    if (size_t slash = host.find('/'); slash != std::string::npos && host[0] != '/') {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    if (!host.empty() && host[0] == '/') {
        return TConnection{TProbeSocket::ConnectLocal(host, false), number};
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    // Unix sockets are used for an empty host, "unix" or the unix protocol, unless tcp, inet or
    // inet6 was asked for. ":1" tries the abstract name, then the file.
    if ((host.empty() || host == "unix" || protocol == "unix") && protocol != "tcp" &&
        protocol != "inet" && protocol != "inet6") {
        std::string socket = "/tmp/.X11-unix/X" + number;
        TProbeSocket connected = TProbeSocket::ConnectLocal(socket, true);
        if (!connected.Connected()) connected = TProbeSocket::ConnectLocal(socket, false);
        return TConnection{std::move(connected), number};
    }
    // X servers listen on TCP port 6000 plus the display number, so "name:2" connects to 6002.
    int port = 6000 + std::stoi(number);
    // An explicit TCP display with no host goes to localhost.
    return TConnection{TProbeSocket::ConnectTcp(host.empty() ? "localhost" : host, port), number};
}

struct TAuthAddress {
    unsigned short Family = FamilyLocal;
    std::string Address;
};

std::string HostName() {
    char name[256] = {};
    // Reads at most 255 bytes into a zeroed buffer, so the name is terminated even when it is cut
    // short.
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    return name;
}

// How the authority file names the server at the other end: a local one (a Unix socket or the
// loopback) by this machine's name, a remote one by its address.
TAuthAddress AuthAddressOf(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    const uint8_t* ipv4 = nullptr;
    if (peer.ss_family == AF_INET) {
        ipv4 = reinterpret_cast<const uint8_t*>(&reinterpret_cast<sockaddr_in*>(&peer)->sin_addr);
    } else if (peer.ss_family == AF_INET6) {
        const in6_addr& address = reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&address)) {
            ipv4 = address.s6_addr + 12;
        } else if (!IN6_IS_ADDR_LOOPBACK(&address)) {
            return {kFamilyInternet6,
                    std::string(reinterpret_cast<const char*>(address.s6_addr), 16)};
        }
    }
    // The 127 network and the IPv6 loopback fall through to the host name, as a Unix socket does.
    if (ipv4 != nullptr && ipv4[0] != 127) {
        return {kFamilyInternet, std::string(reinterpret_cast<const char*>(ipv4), 4)};
    }
    return {FamilyLocal, HostName()};
}

struct TCookie {
    std::string Name;
    std::string Data;
};

std::optional<TCookie> FindCookie(const TAuthAddress& address, const std::string& number) {
    char kind[sizeof(kCookieKind)];
    // Copied into a writable array because the call takes char**; the length leaves out the
    // terminator.
    std::memcpy(kind, kCookieKind, sizeof(kind));
    char* kinds[] = {kind};
    const int kindLengths[] = {static_cast<int>(sizeof(kind) - 1)};
    Xauth* found = XauGetBestAuthByAddr(
        address.Family, static_cast<unsigned>(address.Address.size()), address.Address.data(),
        static_cast<unsigned>(number.size()), number.data(), 1, kinds, kindLengths);
    // With no entry the request goes without a cookie, and the server decides alone.
    if (found == nullptr) return std::nullopt;
    // Copied before XauDisposeAuth frees the entry.
    TCookie cookie{std::string(found->name, found->name_length),
                   std::string(found->data, found->data_length)};
    XauDisposeAuth(found);
    return cookie;
}

// The connection setup, little-endian, protocol 11.0, with the cookie when there is one.
std::string SetupRequest(const std::optional<TCookie>& cookie) {
    const std::string name = cookie ? cookie->Name : "";
    const std::string data = cookie ? cookie->Data : "";
    // The byte-order byte, then one unused byte.
    std::string request = {'l', '\0'};
    // Low byte first, so 11 becomes 0x0B 0x00.
    auto put16 = [&](size_t value) {
        request += static_cast<char>(value & 0xFF);
        request += static_cast<char>((value >> 8) & 0xFF);
    };
    auto putPadded = [&](const std::string& text) {
        request += text;
        // Pads to a multiple of four: the 18-byte kind name gets two zeros, and a 16-byte cookie
        // gets none.
        request.append((4 - text.size() % 4) % 4, '\0');
    };
    // Major and minor version, name and data lengths, then two unused bytes; without a cookie the
    // request is these 12 bytes alone.
    put16(11);
    put16(0);
    put16(name.size());
    put16(data.size());
    put16(0);
    putPadded(name);
    putPadded(data);
    return request;
}

std::mutex gHeldMutex;
std::optional<TProbeSocket> gHeld;

}  // namespace

bool XServerAdmits(const std::string& display) {
    std::optional<TConnection> connection = ConnectToDisplay(display);
    if (!connection || !connection->Socket.Connected()) return false;
    TProbeSocket& socket = connection->Socket;
    auto cookie = FindCookie(AuthAddressOf(socket.Fd()), connection->Number);
    // A nullopt from ReceiveByte never equals kSetupSuccess, so silence counts as refused.
    if (!socket.Send(SetupRequest(cookie)) || socket.ReceiveByte() != kSetupSuccess) return false;
    std::lock_guard lock(gHeldMutex);
    gHeld = std::move(socket);  // the one held before goes only now
    return true;
}

void ReleaseXServerProbe() {
    std::lock_guard lock(gHeldMutex);
    // Resetting the optional runs the socket's destructor, which closes the descriptor.
    gHeld.reset();
}

}  // namespace platform::qt
