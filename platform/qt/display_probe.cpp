#include "platform/qt/display_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/qt/qt_gui.h"

namespace platform::qt {

namespace {

constexpr int kConnectTimeoutMs = 2000;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        std::string_view part =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!part.empty()) parts.emplace_back(part);
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

class TSocket {
public:
    explicit TSocket(int fd) : FFd(fd) {}
    ~TSocket() {
        if (FFd >= 0) close(FFd);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

// A connection that is still being made counts once it completes within the timeout; a full
// backlog (EAGAIN) still means someone listens.
bool Connect(int family, const sockaddr* address, socklen_t length) {
    TSocket socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.Fd() < 0) return false;
    if (connect(socket.Fd(), address, length) == 0) return true;
    if (errno == EAGAIN) return true;
    if (errno != EINPROGRESS) return false;
    pollfd waiting{socket.Fd(), POLLOUT, 0};
    if (poll(&waiting, 1, kConnectTimeoutMs) != 1) return false;
    int error = 0;
    socklen_t size = sizeof(error);
    return getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// abstractName: Linux's abstract namespace, where X servers listen besides the file socket.
bool ConnectLocal(const std::string& path, bool abstractName) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    size_t offset = abstractName ? 1 : 0;
    if (path.empty() || path.size() + offset + 1 > sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                         (abstractName ? 0 : 1));
    return Connect(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

bool ConnectTcp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool connected = false;
    for (addrinfo* at = found; at != nullptr && !connected; at = at->ai_next) {
        connected = Connect(at->ai_family, at->ai_addr, at->ai_addrlen);
    }
    freeaddrinfo(found);
    return connected;
}

// DISPLAY is [protocol/][host]:number[.screen]; a host starting with "/" is a socket path.
bool XServerAnswers() {
    std::string display = Env("DISPLAY");
    size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
        number.size() > 5) {
        return false;
    }
    if (!host.empty() && host.back() == ':') return false;  // DECnet
    std::string protocol;
    if (size_t slash = host.find('/'); slash != std::string::npos && host[0] != '/') {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    if (!host.empty() && host[0] == '/') return ConnectLocal(host, false);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if ((host.empty() || host == "unix" || protocol == "unix") && protocol != "tcp" &&
        protocol != "inet" && protocol != "inet6") {
        std::string socket = "/tmp/.X11-unix/X" + number;
        return ConnectLocal(socket, true) || ConnectLocal(socket, false);
    }
    return ConnectTcp(host.empty() ? "localhost" : host, 6000 + std::stoi(number));
}

bool WaylandAnswers() {
    std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) name = "wayland-0";  // libwayland's own default
    if (name[0] == '/') return ConnectLocal(name, false);
    std::string runtime = Env("XDG_RUNTIME_DIR");
    return !runtime.empty() && ConnectLocal(runtime + "/" + name, false);
}

// The folders Qt loads platform plugins from, in its own order of search.
std::vector<std::string> PluginFolders() {
    std::vector<std::string> folders = Split(Env("QT_QPA_PLATFORM_PLUGIN_PATH"), ':');
    for (const auto& path : Split(Env("QT_PLUGIN_PATH"), ':')) {
        folders.push_back(path + "/platforms");
    }
    folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
    return folders;
}

// Plugin files are named after their key, except the generic Wayland one.
bool PluginInstalled(const std::string& key) {
    std::string file = key == "wayland" ? "libqwayland-generic.so" : "libq" + key + ".so";
    std::error_code error;
    for (const auto& folder : PluginFolders()) {
        if (std::filesystem::exists(folder + "/" + file, error)) return true;
    }
    return false;
}

bool PlatformUsable(const std::string& entry) {
    std::string key = entry.substr(0, entry.find(':'));
    if (key.empty() || !PluginInstalled(key)) return false;
    if (key == "xcb") return XServerAnswers();
    if (key.starts_with("wayland")) return WaylandAnswers();
    return true;
}

}  // namespace

std::vector<std::string> UsablePlatforms() {
    std::vector<std::string> wanted = Split(Env("QT_QPA_PLATFORM"), ';');
    if (wanted.empty()) {
        wanted = {"xcb"};
        if (!Env("WAYLAND_DISPLAY").empty()) {
            auto at = Env("XDG_SESSION_TYPE") == "wayland" ? wanted.begin() : wanted.end();
            wanted.insert(at, "wayland");
        }
    }
    std::vector<std::string> usable;
    for (const auto& entry : wanted) {
        if (PlatformUsable(entry)) usable.push_back(entry);
    }
    return usable;
}

bool DisplayAvailable() {
    return !UsablePlatforms().empty();
}

}  // namespace platform::qt
