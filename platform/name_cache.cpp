/*
 * Keeps, under one mutex, what host-name lookups learn during an operation. Begin and End count
 * nested operations, and every setter stores only while that count is above zero, so out of an
 * operation the getters return nothing. For each host folder a TFolder holds the answers given for
 * asked names (Found, indexed by upper-case form in PartsByFold). Once SetListing has run, it also
 * holds the folder's full set of names, which is folded by upper case only on the first inexact
 * lookup. Added and Removed keep all of this in step with the file system's own changes.
 */
#include "platform/name_cache.h"

#include "platform/text.h"

namespace platform {

namespace {

// The folder and the last component of an absolute host path.
std::pair<std::string, std::string> SplitHostPath(const std::string& hostPath) {
    // Splits at the last slash: "/data/A.TXT" gives "/data" and "A.TXT", and "/x" gives "/" and
    // "x", so the root keeps its slash as the folder key; a path with no slash gives an empty
    // folder.
    const size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return {std::string(), hostPath};
    return {slash == 0 ? "/" : hostPath.substr(0, slash), hostPath.substr(slash + 1)};
}

}  // namespace

void TNameCache::Begin() {
    std::lock_guard<std::mutex> guard(FLock);
    ++FDepth;
}

void TNameCache::End() {
    std::lock_guard<std::mutex> guard(FLock);
    // The FDepth > 0 test keeps an unmatched End from driving the count below zero. Only the
    // outermost End (1 to 0) drops the kept state, so a nested End leaves the outer operation's
    // answers in place.
    if (FDepth > 0 && --FDepth == 0) {
        FCurrentDir.reset();
        FTempFolder.reset();
        FDrives.reset();
        FRemovableDrives.reset();
        FHostPaths.clear();
        FFolders.clear();
    }
}

bool TNameCache::Active() {
    std::lock_guard<std::mutex> guard(FLock);
    return FDepth > 0;
}

std::optional<std::string> TNameCache::CurrentDir() {
    std::lock_guard<std::mutex> guard(FLock);
    return FCurrentDir;
}

void TNameCache::SetCurrentDir(const std::string& name) {
    std::lock_guard<std::mutex> guard(FLock);
    // A value set while no operation runs is dropped, so an answer never outlives the operation
    // that found it; the other setters follow the same rule.
    if (FDepth > 0) FCurrentDir = name;
}

std::optional<std::string> TNameCache::TempFolder() {
    std::lock_guard<std::mutex> guard(FLock);
    return FTempFolder;
}

void TNameCache::SetTempFolder(const std::string& name) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FDepth > 0) FTempFolder = name;
}

std::optional<std::vector<TDriveMapping>> TNameCache::Drives() {
    std::lock_guard<std::mutex> guard(FLock);
    return FDrives;
}

void TNameCache::SetDrives(const std::vector<TDriveMapping>& drives) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FDepth > 0) FDrives = drives;
}

std::optional<std::string> TNameCache::RemovableDrives() {
    std::lock_guard<std::mutex> guard(FLock);
    return FRemovableDrives;
}

void TNameCache::SetRemovableDrives(const std::string& letters) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FDepth > 0) FRemovableDrives = letters;
}

std::optional<std::string> TNameCache::HostPath(const std::string& windowsName) {
    std::lock_guard<std::mutex> guard(FLock);
    auto found = FHostPaths.find(windowsName);
    if (found == FHostPaths.end()) return std::nullopt;
    return found->second;
}

void TNameCache::SetHostPath(const std::string& windowsName, const std::string& hostPath) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FDepth > 0) FHostPaths.insert_or_assign(windowsName, hostPath);
}

std::optional<std::string> TNameCache::Find(const std::string& folder, const std::string& part) {
    std::lock_guard<std::mutex> guard(FLock);
    auto entry = FFolders.find(folder);
    if (entry == FFolders.end()) return std::nullopt;
    TFolder& cached = entry->second;
    // An earlier answer wins over the listing, whether it came from Found or from a folded match
    // made below.
    if (auto found = cached.Found.find(part); found != cached.Found.end()) return found->second;
    // Without the whole listing a miss proves nothing, so the caller has to ask the disk.
    if (!cached.Listed) return std::nullopt;
    if (cached.Names.count(part) != 0) return part;
    // The upper-case index is built once per listing and only when an inexact lookup needs it.
    // SetListing resets Folded, and Added and Removed keep NamesByFold current while it is set.
    if (!cached.Folded) {
        for (const std::string& name : cached.Names) {
            cached.NamesByFold[AnsiUpperCase(name)].insert(name);
        }
        cached.Folded = true;
    }
    auto names = cached.NamesByFold.find(AnsiUpperCase(part));
    // std::set orders by bytes, so begin() is the smallest case variant: with "Readme" and
    // "README" listed, asking "readme" gives "README". An empty set can remain after Removed
    // erased the last variant, and it counts as no match.
    if (names == cached.NamesByFold.end() || names->second.empty()) return std::nullopt;
    // The match is remembered so the next lookup skips the index, and PartsByFold records it so
    // that an Added or Removed of any case variant forgets it.
    Remember(cached, part, *names->second.begin());
    return *names->second.begin();
}

