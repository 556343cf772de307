/*
 * Opens an archive read only, warns when its directory had to be rebuilt from local headers, and
 * prints the directory either as JSON or as a fixed-width table before closing it. Entry turns one
 * directory item into a JSON object, and PrintJson wraps all entries together with the
 * archive-level fields and the end record. PrintTable writes a header row, one row per entry and a
 * totals row. Any engine, platform or standard exception is reported on standard error and gives
 * exit status 1.
 */
#include "cli/list_command.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/exit_status.h"
#include "cli/host_paths.h"
#include "cli/name_escaping.h"
#include "cli/prompts.h"
#include "cli/reporter.h"
#include "cli/tool_console.h"
#include "platform/exception.h"
#include "platform/gui.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/format/dos_time.h"
#include "zipengine/util/errors.h"

namespace zipengine::cli {

namespace {

// Only the spanning and splitting modes have their own name; every other mode prints as "none".
const char* SpanningModeName(TZFSpanningMode mode) {
    switch (mode) {
        case smSpanning:
            return "spanning";
        case smSplitting:
            return "splitting";
        default:
            return "none";
    }
}

// ordered_json keeps insertion order, so the keys come out in the order written here. The sizes,
// disk number and offset come from the item's accessors, not from the raw header h. extra_ids
// lists only the header ids of the extra blocks, in their stored order.
nlohmann::ordered_json Entry(const TDirItem& item) {
    const TCentralHeader& h = item.Header;
    nlohmann::ordered_json extraIds = nlohmann::ordered_json::array();
    for (const TExtraBlock& block : item.ExtraFields) extraIds.push_back(block.HeaderId);
    return {{"name", item.StoredName},
            {"version_made_by", h.VersionMadeBy},
            {"version_needed", h.VersionNeeded},
            {"flags", h.Flags},
            {"method", h.Method},
            {"dos_time", h.Time},
            {"dos_date", h.Date},
            {"crc32", h.Crc32},
            {"compressed_size", item.CompressedSize()},
            {"uncompressed_size", item.UncompressedSize()},
            {"disk_number", item.DiskNumberStart()},
            {"local_header_offset", item.LocalHeaderOffset()},
            {"internal_attributes", h.InternalAttributes},
            {"external_attributes", h.ExternalAttributes},
            {"extra_ids", extraIds},
            {"comment", item.Comment}};
}

// archive is the host path as the user typed it, not the Windows name set on zip.
void PrintJson(const std::string& archive, DEduReded& zip) {
    TZFDirManager& manager = *zip.DirManager();
    const TEndOfCentralDir& end = manager.EndRecord();
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (int i = 0; i < manager.Directory().Count(); ++i)
        entries.push_back(Entry(manager.Directory().ItemRef(i)));
    nlohmann::ordered_json document = {{"archive", archive},
                                       {"spanning_mode", SpanningModeName(zip.SpanningMode())},
                                       {"advanced_naming", zip.SpanningOptions().AdvancedNaming()},
                                       {"zip64", manager.Zip64()},
                                       {"recovered", zip.DirectoryRecovered()},
                                       {"stub_size", manager.StubSize()},
                                       {"comment", manager.ArchiveComment()},
                                       {"end_record",
                                        {{"this_disk", end.ThisDisk},
                                         {"cd_disk", end.DirectoryDisk},
                                         {"entries_this_disk", end.EntriesThisDisk},
                                         {"entries_total", end.EntriesTotal},
                                         {"cd_size", end.DirectorySize},
                                         {"cd_offset", end.DirectoryOffset},
                                         {"comment_length", end.CommentLength}}},
                                       {"entries", entries}};
    // Names and comments of foreign archives may hold bytes that are not UTF-8.
    std::cout << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << '\n';
}

// The column widths in the header format match the row format, so the columns line up.
void PrintTable(DEduReded& zip) {
    TZFDirArray& directory = zip.DirManager()->Directory();
    std::printf("%12s %12s %6s  %-16s %-8s  %s\n", "Size", "Packed", "Method", "Modified", "CRC-32",
                "Name");
    // The totals are summed in 64 bits over every entry.
    int64_t size = 0;
    int64_t packed = 0;
    for (int i = 0; i < directory.Count(); ++i) {
        const TDirItem& item = directory.ItemRef(i);
        // The header's separate date and time words are combined into one DOS stamp and then
        // decoded into calendar fields.
        TDosDateTime when = DecodeDosDateTime(MakeDosDateTime(item.Header.Date, item.Header.Time));
        // Method 8 shows as "Defl" and 0 as "Stored"; every other method shows as "Other". Names
        // pass through EscapeName so that control characters in them cannot disturb the terminal.
        std::printf("%12lld %12lld %6s  %04d-%02d-%02d %02d:%02d %08X  %s\n",
                    static_cast<long long>(item.UncompressedSize()),
                    static_cast<long long>(item.CompressedSize()),
                    item.Header.Method == 8   ? "Defl"
                    : item.Header.Method == 0 ? "Stored"
                                              : "Other",
                    when.Year, when.Month, when.Day, when.Hour, when.Minute, item.Header.Crc32,
                    EscapeName(item.StoredName).c_str());
        size += item.UncompressedSize();
        packed += item.CompressedSize();
    }
    // The totals row has no method, date or CRC columns, only the two sums and the entry count.
    std::printf("%12lld %12lld  %d entries\n", static_cast<long long>(size),
                static_cast<long long>(packed), directory.Count());
}

}  // namespace

int RunList(const std::string& archive, bool json) {
    TReporter reporter(stderr);
    TToolConsole console(reporter);
    platform::TScopedGui scopedGui(console);
    DEduReded zip(nullptr);
    // Set before the try because it cannot fail, and engine messages begin with this name.
    zip.SetName("zipengine");
    try {
        // Inside the try because ToWindowsName raises std::runtime_error, which is caught below.
        zip.SetFileName(reporter.Learn(ToWindowsName(archive)));
        AttachPrompts(zip, reporter);
        // Read access with no sharing restriction, so listing does not lock out other programs
        // that have the file open.
        zip.OpenArchive(platform::fmOpenRead | platform::fmShareDenyNone);
        if (zip.DirectoryRecovered()) {
            reporter.Warning(archive +
                             " has no readable central directory: the entries shown are rebuilt "
                             "from its local headers");
        }
        if (json) {
            PrintJson(archive, zip);
        } else {
            PrintTable(zip);
        }
        zip.CloseArchive();
        return kDone;
    } catch (const EZFException& e) {
        // The engine's message begins with the component's name, the tool's own.
        reporter.EngineError(e.Message());
    } catch (const platform::Exception& e) {
        reporter.Error(reporter.InHostTerms(e.Message()));
    } catch (const std::exception& e) {
        reporter.Error(e.what());
    }
    // Every caught failure ends with the same status, and the message has already been printed.
    return kEngineFailed;
}

}  // namespace zipengine::cli
