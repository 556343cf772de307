/*
 * Decides which Qt platforms can start, without starting Qt. It takes the entries of
 * QT_QPA_PLATFORM, or a default list of xcb and possibly Wayland, and looks for each entry's
 * plugin file in Qt's plugin folders. For xcb and Wayland entries it then probes the display
 * itself. DisplayAvailable reduces the on-screen question to yes or no.
 */
#include "platform/qt/display_probe.h"

#include <QLibraryInfo>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/qt/probe_socket.h"
#include "platform/qt/qt_gui.h"
#include "platform/qt/x_server_probe.h"

namespace platform::qt {

namespace {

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

bool WaylandAnswers() {
    std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) name = "wayland-0";  // libwayland's own default
    // An absolute WAYLAND_DISPLAY is the socket path itself; otherwise it names a socket under
    // XDG_RUNTIME_DIR, and without that folder there is nothing to try.
    if (name[0] == '/') return TProbeSocket::ConnectLocal(name, false).Connected();
    std::string runtime = Env("XDG_RUNTIME_DIR");
    return !runtime.empty() && TProbeSocket::ConnectLocal(runtime + "/" + name, false).Connected();
}

// The folders Qt loads platform plugins from, in its own order of search.
std::vector<std::string> PluginFolders() {
    // Explicit platform folders come first, then each QT_PLUGIN_PATH entry's platforms subfolder,
    // then Qt's built-in plugins folder.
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
    // The error_code overload makes an unreadable folder count as not found instead of throwing.
    std::error_code error;
    for (const auto& folder : PluginFolders()) {
        if (std::filesystem::exists(folder + "/" + file, error)) return true;
    }
    return false;
}

bool PlatformUsable(const std::string& entry, TPlatformUse use) {
    // Options after ':' are ignored for the checks: "offscreen:fontengine=freetype" is tested as
    // "offscreen", but the entry is returned whole.
    std::string key = entry.substr(0, entry.find(':'));
    if (key.empty() || !PluginInstalled(key)) return false;
    // offscreen and minimal show no windows, so they do not count for OnScreen.
    if (use == TPlatformUse::OnScreen && (key == "offscreen" || key == "minimal")) return false;
    if (key == "xcb") return XServerAdmits(Env("DISPLAY"));
    // starts_with also takes keys such as "wayland-egl", which need the same compositor.
    if (key.starts_with("wayland")) return WaylandAnswers();
    return true;
}

}  // namespace

std::vector<std::string> UsablePlatforms(TPlatformUse use) {
    std::vector<std::string> wanted = Split(Env("QT_QPA_PLATFORM"), ';');
    if (wanted.empty()) {
        wanted = {"xcb"};
        if (!Env("WAYLAND_DISPLAY").empty()) {
            // Wayland goes ahead of xcb in a Wayland session and after it otherwise, giving
            // {"wayland","xcb"} or {"xcb","wayland"}.
            auto at = Env("XDG_SESSION_TYPE") == "wayland" ? wanted.begin() : wanted.end();
            wanted.insert(at, "wayland");
        }
    }
    std::vector<std::string> usable;
    for (const auto& entry : wanted) {
        if (PlatformUsable(entry, use)) usable.push_back(entry);
    }
    return usable;
}

bool DisplayAvailable() {
    return !UsablePlatforms(TPlatformUse::OnScreen).empty();
}

}  // namespace platform::qt