bool TNameCache::Listed(const std::string& folder) {
    std::lock_guard<std::mutex> guard(FLock);
    auto entry = FFolders.find(folder);
    return entry != FFolders.end() && entry->second.Listed;
}

void TNameCache::Found(const std::string& folder, const std::string& part,
                       const std::string& name) {
    std::lock_guard<std::mutex> guard(FLock);
    // FFolders[folder] creates an unlisted entry when the folder is new, holding only this answer.
    if (FDepth > 0) Remember(FFolders[folder], part, name);
}

void TNameCache::SetListing(const std::string& folder, std::vector<std::string> names) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FDepth == 0) return;
    TFolder& cached = FFolders[folder];
    cached.Listed = true;
    // A new listing replaces the old names wholesale and marks the fold index stale.
    cached.Names.clear();
    for (std::string& name : names) cached.Names.insert(std::move(name));
    cached.Folded = false;
    cached.NamesByFold.clear();
}

void TNameCache::Added(const std::string& hostPath) {
    const auto [folder, name] = SplitHostPath(hostPath);
    std::lock_guard<std::mutex> guard(FLock);
    // Every whole-name path is dropped because a new name can change where an earlier one
    // resolves. For example, "C:\a.txt" kept as "/d/A.TXT" must find a newly made "/d/a.txt"
    // exactly.
    FHostPaths.clear();
    auto entry = FFolders.find(folder);
    // A folder never looked into has nothing to update.
    if (entry == FFolders.end()) return;
    TFolder& cached = entry->second;
    const std::string fold = AnsiUpperCase(name);
    // Answers for any case variant of the new name are forgotten, since the new name may now be
    // the exact match or the byte-first one.
    ForgetFold(cached, fold);
    // Without the listing only the exact answer is known: the new name stands for itself.
    if (!cached.Listed) {
        Remember(cached, name, name);
        return;
    }
    cached.Names.insert(name);
    if (cached.Folded) cached.NamesByFold[fold].insert(name);
}

void TNameCache::Removed(const std::string& hostPath) {
    const auto [folder, name] = SplitHostPath(hostPath);
    std::lock_guard<std::mutex> guard(FLock);
    FHostPaths.clear();
    if (auto entry = FFolders.find(folder); entry != FFolders.end()) {
        TFolder& cached = entry->second;
        const std::string fold = AnsiUpperCase(name);
        ForgetFold(cached, fold);
        cached.Names.erase(name);
        // This can leave an empty set under the fold, which Find treats as no match.
        if (cached.Folded) cached.NamesByFold[fold].erase(name);
    }
    // A folder goes with everything that was found below it.
    const std::string below = hostPath + "/";
    // This drops the entry for the path itself, when it was a folder, and every key starting with
    // path + "/". The trailing slash keeps "/data/ab" from being taken for something below
    // "/data/a".
    for (auto it = FFolders.begin(); it != FFolders.end();) {
        const std::string& key = it->first;
        it = key == hostPath || key.compare(0, below.size(), below) == 0 ? FFolders.erase(it)
                                                                         : std::next(it);
    }
}

// Every Found answer recorded under this upper-case form is erased along with its PartsByFold
// list, so no stale answer can hide the change.
void TNameCache::ForgetFold(TFolder& folder, const std::string& fold) {
    auto parts = folder.PartsByFold.find(fold);
    if (parts == folder.PartsByFold.end()) return;
    for (const std::string& part : parts->second) folder.Found.erase(part);
    folder.PartsByFold.erase(parts);
}

void TNameCache::Remember(TFolder& folder, const std::string& part, const std::string& name) {
    // insert_or_assign reports true only for a new key, so PartsByFold lists each part once even
    // when its answer is replaced.
    if (folder.Found.insert_or_assign(part, name).second) {
        folder.PartsByFold[AnsiUpperCase(part)].push_back(part);
    }
}

}  // namespace platform
