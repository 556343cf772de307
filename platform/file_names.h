// The framework's file-name helpers on Windows paths: "\" separates (a "/" is accepted too),
// "C:" is a drive and "\\server\share" a network path. Pure text: nothing here touches a disk.
//
//     ExtractFilePath("C:\\Data\\TlyData.zip")      // "C:\\Data\\"
//     ChangeFileExt("C:\\Data\\TlyData.zip", ".z01") // "C:\\Data\\TlyData.z01"
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr char PathDelim = '\\';
constexpr char DriveDelim = ':';

// True for "\" and "/".
bool IsPathSeparator(char c);

// The folder part, up to and including the last separator or drive colon.
std::string ExtractFilePath(std::string_view name);
// The folder part without its trailing separator ("C:\Data\x" gives "C:\Data").
std::string ExtractFileDir(std::string_view name);
// The part after the last separator or drive colon.
std::string ExtractFileName(std::string_view name);
// The extension with its dot (".zip"), or empty; a dot inside a folder name does not count.
std::string ExtractFileExt(std::string_view name);
// The name with its extension replaced by `extension` (which carries its dot, or is empty).
std::string ChangeFileExt(std::string_view name, std::string_view extension);
// "C:" for a drive path, "\\server\share" for a network path, empty otherwise.
std::string ExtractFileDrive(std::string_view name);

std::string IncludeTrailingPathDelimiter(std::string_view name);
std::string ExcludeTrailingPathDelimiter(std::string_view name);

// The path of destName relative to the folder of baseName (a name ending in "\" is a folder),
// with "..\" where it climbs; destName unchanged when the drives differ. Letter case does not
// matter when folders are compared.
std::string ExtractRelativePath(std::string_view baseName, std::string_view destName);

// The file search's name match: "*" any run of characters, "?" one character, without regard
// to case; "*.*" matches every name, also one without a dot.
bool MatchesSearchPattern(std::string_view name, std::string_view pattern);

// The full path that name stands for when read in the folder currentDir (a full path itself):
// "/" becomes "\", "." and ".." components are resolved (never above the root), a leading "\"
// means the root of currentDir's drive, "X:name" a name relative to drive X. A trailing
// separator is kept. Network paths keep their "\\server\share" root.
std::string ExpandFileNameIn(std::string_view name, std::string_view currentDir);

}  // namespace platform
