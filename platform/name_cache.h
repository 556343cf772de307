// What the host file system keeps while an operation runs (TFileSystem::BeginOperation): the
// current folder, the drive map, the temporary folder, and for each host folder the names found
// in it, so that a folder is looked through once per operation rather than once per file. Out
// of an operation it keeps nothing and every question goes to the disk.
//
//     cache.Begin();
//     cache.Found("/data", "a.txt", "A.TXT");     // "a.txt" is the host file "A.TXT"
//     cache.Find("/data", "a.txt");               // "A.TXT", without a look at the disk
//     cache.Removed("/data/A.TXT");               // our own delete: forgotten
//     cache.End();                                // everything forgotten
//
// Safe to use from several threads at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/drive_map.h"

namespace platform {

class TNameCache {
public:
    // Operations nest; what is kept is dropped when the outermost one ends.
    void Begin();
    void End();
    bool Active();

    std::optional<std::string> CurrentDir();
    void SetCurrentDir(const std::string& name);
    std::optional<std::string> TempFolder();
    void SetTempFolder(const std::string& name);
    std::optional<std::vector<TDriveMapping>> Drives();
    void SetDrives(const std::vector<TDriveMapping>& drives);
    // The letters of the removable drives, whose names are not to be kept.
    std::optional<std::string> RemovableDrives();
    void SetRemovableDrives(const std::string& letters);

    // The host path of a whole Windows name (as given) that exists, once found.
    std::optional<std::string> HostPath(const std::string& windowsName);
    void SetHostPath(const std::string& windowsName, const std::string& hostPath);

    // The host name that `part` stands for in the host folder `folder`, when known: from an
    // earlier answer, or from the folder's whole listing (the exact name first, else the first
    // name that differs only in case).
    std::optional<std::string> Find(const std::string& folder, const std::string& part);
    // Whether the folder's whole listing is kept.
    bool Listed(const std::string& folder);
    // `part` was found in folder under the host name `name`.
    void Found(const std::string& folder, const std::string& part, const std::string& name);
    // These are all the host names of the folder.
    void SetListing(const std::string& folder, std::vector<std::string> names);
    // The file system made the host path, or took it away (a folder with all below it).
    void Added(const std::string& hostPath);
    void Removed(const std::string& hostPath);

private:
    struct TFolder {
        // A name asked for and the host name it stands for, when not simply in the listing.
        std::unordered_map<std::string, std::string> Found;
        // The names asked for, by their upper-case form: what a change of that name touches.
        std::unordered_map<std::string, std::vector<std::string>> PartsByFold;
        bool Listed = false;
        // With the listing: every host name, and by their upper-case forms once a name is
        // asked for that is not there exactly.
        std::unordered_set<std::string> Names;
        bool Folded = false;
        std::unordered_map<std::string, std::set<std::string>> NamesByFold;
    };

    // Forgets every answer about names that differ from `name` only in case.
    static void ForgetFold(TFolder& folder, const std::string& fold);
    static void Remember(TFolder& folder, const std::string& part, const std::string& name);

    std::mutex FLock;
    int FDepth = 0;
    std::optional<std::string> FCurrentDir;
    std::optional<std::string> FTempFolder;
    std::optional<std::vector<TDriveMapping>> FDrives;
    std::optional<std::string> FRemovableDrives;
    // Whole names; any change of a name forgets them all.
    std::unordered_map<std::string, std::string> FHostPaths;
    std::unordered_map<std::string, TFolder> FFolders;
};

}  // namespace platform
