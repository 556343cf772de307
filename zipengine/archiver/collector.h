// Collecting the files to add: the archiver's masks become pending items of the working
// directory, named by the StorePath rule, with their attributes, DOS times, source paths,
// password and compression mode. Nothing is read from or written to the archive here; the update
// pass stores the items later.
//
// TZFBaseArchiver::CollectFiles runs one TZFFileCollector under the process-wide collection lock;
// the collector holds what the nested search steps of that one call share:
//
//     TZFFileCollector collector(archiver, archiver.FileMasks(), archiver.Options().SearchAttr(),
//                                archiver.Options().Recurse(), /*move=*/false, exclusions);
//     collector.Run();    // one SearchMask per mask, in list order
//
// The name rules are free functions, usable alone:
//
//     StoredNameFor("C:\\Data\\Sub\\File.dat", "C:\\Data", spRelativePath)   // "Sub/File.dat"
//     ResolveMask("*.dat", "C:\\Data")          // {"C:\\Data\\*.dat", relative}
//     MatchesFileMask("C:\\Data\\x.tmp", "*.tmp", false, "C:\\Data")   // true
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/string_list.h"
#include "zipengine/archiver/types.h"

namespace platform {
class TCriticalSection;
}

namespace zipengine {

class TZFBaseArchiver;
class TZFDirArray;
class EZFException;

// The lock that serialises collections across every archiver of the process: CollectFiles holds
// it for the whole collection (its events may collect again on the same thread).
platform::TCriticalSection& CollectionLock();

// The search pattern that a mask stands for in a folder.
struct TResolvedMask {
    std::string Pattern;
    // The mask was relative to the folder (nothing absolute, no ".\", no "..").
    bool Relative = false;
};

// The name that the file or folder `path` takes inside the archive, with "/" separators and no
// drive or server part (except for spFullPathWithDrive); relative paths are read against `root`.
// spRelativePath keeps the full path for a file outside root. Empty for a drive's root folder.
// Host characters that Windows names hold in their private-use form come back as themselves
// ("colon:name.txt"), except "\" and bytes that are not UTF-8, which keep that form.
std::string StoredNameFor(const std::string& path, const std::string& root,
                          TZFStorePathMode storePath);

// The full pattern of `mask` read in the folder `dir`: a relative mask goes below dir, a
// mask starting with one separator or ".\" too (but counts as absolute); a mask with a drive
// colon, a network mask and a mask with "..\" stay as they are. An empty mask gives an empty
// pattern.
TResolvedMask ResolveMask(const std::string& mask, const std::string& dir);

// Whether the file (or, with isDir, the folder) `fileName`, a full path, is selected by `mask`
// as the exclusion and no-compression lists use masks: "*.*" selects everything; a relative mask
// without a separator is matched against the last component of the name; a relative mask with
// folders against the path relative to searchBase; an absolute mask against the full path when
// it names the same folder, and an absolute "folder\*.*" selects everything below that folder.
// An empty mask selects nothing. Raises platform::Exception for an invalid mask.
bool MatchesFileMask(const std::string& fileName, const std::string& mask, bool isDir,
                     const std::string& searchBase);

// The byte length `name` takes when written (in the OEM code page with oemFileNames). A name
// over 65,535 bytes raises EZFException native error 61 with the name.
uint16_t StoredNameLength(const std::string& name, bool oemFileNames,
                          const TZFBaseArchiver& archiver);

// What a collection does not silently pass over: a folder it cannot read, an entry it cannot
// examine (a link to nothing) and a second file whose stored name one collected earlier already
// has go to the failure hook (OnProcessFileFailure) with the path, native error 63, 33 or 64 and
// poAdd (poMove when moving). fxaIgnore goes on without it, fxaRetry tries again (reads the
// folder again, asks OnStoreFile again), fxaAbort raises the failure. Each is reported once per
// collection. Two host files whose names differ only in letter case are two entries.
//
// Links to folders are followed at every depth, except a link back to a folder on the way down
// to it: its content is there already, and following it would never end.
class TZFFileCollector {
public:
    // One collection for `archiver`, whose directory manager must exist (else native error 13).
    // SearchBase becomes the full path of the archiver's BaseDir (the current folder when it is
    // empty; native error 65 when it names no folder). Move: the items are to be moved rather
    // than copied. Exclusions: masks of files and folders that are never collected. The
    // archive's own file and its volumes are never collected either.
    TZFFileCollector(TZFBaseArchiver& archiver, const platform::TStringList& masks,
                     int32_t searchAttr, bool recurse, bool move,
                     const platform::TStringList& exclusions);

    // The full path that relative masks and stored relative names start from.
    const std::string& SearchBase() const { return FSearchBase; }

    // SearchMask(SearchBase, SearchBase, mask, Recurse) for each mask in list order.
    void Run();

    // After Run: the masks, in list order, whose search found no file or folder at all (empty
    // masks aside). An entry that was found and then excluded, declined or reported counts as
    // found.
    const std::vector<std::string>& UnmatchedMasks() const { return FUnmatched; }

