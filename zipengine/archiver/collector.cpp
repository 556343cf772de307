#include "zipengine/archiver/collector.h"

#include <algorithm>
#include <string_view>

#include "platform/critical_section.h"
#include "platform/exception.h"
#include "platform/file_names.h"
#include "platform/host_names.h"
#include "platform/text.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_array.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/format/dos_time.h"
#include "zipengine/format/records.h"
#include "zipengine/format/stored_names.h"
#include "zipengine/util/errors.h"
#include "zipengine/util/mask.h"
#include "zipengine/util/path_helpers.h"

namespace zipengine {

namespace {

using platform::IsPathSeparator;
using platform::TSearchRec;

// A file without attributes passes the file search only when the search asks for every
// ordinary kind of file.
constexpr uint32_t kOrdinaryFiles =
    platform::faArchive | platform::faReadOnly | platform::faHidden | platform::faSysFile;
// The folder listing: folders, hidden and system ones included.
constexpr uint32_t kFolderListing =
    platform::faDirectory | platform::faHidden | platform::faSysFile;
// Whatever a file can be, for reading the entry of one named file.
constexpr uint32_t kAnyFileButFolders = kOrdinaryFiles | platform::faVolumeID;

bool HasWildcards(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool HasSeparator(std::string_view text) {
    return text.find_first_of("\\/") != std::string_view::npos;
}

bool IsFolder(const TSearchRec& found) {
    return (found.Attr & platform::faDirectory) != 0;
}

std::string WithBackslashes(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && platform::AnsiLowerCase(text.substr(0, prefix.size())) ==
                                               platform::AnsiLowerCase(prefix);
}

// The full path of a folder, without a trailing separator unless it is a drive's root.
std::string FullFolder(const std::string& dir) {
    std::string full = platform::ExpandFileName(dir);
    if (full.size() > 1 && IsPathSeparator(full.back()) && full[full.size() - 2] != ':') {
        full.pop_back();
    }
    return full;
}

// The full path of a folder with a trailing separator, ready to take a name.
std::string FullFolderPrefix(const std::string& dir) {
    return IncludeSeparator(FullFolder(dir));
}

// The last component of a path, a trailing separator ignored.
std::string LastComponent(std::string_view path) {
    return platform::ExtractFileName(platform::ExcludeTrailingPathDelimiter(path));
}

// Drops the drive ("C:") or the network server ("\\server\") from a name, then one leading
// separator.
std::string WithoutDrive(std::string name) {
    size_t colon = name.find(':');
    if (colon != std::string::npos) {
        name.erase(0, colon + 1);
    } else {
        for (size_t i = 0; i + 1 < name.size(); ++i) {
            if (!IsPathSeparator(name[i]) || !IsPathSeparator(name[i + 1])) continue;
            size_t serverEnd = name.find_first_of("\\/", i + 2);
            name.erase(0, serverEnd == std::string::npos ? name.size() : serverEnd + 1);
            break;
        }
    }
    if (!name.empty() && IsPathSeparator(name.front())) name.erase(0, 1);
    return name;
}

// The file search reports no errors: a folder that cannot be listed holds nothing.
std::vector<TSearchRec> ListEntries(const std::string& pattern, uint32_t attr) {
    try {
        return platform::FindFiles(pattern, attr);
    } catch (const platform::Exception&) {
        return {};
    }
}

// The attributes of a collected path as an item takes them: a file's own, faDirectory for a
// folder, faArchive for what is gone.
uint32_t AttributesOnDisk(const std::string& path) {
    if (platform::FileExists(path)) {
        const int32_t attr = platform::FileGetAttr(path);
        return attr >= 0 ? static_cast<uint32_t>(attr) : platform::faArchive;
    }
    return FolderExists(path) ? platform::faDirectory : platform::faArchive;
}

// The same from the entry that a folder listing gave for the path.
uint32_t AttributesOfFound(const TSearchRec& found) {
    return IsFolder(found) ? platform::faDirectory : found.Attr & ~platform::faSymLink;
}

// The entry of one file named by a path, with its name as the disk writes it.
TSearchRec NamedFile(const std::string& path) {
    TSearchRec found;
    found.Name = platform::ExtractFileName(path);
    int32_t attr = platform::FileGetAttr(path);
    found.Attr = attr < 0 ? platform::faArchive : static_cast<uint32_t>(attr);
    for (const TSearchRec& entry : ListEntries(path, kAnyFileButFolders)) {
        if (platform::SameText(entry.Name, found.Name)) return entry;
    }
    return found;
}

}  // namespace

platform::TCriticalSection& CollectionLock() {
    static platform::TCriticalSection lock;
    return lock;
}

std::string StoredNameFor(const std::string& path, const std::string& root,
                          TZFStorePathMode storePath) {
    std::string rootFull = FullFolder(root);
    std::string full = ResolvePath(rootFull, path, "");
    if (!full.empty() && IsPathSeparator(full.back())) full.pop_back();
    if (!full.empty() && full.back() == '.') full.pop_back();

    std::string name;
    switch (storePath) {
        case spNoPath:
            name = platform::ExtractFileName(full);
            break;
        case spRelativePath:
            name = platform::ExtractRelativePath(IncludeSeparator(rootFull), full);
            // A file outside the root keeps its full path rather than climbing with "..".
            if (name.find("..\\") != std::string::npos || name.find("../") != std::string::npos) {
                name = full;
            }
            break;
        case spFullPath:
            name = full;
            break;
        case spFullPathWithDrive:
            // A bare "X:" would expand to the current folder of that drive.
            name = platform::ExpandFileName(full.ends_with(':') ? full + "\\" : full);
            break;
    }
    if (storePath != spFullPathWithDrive) name = WithoutDrive(std::move(name));
    std::replace(name.begin(), name.end(), '\\', '/');
    return platform::PortableFormOfWindowsName(name);
}

TResolvedMask ResolveMask(const std::string& mask, const std::string& dir) {
    if (mask.empty()) return {};
    std::string dirFull = FullFolderPrefix(dir);
    if (IsPathSeparator(mask[0])) {
        if (mask.size() == 1) return {FullFolder(dir), false};
        if (IsPathSeparator(mask[1])) return {mask, false};
        return {dirFull + mask.substr(1), false};
    }
    if (mask.size() >= 2 && mask[0] == '.' && IsPathSeparator(mask[1])) {
        return {dirFull + mask.substr(2), false};
    }
    if (mask.find(':') != std::string::npos) return {mask, false};
    if (mask.find("..\\") != std::string::npos || mask.find("../") != std::string::npos) {
        return {mask, false};
    }
    return {dirFull + mask, true};
}

bool MatchesFileMask(const std::string& fileName, const std::string& mask, bool isDir,
                     const std::string& searchBase) {
    if (mask == "*.*") return true;
    if (mask.empty()) return false;
    std::string name = WithBackslashes(fileName);
    std::string pattern = WithBackslashes(mask);
    const bool bareName = !HasSeparator(pattern);
    if (isDir) {
        // Folders compare with a trailing separator on both sides, so that "Sub" names the
        // folder and not a file; a mask ending in "*" already covers it.
        name = IncludeSeparator(name);
        if (pattern.back() != '*') pattern = IncludeSeparator(pattern);
    }

    bool relative = false;
    if (pattern.find(':') == std::string::npos) {
        TResolvedMask resolved = ResolveMask(pattern, searchBase);
        relative = resolved.Relative;
        if (!relative) pattern = resolved.Pattern;
    }

    if (relative) {
        if (bareName) return MatchesMask(LastComponent(name), WithBackslashes(mask));
        std::string relativeName =
            platform::ExtractRelativePath(FullFolderPrefix(searchBase), name);
        return MatchesMask(relativeName, pattern);
    }

    // Absolute: the mask's own folder, or with "*.*" everything below it.
    pattern = platform::ExpandFileName(pattern);
    std::string nameFolder = platform::AnsiLowerCase(platform::ExtractFilePath(name));
    std::string maskFolder = platform::AnsiLowerCase(platform::ExtractFilePath(pattern));
    if (nameFolder == maskFolder) return MatchesMask(name, pattern);
    return platform::ExtractFileName(pattern) == "*.*" &&
           StartsWithText(nameFolder, std::string_view(pattern).substr(0, pattern.size() - 3));
}

uint16_t StoredNameLength(const std::string& name, bool oemFileNames,
                          const TZFBaseArchiver& archiver) {
    size_t length = EncodeStoredName(name, oemFileNames).size();
    if (length > kMarked16) throw EZFException::CreateFmt(neFileNameTooLong, &archiver, {name});
    return static_cast<uint16_t>(length);
}

TZFFileCollector::TZFFileCollector(TZFBaseArchiver& archiver, const platform::TStringList& masks,
                                   int32_t searchAttr, bool recurse, bool move,
                                   const platform::TStringList& exclusions)
    : FArchiver(archiver),
      FMasks(masks),
      FSearchAttr(searchAttr),
      FRecurse(recurse),
      FMove(move),
      FExclusions(exclusions),
      FSearchBase(FullFolder(archiver.BaseDir())) {
    Directory();  // no open archive: native error 13
    // Searching a folder that is not there would find nothing and call it done.
    if (!archiver.BaseDir().empty() && !FolderExists(FSearchBase)) {
        throw EZFException::CreateFmt(neBaseFolderNotFound, &archiver, {archiver.BaseDir()});
    }
    CollectOwnArchiveFiles();
}

void TZFFileCollector::Run() {
    // Copies: a handler may change the list while its masks are searched.
    for (int i = 0; i < FMasks.Count(); ++i) {
        std::string mask = FMasks[i];
        const int64_t foundBefore = FFound;
        SearchMask(FSearchBase, FSearchBase, mask, FRecurse);
        if (!mask.empty() && FFound == foundBefore) FUnmatched.push_back(mask);
    }
}

platform::TFolderListing TZFFileCollector::List(const std::string& pattern, uint32_t attr,
                                                bool reportEntries, bool foldersOnly) {
    const std::string folder = platform::ExtractFilePath(pattern);
    for (;;) {
        platform::TFolderListing listing;
        try {
            platform::TFileSystem& files = platform::FileSystem();
            listing =
                foldersOnly ? files.ListSubfolders(pattern, attr) : files.ListFolder(pattern, attr);
        } catch (const platform::Exception&) {
            listing.Unreadable = true;
        }
        bool retry = false;
        if (listing.Unreadable) {
            const std::string name = FullFolder(folder.empty() ? "." : folder);
            retry = Report(name, EZFException::CreateFmt(neCannotListFolder, &FArchiver, {name}));
        } else if (reportEntries) {
            for (const std::string& unseen : listing.Unexamined) {
                const std::string path = FullFolderPrefix(folder) + unseen;
                if (IsExcluded(path, false)) continue;
                retry =
                    Report(path, EZFException::CreateFmt(neCannotOpenSource, &FArchiver, {path})) ||
                    retry;
            }
        }
        if (!retry) return listing;
    }
}

bool TZFFileCollector::Report(const std::string& fileName, const EZFException& failure) {
    if (!FReported.insert(fileName).second) return false;
    TZFAction action = fxaIgnore;
    FArchiver.DoProcessFileFailure(fileName, FMove ? poMove : poAdd, failure.NativeError(),
                                   failure.ErrorCode(), failure.Message(), action);
    if (action == fxaAbort) throw failure;
    if (action != fxaRetry) return false;
    FReported.erase(fileName);
    return true;
}

void TZFFileCollector::SearchMask(const std::string& dir, const std::string& root,
                                  const std::string& mask, bool recurse) {
    if (mask.empty()) return;
    const TResolvedMask resolved = ResolveMask(mask, dir);
    const std::string& pattern = resolved.Pattern;
    const std::string folder = platform::ExtractFilePath(pattern);

    if (pattern == mask && !HasWildcards(mask) && platform::FileExists(pattern)) {
        ++FFound;
        ConsiderFoundFile(NamedFile(pattern), folder, root);
        return;
    }

    const uint32_t fileAttr = static_cast<uint32_t>(FSearchAttr) & ~platform::faDirectory;
    const platform::TFolderListing files = List(pattern, fileAttr, true);
    // What could not be examined was found, and reported.
    FFound += static_cast<int64_t>(files.Unexamined.size()) + (files.Unreadable ? 1 : 0);
    for (const TSearchRec& entry : files.Entries) {
        bool accepted = (entry.Attr & fileAttr) != 0 ||
                        (entry.Attr == 0 && (fileAttr & kOrdinaryFiles) == kOrdinaryFiles);
        if (accepted) {
            ++FFound;
            ConsiderFoundFile(entry, folder, root);
        }
    }

    const bool withFolders = (FSearchAttr & platform::faDirectory) != 0;
    if (!withFolders && !recurse) return;
    std::string scan = folder;
    std::string dirFull = FullFolderPrefix(dir);
    if (resolved.Relative && !StartsWithText(scan, dirFull)) scan = dirFull;
    SearchFolders(scan, root, mask, pattern, recurse);
}

void TZFFileCollector::SearchFolders(const std::string& scan, const std::string& root,
                                     const std::string& mask, const std::string& pattern,
                                     bool recurse) {
    const bool withFolders = (FSearchAttr & platform::faDirectory) != 0;
    // The outermost folder of a search is the first on the way down.
    const bool outermost = FAncestors.empty();
    if (outermost) {
        if (auto identity = platform::FileSystem().FileIdentity(scan)) {
            FAncestors.push_back(*identity);
        }
    }
    for (const TSearchRec& entry : List(scan + "*", kFolderListing, false, true).Entries) {
        if (!IsFolder(entry) || entry.Name == "." || entry.Name == "..") continue;
        // Moved files are deleted afterwards: a move never reaches through a link to folders
        // that may lie outside the tree.
        if (FMove && (entry.Attr & platform::faSymLink) != 0) continue;
        std::string sub = scan + entry.Name;
        if (IsExcluded(sub, true)) continue;
        if (withFolders && (MatchesMask(sub, pattern) || MatchesMask(sub + ".", pattern))) {
            // A selected folder comes with everything inside it.
            Descend(sub, [&] {
                ++FFound;
                if (ConsiderFoundFile(entry, scan, root)) SearchMask(sub, root, "*.*", true);
            });
        } else if (recurse) {
            if (!HasSeparator(mask)) {
                Descend(sub, [&] { SearchMask(sub, root, mask, true); });
            } else if (HasWildcards(mask)) {
                Descend(sub,
                        [&] { SearchMask(sub, root, platform::ExtractFileName(pattern), true); });
            }
            // A path-qualified mask without wildcards names one file below the base only.
        }
    }
    if (outermost) FAncestors.clear();
}

template <typename Search>
void TZFFileCollector::Descend(const std::string& sub, Search search) {
    const std::optional<platform::TFileIdentity> identity =
        platform::FileSystem().FileIdentity(sub);
    if (identity) {
        // A link back to a folder on the way down: its content is collected there already.
        if (std::find(FAncestors.begin(), FAncestors.end(), *identity) != FAncestors.end()) return;
        FAncestors.push_back(*identity);
    }
    try {
        search();
    } catch (...) {
        if (identity) FAncestors.pop_back();
        throw;
    }
    if (identity) FAncestors.pop_back();
}

bool TZFFileCollector::ConsiderFoundFile(const TSearchRec& found, const std::string& dir,
                                         const std::string& root) {
    const bool isDir = IsFolder(found);
    std::string path = FullFolderPrefix(dir) + found.Name;
    if (isDir) path += platform::PathDelim;
    if (IsExcluded(path, isDir)) return false;
    if (!isDir && IsOwnArchiveFile(path)) return false;
    ProcessFoundFile(path, root, found);
    return true;
}

void TZFFileCollector::ProcessFoundFile(const std::string& path, const std::string& root,
                                        const TSearchRec& found) {
    bool confirm = true;
    FArchiver.DoConfirmProcessFile(path, FMove ? poMove : poAdd, confirm);
    if (!confirm) return;

    int index = AddOrUpdateItem(path, root, true, &found);
    if (index < 0) return;
    TDirItem& item = Directory().ItemRef(index);
    if (FMove) item.EntryAction = poMove;
    const platform::TStringList& storedMasks = FArchiver.NoCompressionMasks();
    for (int i = 0; i < storedMasks.Count(); ++i) {
        if (MatchesFileMask(path, storedMasks[i], IsFolder(found), FSearchBase)) {
            item.CompressionMode = 0;
            item.Header.Method = kMethodStored;
            break;
        }
    }
}

int TZFFileCollector::AddOrUpdateItem(const std::string& path, const std::string& root,
                                      bool fromDisk, const TSearchRec* found) {
    const TZFOptions& options = FArchiver.Options();
    for (;;) {
        const std::string storedName = StoredNameFor(path, root, options.StorePath());
        if (storedName.empty()) return -1;  // a drive's root folder: nothing to name it by
        std::string name = storedName;
        uint32_t attr = found != nullptr ? AttributesOfFound(*found) : AttributesOnDisk(path);
        if ((attr & platform::faDirectory) != 0 && name.back() != '/') name += '/';
        std::string comment;
        FArchiver.DoStoreFile(name, attr, comment, path);
        if (name.empty()) return -1;
        // Checked before anything changes, so that a refused name leaves the directory as it was.
        const uint16_t nameLength = StoredNameLength(name, options.OEMFileNames(), FArchiver);

        if (auto taken = FCollectedNames.find(name); taken != FCollectedNames.end()) {
            // Selected again by another mask: it is in already.
            if (Directory().ItemRef(taken->second).SourceFileName == path) return -1;
            // Another file: replacing its entry would lose it.
            if (Report(path,
                       EZFException::CreateFmt(neStoredNameTaken, &FArchiver, {path, name}))) {
                continue;
            }
            return -1;
        }

        int index = EntryFor(name);
        if (index >= 0 && !ReplacesEntry(index, path, name)) return -1;
        // The name by the search base, as the new item is first named, is known already.
        index =
            PlaceItem(index, path, fromDisk, found, root == FSearchBase ? &storedName : nullptr);

        TZFDirArray& directory = Directory();
        directory.Rename(index, name);
        TDirItem& item = directory.ItemRef(index);
        item.Header.NameLength = nameLength;
        item.Header.ExternalAttributes = attr;
        item.Comment = comment;
        // The directory writer keeps at most this much of a comment.
        item.Header.CommentLength =
            static_cast<uint16_t>(std::min<size_t>(comment.size(), kMarked16));
        FCollectedNames[name] = index;
        FCollectedItems.insert(index);
        return index;
    }
}

int TZFFileCollector::EntryFor(const std::string& name) {
    TZFDirArray& directory = Directory();
    int index = -1;
    if (!directory.FindName(name, index)) return -1;
    if (directory.ItemRef(index).StoredName == name) return index;
    // Names that differ only in case: the exact one first, else one that an earlier run put in
    // the archive (Windows names ignore case), never one that this collection made for
    // another host file.
    int caseOnly = -1;
    for (int i = 0; i < directory.Count(); ++i) {
        const std::string& other = directory.ItemRef(i).StoredName;
        if (other == name) return i;
        if (caseOnly < 0 && FCollectedItems.count(i) == 0 && platform::SameText(other, name)) {
            caseOnly = i;
        }
    }
    return caseOnly;
}

bool TZFFileCollector::ReplacesEntry(int index, const std::string& path, const std::string& name) {
    const TZFOptions& options = FArchiver.Options();
    const TCentralHeader existing = Directory().ItemRef(index).Header;
    switch (options.OverwriteMode()) {
        case omPrompt: {
            bool confirm = true;
            std::string destFileName = name;
            FArchiver.DoConfirmOverwrite(path, destFileName, confirm);
            return confirm;
        }
        case omAlways:
            return true;
        case omNever:
            return false;
        case omIfNewer:
        case omIfOlder: {
            // Unsigned: dates from 2044 on have the top bit set.
            uint32_t entryTime = MakeDosDateTime(existing.Date, existing.Time);
            auto fileTime = static_cast<uint32_t>(DosDateTimeOrNow(platform::FileAge(path)));
            return options.OverwriteMode() == omIfNewer ? entryTime < fileTime
                                                        : entryTime > fileTime;
        }
    }
    return false;
}

int TZFFileCollector::PlaceItem(int index, const std::string& path, bool fromDisk,
                                const TSearchRec* found, const std::string* storedName) {
    TZFDirArray& directory = Directory();
    auto fill = [&] {
        FillItem(index, path,
                 storedName != nullptr
                     ? *storedName
                     : StoredNameFor(path, FSearchBase, FArchiver.Options().StorePath()),
                 fromDisk, found);
    };
    if (index >= 0) {
        fill();
        TDirItem& item = directory.ItemRef(index);
        item.Pending = 1;
        item.SourceFileName = path;
        item.EntryAction = poUpdate;
        return index;
    }
    index = directory.Count();
    directory.SetCount(index + 1);
    try {
        fill();
    } catch (...) {
        directory.SetCount(index);
        throw;
    }
    directory.ItemRef(index).EntryAction = poAdd;
    return index;
}

void TZFFileCollector::FillNewItem(int index, const std::string& path, bool fromDisk,
                                   const TSearchRec* found) {
    FillItem(index, path, StoredNameFor(path, FSearchBase, FArchiver.Options().StorePath()),
             fromDisk, found);
}

void TZFFileCollector::FillItem(int index, const std::string& path, std::string name, bool fromDisk,
                                const TSearchRec* found) {
    const TZFOptions& options = FArchiver.Options();
    if (name.empty()) return;

    // An item that does not come from the disk is a plain file made now.
    bool isDir = false;
    uint32_t dateTime = static_cast<uint32_t>(platform::CurrentFileDate());
    uint32_t attr = platform::faArchive;
    if (fromDisk && found != nullptr) {
        // What the folder's listing saw is what the disk would tell again.
        isDir = IsFolder(*found);
        dateTime = static_cast<uint32_t>(
            DosDateTimeOrNow(found->Time != -1 ? found->Time : platform::FileAge(path)));
        attr = found->Attr & ~platform::faSymLink;
        if (isDir && name.back() != '/') name += '/';
    } else if (fromDisk) {
        isDir = FolderExists(path);
        dateTime = static_cast<uint32_t>(DosDateTimeOrNow(platform::FileAge(path)));
        if (isDir || platform::FileExists(path)) {
            int32_t found = platform::FileGetAttr(path);
            if (found >= 0)
                attr = static_cast<uint32_t>(found);
            else if (isDir)
                attr = platform::faDirectory;
        }
        if (isDir && name.back() != '/') name += '/';
    }

    // A fresh item: a replaced entry's extra fields, Zip64 values and stream must not carry over
    // into the new data.
    TDirItem fresh;
    fresh.Pending = 1;
    fresh.Password = FArchiver.Password();
    fresh.SourceFileName = path;
    fresh.CompressionMode = isDir ? 0 : FArchiver.CompressionMode();
    TCentralHeader& header = fresh.Header;
    header.Signature = kCentralHeaderSignature;
    header.Method = FArchiver.CurrentMethod();
    header.VersionMadeBy = options.OEMFileNames() ? kVersionDefault : kVersionAnsiNames;
    header.VersionNeeded = header.VersionMadeBy;
    header.Flags = fresh.Password.empty() ? 0 : kFlagEncrypted;
    header.Time = DosTimeWord(dateTime);
    header.Date = DosDateWord(dateTime);
    header.Crc32 = kMarked32;
    header.NameLength = StoredNameLength(name, options.OEMFileNames(), FArchiver);
    header.ExternalAttributes = attr;
    if (isDir) {
        header.Method = kMethodStored;
        header.Crc32 = 0;
        header.Flags = kFlagsDirectory;
    }

    // The name goes through the name index, which must stay in step with the items.
    TZFDirArray& directory = Directory();
    directory.Rename(index, name);
    fresh.StoredName = name;
    directory.ItemRef(index) = std::move(fresh);
}

TZFDirArray& TZFFileCollector::Directory() {
    // Looked up each time: a handler may have closed the archive.
    TZFDirManager* manager = FArchiver.DirManager();
    if (manager == nullptr) throw EZFException(neArchiveNotOpen, &FArchiver);
    return manager->Directory();
}

bool TZFFileCollector::IsExcluded(const std::string& path, bool isDir) const {
    for (int i = 0; i < FExclusions.Count(); ++i) {
        const std::string& mask = FExclusions[i];
        // The archive's own name is left to IsOwnArchiveFile, which tells it from a host file
        // whose name differs only in case.
        if (std::any_of(FOwnFiles.begin(), FOwnFiles.end(),
                        [&](const std::string& own) { return platform::SameText(own, mask); })) {
            continue;
        }
        if (MatchesFileMask(path, mask, isDir, FSearchBase)) return true;
    }
    return false;
}

bool TZFFileCollector::IsOwnArchiveFile(const std::string& path) const {
    platform::TFileSystem& files = platform::FileSystem();
    std::optional<platform::TFileIdentity> identity;
    bool looked = false;
    for (const std::string& own : FOwnFiles) {
        if (!platform::SameText(own, path)) continue;
        // A file that is there already is the archive's only when it is the same file; one
        // that is not there yet will be made under the name found for it.
        std::optional<platform::TFileIdentity> ownIdentity = files.FileIdentity(own);
        if (!ownIdentity) return true;
        if (!looked) {
            identity = files.FileIdentity(path);
            looked = true;
        }
        if (identity == ownIdentity) return true;
    }
    return false;
}

void TZFFileCollector::CollectOwnArchiveFiles() {
    auto add = [this](const std::string& name) {
        if (!name.empty()) FOwnFiles.push_back(platform::ExpandFileName(name));
    };
    add(FArchiver.CurrentVolumeName());
    if (FArchiver.InMemory() || FArchiver.FileName().empty()) return;
    const std::string archive = ResolvePath("", FArchiver.FileName(), "");
    add(archive);
    if (FArchiver.SpanningMode() == smNone) return;

    std::string finalName = archive;
    FArchiver.MakeVolumeFileName(finalName, -1, false);
    add(finalName);
    // Every volume written so far, and the volumes of this name that exist beyond them: an
    // earlier archive's volumes are overwritten as this one grows, so they are no files to add.
    // The walk ends at the first missing one (and at once when every volume has the same name).
    const int32_t written = std::max(0, FArchiver.CurrentVolume().Number);
    std::string previous;
    for (int32_t number = 0;; ++number) {
        std::string volume = archive;
        FArchiver.MakeVolumeFileName(volume, number, false);
        if (volume == previous) break;
        if (number > written && !platform::FileExists(volume)) break;
        add(volume);
        previous = volume;
    }
}

void TZFBaseArchiver::CollectFiles(const platform::TStringList& masks, int32_t searchAttr,
                                   bool recurse, bool move,
                                   const platform::TStringList& exclusions) {
    platform::TCriticalSectionLock lock(CollectionLock());
    // Every folder is read once for the whole search.
    platform::TFileSystemOperation operation;
    // The collector holds SearchBase for this call only, so it is gone again when the call
    // ends, on an exception too.
    FUnmatchedMasks.clear();
    TZFFileCollector collector(*this, masks, searchAttr, recurse, move, exclusions);
    collector.Run();
    FUnmatchedMasks = collector.UnmatchedMasks();
}

}  // namespace zipengine
