/*
 * Keeps the TFileSystem in force as a process-wide pointer that TScopedFileSystem swaps in and
 * restores. While no other is in place, a host file system created on first need is used. On top
 * of it sit the shared helpers for listing subfolders, expanding names against its current folder
 * and encoding DOS date-times.
 */
#include "platform/file_system.h"

#include <ctime>

#include "platform/file_names.h"

namespace platform {

namespace {

TFileSystem*& CurrentFileSystem() {
    static TFileSystem* current = nullptr;
    return current;
}

TFileSystem& HostFileSystem() {
    // Created on the first call made while no other file system is in force, and kept for the rest
    // of the process.
    static const std::unique_ptr<TFileSystem> host = MakeHostFileSystem();
    return *host;
}

}  // namespace

TFolderListing TFileSystem::ListSubfolders(const std::string& pattern, uint32_t attr) {
    TFolderListing listing = ListFolder(pattern, attr);
    // The default lists the whole folder through ListFolder, then drops every entry without
    // faDirectory.
    std::erase_if(listing.Entries,
                  [](const TSearchRec& entry) { return (entry.Attr & faDirectory) == 0; });
    return listing;
}

TFileSystem& FileSystem() {
    TFileSystem* current = CurrentFileSystem();
    return current != nullptr ? *current : HostFileSystem();
}

// The destructor restores the previous pointer, so scopes nest and must end in the reverse order
// of their start.
TScopedFileSystem::TScopedFileSystem(TFileSystem& fileSystem) : FPrevious(CurrentFileSystem()) {
    CurrentFileSystem() = &fileSystem;
}

TScopedFileSystem::~TScopedFileSystem() {
    CurrentFileSystem() = FPrevious;
}

std::string ExpandFileName(const std::string& name) {
    return ExpandFileNameIn(name, FileSystem().CurrentDir());
}

int32_t DateTimeToFileDate(int64_t unixSeconds) {
    // The ends of what a DOS date-time can hold: 1980-01-01 00:00:00 and 2107-12-31 23:59:58.
    constexpr uint32_t kEarliest = (1u << 5 | 1u) << 16;
    constexpr uint32_t kLatest =
        ((2107u - 1980u) << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return static_cast<int32_t>(unixSeconds < 0 ? kEarliest : kLatest);
    }
    int year = local.tm_year + 1900;
    if (year < 1980) return static_cast<int32_t>(kEarliest);
    if (year > 2107) return static_cast<int32_t>(kLatest);
    // The date fills the high word with year-1980 in bits 9-15, month in 5-8 and day in 0-4. The
    // time holds hour in 11-15, minute in 5-10 and halved seconds in 0-4, so 13:45:30 gives
    // 13<<11|45<<5|15 = 28079.
    uint32_t date =
        static_cast<uint32_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    uint32_t time =
        static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return static_cast<int32_t>(date << 16 | time);
}

int32_t CurrentFileDate() {
    return DateTimeToFileDate(static_cast<int64_t>(std::time(nullptr)));
}

}  // namespace platform
