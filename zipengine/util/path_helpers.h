// The engine's helpers on Windows paths and folders: removable-drive tests, the trailing
// separator, resolving a possibly relative path against a folder, and removing an emptied
// folder tree. "\" separates (a "/" is accepted too); everything goes through the platform's
// file system in force, and nothing here raises: platform failures show only in the results.
//
//     ResolvePath("C:\\Data", "Sub\\x.dat", "")   // "C:\\Data\\Sub\\x.dat"
//     ResolvePath("", "", "")                     // the current folder, ending in "\"
//     if (!RemoveFolderTree("C:\\Data\\Moved\\")) ...   // a file is left inside
#pragma once

#include <string>
#include <string_view>

namespace zipengine {

// True when the drive part of name is A: or B: (either case).
bool IsFloppyPath(std::string_view name);

// True for a floppy path, or when the platform reports name's drive as removable; a relative
// name has no drive part, and a drive whose type cannot be read counts as not removable.
bool IsRemovablePath(std::string_view name);

// dir with a trailing "\" unless it already ends in a separator; "" gives "\".
std::string IncludeSeparator(std::string_view dir);

// IncludeSeparator of dir, or of defaultDir when dir is empty.
std::string DirWithSeparator(std::string_view dir, std::string_view defaultDir);

// True when a folder of that name exists.
bool FolderExists(const std::string& dir);

// The full path that path names when read relative to dir (defaultDir when dir is empty, the
// current folder when both are):
// - a path with a drive colon, or a network path, as it is;
// - a path starting with a separator, on the current drive;
// - any other non-empty path, below that folder, with "." and ".." resolved;
// - an empty path: dir itself, as it is when it has a drive colon or names no existing folder,
//   else that folder as a full path ending in "\".
std::string ResolvePath(std::string_view dir, std::string_view path, std::string_view defaultDir);

// Removes the folder dir and every folder below it, deepest first; never deletes a file, so a
// file left anywhere makes it fail. True when dir is gone (also when someone else removed it).
// Stops at the first subfolder that cannot be removed, leaving the folders above it; a link to
// a folder counts as one that cannot be removed, and nothing behind it is touched.
bool RemoveFolderTree(std::string_view dir);

}  // namespace zipengine