    // Collects what one mask selects in the folder dir: the named file, the matching files, and
    // with the folder bit in the search attributes the matching folders with everything inside
    // them; with recurse, the same in every subfolder. root stays SearchBase at every depth.
    void SearchMask(const std::string& dir, const std::string& root, const std::string& mask,
                    bool recurse);

    // Processes the entry `found` of the folder dir unless an exclusion mask selects it or it is
    // one of the archive's own files; true when it was not excluded.
    bool ConsiderFoundFile(const platform::TSearchRec& found, const std::string& dir,
                           const std::string& root);

    // Asks the host (OnConfirmProcessFile), then adds or updates the item of path (a full path,
    // a folder's ending in "\"), marks it moved with Move, and stores it uncompressed when a
    // no-compression mask selects it.
    void ProcessFoundFile(const std::string& path, const std::string& root,
                          const platform::TSearchRec& found);

    // Makes path a pending item: a new one at the directory's end, or, when an entry of the same
    // stored name exists and Options.OverwriteMode says so, the replacement of that entry at its
    // index. The host may rename it and change its attributes and comment (OnStoreFile). Answers
    // the item's index, or -1 when the existing entry is kept or the stored name comes out empty
    // (such a path is skipped). A stored name over 65,535 bytes raises native error 61. An
    // entry that this collection made for another file is never replaced: the same name is
    // reported (native error 64), a name that differs in letter case makes an entry of its own;
    // the same file selected again by another mask is left as it is (-1). With `found`, the
    // entry a folder listing gave for path, its attributes and time are taken from there
    // rather than asked of the disk again.
    int AddOrUpdateItem(const std::string& path, const std::string& root, bool fromDisk,
                        const platform::TSearchRec* found = nullptr);

    // Makes item index a fresh pending item for path: its stored name (by SearchBase and
    // Options.StorePath), header fields, time and attributes (from the disk with fromDisk, else
    // now and 0x20), password, source and compression mode. Whatever the slot held before (extra
    // fields, Zip64 values, a source stream) is dropped. Does nothing when the stored name is
    // empty. `found` as for AddOrUpdateItem.
    void FillNewItem(int index, const std::string& path, bool fromDisk,
                     const platform::TSearchRec* found = nullptr);

private:
    TZFDirArray& Directory();
    bool IsExcluded(const std::string& path, bool isDir) const;
    bool IsOwnArchiveFile(const std::string& path) const;
    void CollectOwnArchiveFiles();
    // The folder listing of pattern (its folders alone with foldersOnly); what cannot be read
    // is reported (entries only with reportEntries). Empty when the folder cannot be read and
    // the host goes on.
    platform::TFolderListing List(const std::string& pattern, uint32_t attr, bool reportEntries,
                                  bool foldersOnly = false);
    // Hands a failure to the failure hook unless reported before; true for fxaRetry. fxaAbort
    // raises it.
    bool Report(const std::string& fileName, const EZFException& failure);
    // The folder pass of SearchMask: the subfolders of scan, selected or searched in turn.
    void SearchFolders(const std::string& scan, const std::string& root, const std::string& mask,
                       const std::string& pattern, bool recurse);
    // Searches the subfolder sub with search(), unless it is a folder on the way down to it.
    template <typename Search>
    void Descend(const std::string& sub, Search search);
    // The entry a new item named `name` meets (see AddOrUpdateItem), or -1.
    int EntryFor(const std::string& name);
    // Whether Options.OverwriteMode lets path replace the entry at index.
    bool ReplacesEntry(int index, const std::string& path, const std::string& name);
    // Fills the item of path at index (a replacement), or at a new index when index is -1;
    // answers the index. storedName: path's stored name by SearchBase, when known already.
    int PlaceItem(int index, const std::string& path, bool fromDisk,
                  const platform::TSearchRec* found, const std::string* storedName);
    // FillNewItem with the stored name by SearchBase given.
    void FillItem(int index, const std::string& path, std::string name, bool fromDisk,
                  const platform::TSearchRec* found);

    TZFBaseArchiver& FArchiver;
    const platform::TStringList& FMasks;
    int32_t FSearchAttr;
    bool FRecurse;
    bool FMove;
    const platform::TStringList& FExclusions;
    std::string FSearchBase;
    // The archive's own file and its volume files, full paths.
    std::vector<std::string> FOwnFiles;
    // The folders entered on the way down to the one being searched.
    std::vector<platform::TFileIdentity> FAncestors;
    // The items this collection made or replaced, by their exact stored names.
    std::map<std::string, int> FCollectedNames;
    std::set<int> FCollectedItems;
    // The paths reported to the failure hook so far.
    std::set<std::string> FReported;
    // Entries found so far, for telling which masks found none.
    int64_t FFound = 0;
    std::vector<std::string> FUnmatched;
};

}  // namespace zipengine
