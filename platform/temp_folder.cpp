#include "platform/temp_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/exception.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/wine_prefix.h"

namespace platform {

namespace {

constexpr HKEY kCurrentUser = 0x80000001;
constexpr const char* kUserEnvironment = "\\Environment";
constexpr const char* kVolatileEnvironment = "\\Volatile Environment";
constexpr const char* kSystemEnvironment =
    "\\System\\CurrentControlSet\\Control\\Session Manager\\Environment";

std::string ReadValue(HKEY root, const std::string& key, const std::string& name) {
    TRegistry registry(KEY_READ);
    registry.SetRootKey(root);
    if (!registry.OpenKey(key, false)) return {};
    try {
        return registry.ReadString(name);
    } catch (const Exception&) {
        return {};  // a value of another type names no folder
    }
}

// Wine names the profile folder after the host's login name.
std::string UserName() {
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return user;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr) return entry->pw_name;
    return "user";
}

std::string ProfileFolder() {
    std::string profile = ReadValue(kCurrentUser, kVolatileEnvironment, "USERPROFILE");
    return profile.empty() ? "C:\\users\\" + UserName() : profile;
}

// A variable of the environment that Windows builds for the user: the user's own values before
// the volatile ones and the system's.
std::string EnvironmentValue(const std::string& name) {
    for (const char* key : {kUserEnvironment, kVolatileEnvironment}) {
        std::string value = ReadValue(kCurrentUser, key, name);
        if (!value.empty()) return value;
    }
    std::string value = ReadValue(HKEY_LOCAL_MACHINE, kSystemEnvironment, name);
    if (value.empty() && AnsiCompareText(name, "USERPROFILE") == 0) return ProfileFolder();
    return value;
}

// Expands %NAME% references; nothing when one of them has no value (or refers to itself).
std::optional<std::string> ExpandVariables(const std::string& text, int depth = 0) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find('%', pos);
        size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) {
            out += text.substr(pos);
            break;
        }
        out += text.substr(pos, open - pos);
        std::string value = EnvironmentValue(text.substr(open + 1, close - open - 1));
        if (value.empty() || depth > 8) return std::nullopt;
        auto expanded = ExpandVariables(value, depth + 1);
        if (!expanded) return std::nullopt;
        out += *expanded;
        pos = close + 1;
    }
    return out;
}

// Makes the folder exist, creating its missing parents but never a drive.
bool EnsureFolder(TFileSystem& files, const std::string& folder) {
    std::string dir = ExcludeTrailingPathDelimiter(folder);
    if (files.DirectoryExists(IncludeTrailingPathDelimiter(dir))) return true;
    std::string parent = ExtractFileDir(dir);
    if (dir.size() <= 3 || parent == dir) return false;
    return EnsureFolder(files, parent) && files.CreateDir(dir);
}

// The folder when it lies on a mapped drive and exists or could be created.
std::optional<std::string> UsableFolder(TFileSystem& files, const std::string& folder) {
    if (ExtractFileDrive(folder).size() != 2 || !files.HostPath(folder)) return std::nullopt;
    std::string full = IncludeTrailingPathDelimiter(folder);
    if (!EnsureFolder(files, full)) return std::nullopt;
    return full;
}

std::string HostTempFolder(TFileSystem& files) {
    const char* tmp = std::getenv("TMPDIR");
    std::string host = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    auto name = files.WindowsPath(host);
    if (name) return IncludeTrailingPathDelimiter(*name);
    std::string windows = host;
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return IncludeTrailingPathDelimiter("Z:" + windows);
}

}  // namespace

std::string WineTempFolder(TFileSystem& files) {
    if (WinePrefix()) {
        if (auto temp = ExpandVariables(ReadValue(kCurrentUser, kUserEnvironment, "TEMP"))) {
            if (!temp->empty()) {
                if (auto folder = UsableFolder(files, *temp)) return *folder;
            }
        }
        if (auto folder = UsableFolder(files, ProfileFolder() + "\\Temp")) return *folder;
    }
    return HostTempFolder(files);
}

}  // namespace platform
