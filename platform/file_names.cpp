/*
 * Splits, joins and resolves Windows-style path text without touching a disk. The public helpers
 * share NamePartStart to find where the name part begins and ExtractFileDrive to find the drive or
 * "\\server\share" root. ExtractRelativePath and ExpandFileNameIn first try the
 * IsExpandedDrivePath shortcut, which returns the input unchanged. Otherwise they break paths into
 * components with SplitComponents and rebuild them with Normalize. MatchesSearchPattern
 * upper-cases both sides and runs a backtracking wildcard match.
 */
#include "platform/file_names.h"

#include <cctype>
#include <vector>

#include "platform/text.h"

namespace platform {

namespace {

// Position just after the last separator or drive colon, 0 when there is none.
size_t NamePartStart(std::string_view name) {
    size_t pos = name.find_last_of("\\/:");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

bool HasDriveLetter(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

bool IsUnc(std::string_view name) {
    return name.size() >= 2 && IsPathSeparator(name[0]) && IsPathSeparator(name[1]);
}

std::vector<std::string> SplitComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (IsPathSeparator(c)) {
            // Runs of separators, and a leading or trailing one, give no empty component: "\a\\b\"
            // splits into a and b.
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

// Resolves "." and ".." of a path below `root` (which ends in "\").
std::string Normalize(const std::string& root, std::string_view rest, bool keepTrailing) {
    std::vector<std::string> kept;
    for (std::string& part : SplitComponents(rest)) {
        if (part == ".") continue;
        if (part == "..") {
            // A ".." at the root has nothing to drop and is ignored, so "C:\..\x" resolves to
            // "C:\x" and never climbs above the root.
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    std::string result = root;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) result += PathDelim;
        result += kept[i];
    }
    // Example: root "C:\" and rest "a/./b\..\c\" with keepTrailing give "C:\a\c\"; "/" separators
    // come out as "\".
    if (keepTrailing && !kept.empty()) result += PathDelim;
    return result;
}

// Whether name is a full drive path that expanding leaves as it is ("X:\" and components that
// are neither empty, "." nor ".." and hold no "/"): most names the engine passes around are.
bool IsExpandedDrivePath(std::string_view name) {
    if (!HasDriveLetter(name) || name.size() < 3 || name[2] != PathDelim) return false;
    // Each component between backslashes is checked. "C:\" alone and "C:\a\" with its trailing
    // separator pass, since the loop stops at the end, while "C:\a\\b" fails on its empty
    // component.
    for (size_t start = 3; start < name.size();) {
        size_t end = name.find(PathDelim, start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find('/') != part.npos) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// "*" and "?" over characters; both sides already upper-cased.
bool WildcardMatch(std::string_view name, std::string_view mask) {
    size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        // A star records where it was met in mask and name. On a later mismatch the match restarts
        // just after the star, with the star taking one more character of name: "*B" against "AAB"
        // retries twice before B meets B.
        if (m < mask.size() && mask[m] == '*') {
            starMask = ++m;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            // A "?" and a star's retry step over CharLength(name, n) bytes rather than a fixed
            // one, while a literal compares one byte at a time.
            n += CharLength(name, n);
            ++m;
        } else if (m < mask.size() && mask[m] == name[n]) {
            ++n;
            ++m;
        } else if (starMask != std::string_view::npos) {
            starName += CharLength(name, starName);
            n = starName;
            m = starMask;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace

bool MatchesSearchPattern(std::string_view name, std::string_view pattern) {
    // Both patterns are accepted outright, which is how "*.*" matches a name without a dot; the
    // general matcher would demand the dot.
    if (pattern == "*.*" || pattern == "*") return true;
    return WildcardMatch(AnsiUpperCase(name), AnsiUpperCase(pattern));
}

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string ExtractFilePath(std::string_view name) {
    return std::string(name.substr(0, NamePartStart(name)));
}

std::string ExtractFileDir(std::string_view name) {
    size_t start = NamePartStart(name);
    // The separator is dropped only when it ends a folder name: "C:\Data\x" gives "C:\Data", while
    // "C:\x" keeps "C:\" and "\\x" keeps "\\".
    if (start > 1 && IsPathSeparator(name[start - 1]) && name[start - 2] != ':' &&
        !IsPathSeparator(name[start - 2])) {
        --start;
    }
    return std::string(name.substr(0, start));
}

std::string ExtractFileName(std::string_view name) {
    return std::string(name.substr(NamePartStart(name)));
}

std::string ExtractFileExt(std::string_view name) {
    size_t dot = name.find_last_of(".\\/:");
    // Searching for the last dot, separator or colon together means that a dot followed by a later
    // separator never counts: "C:\a.b\c" has no extension.
    if (dot == std::string_view::npos || name[dot] != '.') return {};
    return std::string(name.substr(dot));
}

std::string ChangeFileExt(std::string_view name, std::string_view extension) {
    size_t dot = name.find_last_of(".\\/:");
    size_t stemEnd = (dot != std::string_view::npos && name[dot] == '.') ? dot : name.size();
    return std::string(name.substr(0, stemEnd)) + std::string(extension);
}

std::string ExtractFileDrive(std::string_view name) {
    if (HasDriveLetter(name)) return std::string(name.substr(0, 2));
    if (!IsUnc(name)) return {};
    // "\\server\share": two separators, the server, one separator, the share.
    size_t serverEnd = name.find_first_of("\\/", 2);
    // "\\server" with no separator after the server is its own root; substr with npos likewise
    // keeps all of "\\server\share" when nothing follows the share.
    if (serverEnd == std::string_view::npos) return std::string(name);
    size_t shareEnd = name.find_first_of("\\/", serverEnd + 1);
    return std::string(name.substr(0, shareEnd));
}

std::string IncludeTrailingPathDelimiter(std::string_view name) {
    std::string result(name);
    if (result.empty() || !IsPathSeparator(result.back())) result += PathDelim;
    return result;
}

std::string ExcludeTrailingPathDelimiter(std::string_view name) {
    std::string result(name);
    if (!result.empty() && IsPathSeparator(result.back())) result.pop_back();
    return result;
}

std::string ExtractRelativePath(std::string_view baseName, std::string_view destName) {
    // A name below the base folder, both plain full paths: the rest of the name, as it is.
    const std::string_view baseFolder = baseName.substr(0, NamePartStart(baseName));
    // The shortcut needs the base folder to end in "\"; a base whose last delimiter is "/" or ":"
    // takes the general path below.
    if (IsExpandedDrivePath(baseFolder) && IsExpandedDrivePath(destName) &&
        destName.size() > baseFolder.size() && baseFolder.back() == PathDelim &&
        SameText(destName.substr(0, baseFolder.size()), baseFolder)) {
        return std::string(destName.substr(baseFolder.size()));
    }
    std::string baseDrive = ExtractFileDrive(baseName);
    std::string destDrive = ExtractFileDrive(destName);
    if (!SameText(baseDrive, destDrive)) return std::string(destName);

    std::vector<std::string> baseDirs =
        SplitComponents(ExtractFilePath(baseName).substr(baseDrive.size()));
    std::vector<std::string> destDirs =
        SplitComponents(ExtractFilePath(destName).substr(destDrive.size()));
    size_t common = 0;
    // Example: base "C:\A\B\f" and dest "C:\A\C\g" share one folder, A, so one "..\" climbs out of
    // B and the result is "..\C\g".
    while (common < baseDirs.size() && common < destDirs.size() &&
           SameText(baseDirs[common], destDirs[common])) {
        ++common;
    }
    std::string result;
    for (size_t i = common; i < baseDirs.size(); ++i) result += "..\\";
    for (size_t i = common; i < destDirs.size(); ++i) result += destDirs[i] + PathDelim;
    return result + ExtractFileName(destName);
}

std::string ExpandFileNameIn(std::string_view name, std::string_view currentDir) {
    if (name.empty()) return std::string(currentDir);
    if (IsExpandedDrivePath(name)) return std::string(name);
    bool trailing = IsPathSeparator(name.back());
    if (IsUnc(name)) {
        std::string root = ExtractFileDrive(name);
        for (char& c : root) c = IsPathSeparator(c) ? PathDelim : c;
        // The root's separators become "\", so "//srv/share/a/../b" expands to "\\srv\share\b".
        return Normalize(IncludeTrailingPathDelimiter(root), name.substr(root.size()), trailing);
    }
    std::string currentDrive = ExtractFileDrive(currentDir);
    if (HasDriveLetter(name)) {
        std::string drive(name.substr(0, 2));
        std::string_view rest = name.substr(2);
        if (!rest.empty() && IsPathSeparator(rest[0]))
            return Normalize(drive + PathDelim, rest, trailing);
        // "X:name" is relative to the current folder when that lies on X, else to X's root.
        if (SameText(drive, currentDrive)) {
            std::string base = IncludeTrailingPathDelimiter(currentDir);
            // The current folder is read as a folder, so in "C:\Work" the name "C:" alone gives
            // "C:\Work\" and "C:x" gives "C:\Work\x".
            return Normalize(currentDrive + PathDelim,
                             base.substr(currentDrive.size()) + std::string(rest),
                             trailing || rest.empty());
        }
        return Normalize(drive + PathDelim, rest, trailing);
    }
    // A leading separator means the root of the current drive: "\x" in "C:\Work" gives "C:\x".
    if (IsPathSeparator(name[0])) return Normalize(currentDrive + PathDelim, name, trailing);
    std::string base = IncludeTrailingPathDelimiter(currentDir);
    // A plain relative name is appended to the current folder and resolved there: "..\b" in
    // "C:\Work\Sub" gives "C:\Work\b".
    return Normalize(currentDrive + PathDelim, base.substr(currentDrive.size()) + std::string(name),
                     trailing);
}

}  // namespace platform
