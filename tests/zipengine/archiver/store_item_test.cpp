/*
 * Drives the archiver's per-item store path end to end and checks the archives it writes with
 * outside readers. StoreArchiver fills pending directory items the way the collection does and
 * runs StoreItem for each in turn. The written file is then checked by Python's zipfile through
 * kInspectScript, by Info-ZIP's unzip and by 7-Zip. The fixture maps a sandboxed drive C: onto
 * host folders under a file system that can inject faults. Its failure hook records each reported
 * failure, with the archive size at that moment, before a per-test handler answers it. Each test
 * calls Open, adds items with AddPending, runs StoreAll or StoreItem, and calls Close before any
 * outside reader opens the archive.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console_gui.h"
#include "platform/file_system.h"
#include "platform/gui.h"
#include "platform/stream.h"
#include "platform/testing/fault_file_system.h"
#include "tests/support/command.h"
#include "tests/support/engine_sandbox.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_data.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/archiver/compression_error.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/format/byte_order.h"
#include "zipengine/format/records.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

using testsupport::RandomBytes;
using testsupport::ShellQuote;

namespace fs = std::filesystem;
using platform::TComponent;

// Records as a database file holds them: very compressible, but not trivially so.
std::string RecordBytes(size_t size) {
    std::string bytes;
    // Each line varies with i and two values derived from it, so lines repeat in shape but not in
    // content. For example, i = 2 gives "record 2 customer 838 amount 62\n", because 2 * 7919 =
    // 15838 and 15838 % 1000 = 838, while 62 % 977 = 62.
    for (int i = 0; bytes.size() < size; ++i) {
        bytes += "record " + std::to_string(i) + " customer " + std::to_string(i * 7919 % 1000) +
                 " amount " + std::to_string(i * 31 % 977) + "\n";
    }
    // Cuts the last line wherever the size falls, so the result is exactly `size` bytes even
    // mid-line. A size of 0 skips the loop and returns an empty string.
    bytes.resize(size);
    return bytes;
}

// Reads an archive with Python's zipfile and checks every entry against its expected content:
// the names in order, the local header against the central one (the rewritten values), the
// content, and that raw deflate data ends exactly where the compressed size says. Prints one
// line of fields per entry.
constexpr const char* kInspectScript = R"PY(
import struct, sys, zipfile, zlib
path, pwd, mode = sys.argv[1], sys.argv[2], sys.argv[3]
expected = [a.split('=', 1) for a in sys.argv[4:]]
z = zipfile.ZipFile(path)
infos = z.infolist()
if [i.filename for i in infos] != [n for n, _ in expected]:
    sys.exit('names %r' % [i.filename for i in infos])
raw = open(path, 'rb')
for info, (name, src) in zip(infos, expected):
    raw.seek(info.header_offset)
    sig, ver, flags, method, tm, dt, crc, csize, usize, nlen, elen = struct.unpack('<IHHHHHIIIHH', raw.read(30))
    if sig != 0x04034b50:
        sys.exit('no local header for ' + name)
    lname, lextra = raw.read(nlen), raw.read(elen)
    lc, lu = csize, usize
    if usize == 0xFFFFFFFF:
        if elen != 20 or lextra[:4] != b'\x01\x00\x10\x00':
            sys.exit('bad local Zip64 field for ' + name)
        lu, c64 = struct.unpack('<QQ', lextra[4:20])
        if csize == 0xFFFFFFFF:
            lc = c64
    needed = info.reserved << 8 | info.extract_version
    local = (lname.decode('utf-8' if flags & 0x800 else 'cp437'), ver, flags, method, tm, dt, crc, lc, lu)
    date = (info.date_time[0] - 1980) << 9 | info.date_time[1] << 5 | info.date_time[2]
    central = (info.orig_filename, needed, info.flag_bits, info.compress_type, info._raw_time,
               date, info.CRC, info.compress_size, info.file_size)
    if local != central:
        sys.exit('local header of %s: %r, central: %r' % (name, local, central))
    if mode != 'headers':
        want = open(src, 'rb').read() if src else b''
        if z.read(info, pwd=pwd.encode() or None) != want:
            sys.exit('content of ' + name)
        if method == 8 and not flags & 1:
            d = zlib.decompressobj(-15)
            out = d.decompress(raw.read(lc)) + d.flush()
            if out != want or not d.eof or d.unused_data:
                sys.exit('raw deflate data of %s does not end where its size says' % name)
    fields = [('name', name), ('method', method), ('flags', flags), ('crc', info.CRC),
              ('csize', info.compress_size), ('usize', info.file_size),
              ('made', info.create_system << 8 | info.create_version), ('needed', needed),
              ('localextra', elen), ('centralextra', len(info.extra)), ('offset', info.header_offset),
              ('localcsize', csize), ('localusize', usize)]
    print('\t'.join('%s=%s' % f for f in fields))
)PY";

using TEntryFields = std::map<std::string, std::string>;

// One expected entry: its name and the host file with its content (empty for a folder).
struct TExpected {
    // Passed to the script as the part before the '='. The script splits each argument at its
    // first '=', so a name must not contain '='.
    std::string Name;
    // Empty makes the script expect empty content, which is how a folder entry is checked.
    std::string HostFile;
};

// The entries of the archive, as kInspectScript reports them; a failure when it finds a fault.
std::vector<TEntryFields> Inspect(const std::string& hostZip,
                                  const std::vector<TExpected>& expected,
                                  const std::string& password = "", bool headersOnly = false) {
    // Two levels up from the archive: for Host/out/test.zip this is Host itself, so the script
    // never lands among the volumes that the tests list. It is rewritten on every call.
    const std::string script = fs::path(hostZip).parent_path().parent_path() / "inspect.py";
    {
        // The inner scope closes the stream, so the script is flushed to disk before python3 runs
        // it.
        std::ofstream out(script);
        out << kInspectScript;
    }
    // Mode "headers" makes the script compare only the local and central headers and skip reading
    // content. The password is always passed; the script turns an empty one into None.
    std::string command = "python3 " + ShellQuote(script) + " " + ShellQuote(hostZip) + " " +
                          ShellQuote(password) + (headersOnly ? " headers" : " all");
    for (const TExpected& e : expected) command += " " + ShellQuote(e.Name + "=" + e.HostFile);
    // The command is run through the shell, which is why every argument goes through ShellQuote.
    const testsupport::TCommandResult result = testsupport::RunCommand(command);
    // EXPECT rather than ASSERT, so whatever entries were printed before a failure are still
    // parsed and returned.
    EXPECT_EQ(result.Status, 0) << result.Output;
    std::vector<TEntryFields> entries;
    std::istringstream lines(result.Output);
    // The script prints one line per entry, made of tab-separated key=value fields.
    for (std::string line; std::getline(lines, line);) {
        TEntryFields fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '\t');) {
            // Splits at the first '=' only, so a value containing '=' stays whole. A part without
            // '=' is skipped.
            const size_t eq = part.find('=');
            if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
        }
        entries.push_back(fields);
    }
    return entries;
}

// Info-ZIP's and 7-Zip's tests of the whole archive.
void ExpectReadersAccept(const std::string& hostZip, const std::string& password = "") {
    // Info-ZIP takes the password as a separate word after -P.
    const std::string pw = password.empty() ? "" : " -P " + ShellQuote(password);
    testsupport::TCommandResult unzip =
        testsupport::RunCommand("unzip -t" + pw + " " + ShellQuote(hostZip));
    EXPECT_EQ(unzip.Status, 0) << unzip.Output;
    // 7-Zip needs the password glued to -p, with no space.
    const std::string pw7 = password.empty() ? "" : " -p" + ShellQuote(password);
    testsupport::TCommandResult sevenZip =
        testsupport::RunCommand("7zz t" + pw7 + " " + ShellQuote(hostZip));
    // Both readers must exit with status 0 for the archive to count as accepted.
    EXPECT_EQ(sevenZip.Status, 0) << sevenZip.Output;
}

// A split archive (Python and Info-ZIP cannot read one) passes 7-Zip's test and holds exactly
// the expected files.
void ExpectSplitArchiveHolds(const std::string& hostZip, const std::vector<TExpected>& expected) {
    // 7-Zip's test of the split set, started from the archive name that the archiver was given.
    const testsupport::TCommandResult test =
        testsupport::RunCommand("7zz t " + ShellQuote(hostZip));
    EXPECT_EQ(test.Status, 0) << test.Output;
    // The extraction folder sits beside "out". It is emptied first, so files left by an earlier
    // loop iteration are not counted.
    const fs::path folder = fs::path(hostZip).parent_path().parent_path() / "extracted";
    fs::remove_all(folder);
    const testsupport::TCommandResult extract = testsupport::RunCommand(
        "7zz x -y -o" + ShellQuote(folder.string()) + " " + ShellQuote(hostZip));
    // ASSERT, because counting and comparing files makes no sense when extraction failed.
    ASSERT_EQ(extract.Status, 0) << extract.Output;
    size_t found = 0;
    // Counts only the top-level entries of the folder, so the expected names must be flat.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++found;
    // The count must match exactly, so an entry that was left out must not appear at all.
    EXPECT_EQ(found, expected.size());
    for (const TExpected& e : expected) {
        // Compares each extracted file byte for byte with its host source.
        EXPECT_EQ(testsupport::ReadFile((folder / e.Name).string()),
                  testsupport::ReadFile(e.HostFile))
            << e.Name;
    }
}

// The archiver as opening a new archive leaves it, with items added the way the collection adds
// them and stored the way the update pass stores them.
class StoreArchiver : public DEduReded {
public:
    using DEduReded::DEduReded;

    // Puts the archiver in the state that opening a new archive leaves it in. Create must come
    // after every option is set, as Open does it.
    void Create() {
        FOpenMode = platform::fmCreate;
        FIsOpen = true;
        // Makes the first volume, so ArchiveStream() can be used before any item is stored; the 4
        // GiB test relies on this.
        CreateFirstVolume();
    }
    // Gives tests access to PassState, Cancel and AbortError, and lets them preset FilesTotal,
    // FilesDone or VolumeBuffer.
    TZFPassState& Pass() { return FPass; }

    // A pending new item for the file `source`, as the collection fills it.
    int AddPending(const std::string& source, const std::string& storedName, uint8_t mode,
                   const std::string& password = "", bool folder = false) {
        TZFDirArray& directory = DirManager()->Directory();
        // The new item goes at the end of the directory, so its index is the old count.
        const int index = directory.Count();
        directory.SetCount(index + 1);
        TDirItem& item = directory.ItemRef(index);
        // The header is reset first, so nothing from an earlier use of that slot survives.
        item.Header = TCentralHeader{};
        // Deflated only when the mode is nonzero and the item is not a folder; a level of 0 and
        // every folder are stored.
        item.Header.Method = mode != 0 && !folder ? kMethodDeflated : kMethodStored;
        // The OEM-names option picks the version. The tests expect "20" with OEM names and 2836
        // (0x0B14) without them.
        item.Header.VersionMadeBy = item.Header.VersionNeeded =
            Options().OEMFileNames() ? kVersionDefault : kVersionAnsiNames;
        // A folder gets kFlagsDirectory whatever the password, so a folder entry is never marked
        // encrypted.
        item.Header.Flags = folder ? kFlagsDirectory : password.empty() ? 0 : kFlagEncrypted;
        // FileAge packs the date and time into one value and answers -1 when there is no such
        // file, as for the stream items, whose source is "". The current date is used in that
        // case.
        const int32_t age = platform::FileAge(source);
        const int32_t dosTime = age != -1 ? age : platform::CurrentFileDate();
        // The low 16 bits are the time and the high 16 bits the date. For example, a packed value
        // of 0x5A2B6000 gives time 0x6000 and date 0x5A2B.
        item.Header.Time = static_cast<uint16_t>(dosTime);
        item.Header.Date = static_cast<uint16_t>(static_cast<uint32_t>(dosTime) >> 16);
        // Files start with 0xFFFFFFFF; the stored entries carry the computed CRC, as the tests
        // check (0 for an empty file). Folders get 0 directly.
        item.Header.Crc32 = folder ? 0 : 0xFFFFFFFF;
        item.Header.ExternalAttributes = folder ? kFileAttrDirectory : kFileAttrArchive;
        // Pending and poAdd together mark the item as a new file for StoreItem to add.
        item.Pending = 1;
        item.Password = password;
        item.SourceFileName = source;
        // A folder's mode is forced to 0, matching its stored method.
        item.CompressionMode = folder ? 0 : mode;
        item.EntryAction = poAdd;
        // Comes after the header reset, so a name that Rename records in the item is not wiped by
        // it.
        directory.Rename(index, storedName);
        return index;
    }

    // Stores every pending item as the update pass does (retry, leave out, abort) and writes
    // the directory; false when the pass was aborted or cancelled.
    bool StoreAll() {
        TZFDirArray& directory = DirManager()->Directory();
        // The total that overall progress is computed from.
        FPass.FilesTotal = directory.Count();
        // i only advances when an item is stored. A left-out item is deleted, so the next item
        // moves down to index i.
        for (int i = 0; i < directory.Count();) {
            bool stored;
            do {
                // Reset to 1 before each attempt. The loop repeats while StoreItem leaves the
                // value at 0, which is how a retry answer brings the same item back.
                FPass.PassState = 1;
                stored = StoreItem(i);
            } while (FPass.PassState == 0);
            // Value 2 is an abort; the abort test checks it after fxaAbort. An abort or a cancel
            // returns before the buffered volume and the directory are written.
            if (FPass.PassState == 2 || FPass.Cancel) return false;
            if (stored) {
                ++FPass.FilesDone;
                ++i;
            } else {
                // The item whose failure was ignored leaves the directory, so neither the
                // directory nor later offsets count it.
                directory.Delete(i);
            }
        }
        // Only set by the SFX-stub test. Everything stored so far is held in memory and written to
        // the volumes in one go here.
        if (FPass.VolumeBuffer != nullptr) {
            WriteToVolumes(FPass.VolumeBuffer->Memory(), FPass.VolumeBuffer->Size(),
                           CurrentVolume(), -1, nullptr);
            // Dropped after writing, so the same bytes cannot be written a second time.
            FPass.VolumeBuffer.reset();
        }
        // The central directory is written last, after every local entry is in place.
        DirManager()->WriteDirectory();
        return true;
    }
};

// One failure the hook was asked about.
struct TFailure {
    // The name that the hook receives, which is the Windows source path.
    std::string FileName;
    // The engine's error code, compared with constants such as neCannotOpenSource.
    int NativeError;
    int64_t ArchiveSize;  // the archive stream's size while the hook was asked
};

// A drive C: with sources in C:\src, the archive C:\out\test.zip and temporary files in
// C:\tmp, under a file system that can fail.
class StoreItemTest : public ::testing::Test, protected testsupport::TEngineSandbox {
protected:
    // Replaced by each Open. Tests reset it before removing the host output folder of an earlier
    // run.
    std::unique_ptr<StoreArchiver> Archiver;
    // Kept across Open calls, so looping tests clear it themselves.
    std::vector<TFailure> Failures;

    void SetUp() override {
        // Host folders behind C:\src, C:\out and C:\tmp; the archiver needs them to exist.
        for (const char* folder : {"src", "out", "tmp"})
            fs::create_directories(Host + "/" + folder);
    }

    // Writes C:\src\<name> and answers its Windows name.
    std::string Source(const std::string& name, const std::string& content) {
        // The sandbox maps drive C: onto Host, so the host file and the returned Windows name
        // refer to the same file.
        testsupport::WriteFile(Host + "/src/" + name, content);
        return "C:\\src\\" + name;
    }
    std::string HostSource(const std::string& name) const { return Host + "/src/" + name; }
    std::string HostArchive() const { return Host + "/out/test.zip"; }

    // A new archive; handler answers the failure hook after recording the failure.
    StoreArchiver& Open(TZFSpanningMode spanning = smNone,
                        std::function<TZFAction(const TFailure&)> handler = nullptr) {
        // No owner component is given. The previous archiver, if any, is destroyed here.
        Archiver = std::make_unique<StoreArchiver>(nullptr);
        StoreArchiver& a = *Archiver;
        a.SetFileName("C:\\out\\test.zip");
        a.SetTempDir("C:\\tmp");
        // Blocks go to worker threads however many cores the machine has.
        a.SetCompressionThreads(4);
        // The volume settings only take effect when splitting. Volumes are 65,536 bytes each,
        // under plain names.
        a.SetSpanningMode(spanning);
        a.SpanningOptions().SetAdvancedNaming(false);
        a.SpanningOptions().SetVolumeSize(vsCustom);
        a.SpanningOptions().SetCustomVolumeSize(65536);
        // Captures the handler by value and the fixture by pointer, so the hook can run after Open
        // has returned.
        a.OnProcessFileFailure = [this, handler](TComponent*, const std::string& fileName,
                                                 TZFProcessOperation, int32_t nativeError, int32_t,
                                                 const std::string&, TZFAction& action) {
            // The stream can be null, in which case -1 is recorded as the size.
            platform::TStream* archive = Archiver->ArchiveStream();
            // The size is taken before the handler runs, so anything the handler does (resetting
            // faults, rewriting a source) cannot change it.
            Failures.push_back({fileName, nativeError, archive ? archive->Size() : -1});
            // Without a handler the answer is fxaIgnore, and StoreAll then deletes the item.
            action = handler ? handler(Failures.back()) : fxaIgnore;
        };
        // Last, after every option, like opening an archive for creation.
        a.Create();
        return a;
    }

    // Tests call this after StoreAll and before any outside reader opens the file.
    void Close() { Archiver->CloseArchive(); }

    // The temporary files left in C:\tmp.
    std::vector<std::string> TempFiles() const {
        // Every test that checks this expects it empty, including after failed or cancelled
        // entries.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Host + "/tmp")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(StoreItemTest, EveryLevelWritesEntriesThatReadersAccept) {
    // 3,500,000 bytes at level 1 also covers the block split seen in the other tests.
    const std::string records = RecordBytes(3'500'000);  // more than two 1.5 MiB blocks
    // RandomBytes data, which the test expects deflate to grow rather than shrink.
    const std::string noise = RandomBytes(300'000, 1);
    // Level 0 stores; levels 1, 6 and 9 deflate.
    for (uint8_t level : {0, 1, 6, 9}) {
        SCOPED_TRACE(static_cast<int>(level));
        Failures.clear();
        // Each level starts from no archive and no recorded failures.
        fs::remove(HostArchive());
        StoreArchiver& a = Open();
        a.AddPending(Source("empty.dat", ""), "empty.dat", level);
        // The OEM name is shorter than the ANSI one: "ü" is one byte in code page 437.
        a.AddPending(Source("small.cfg", "TermList\r\n"), "M\xC3\xBCller.cfg", level);
        a.AddPending(Source("records.dat", records), "records.dat", level);
        a.AddPending(Source("noise.bad", noise), "noise.bad", level);
        // A folder entry: its source is the folder itself and its stored name ends in '/'.
        a.AddPending("C:\\src", "src/", level, "", /*folder=*/true);
        ASSERT_TRUE(a.StoreAll());
        Close();
        EXPECT_TRUE(Failures.empty());

        ExpectReadersAccept(HostArchive());
        // The order must match the archive, which follows the order of AddPending.
        const auto entries = Inspect(HostArchive(), {{"empty.dat", HostSource("empty.dat")},
                                                     {"M\xC3\xBCller.cfg", HostSource("small.cfg")},
                                                     {"records.dat", HostSource("records.dat")},
                                                     {"noise.bad", HostSource("noise.bad")},
                                                     {"src/", ""}});
        ASSERT_EQ(entries.size(), 5u);
        const std::string method = level == 0 ? "0" : "8";
        // An empty file is stored, whatever the level.
        EXPECT_EQ(entries[0].at("method"), "0");
        // An empty stored entry has CRC 0 and compressed size 0.
        EXPECT_EQ(entries[0].at("crc"), "0");
        EXPECT_EQ(entries[0].at("csize"), "0");
        EXPECT_EQ(entries[1].at("method"), method);
        EXPECT_EQ(entries[2].at("method"), method);
        // Incompressible data is still deflated, and grows.
        EXPECT_EQ(entries[3].at("method"), method);
        if (level != 0) {
            // Deflate output of the noise exceeds its 300,000 input bytes.
            EXPECT_GT(std::stoll(entries[3].at("csize")), 300'000);
            // The records shrink below a quarter of their size, that is under 875,000 bytes.
            EXPECT_LT(std::stoll(entries[2].at("csize")), 3'500'000 / 4);
        }
        EXPECT_EQ(entries[4].at("method"), "0");
        // The directory flag alone: a folder has no encryption flag and no UTF-8 flag.
        EXPECT_EQ(entries[4].at("flags"), "2");
        EXPECT_EQ(entries[4].at("csize"), "0");
        for (const TEntryFields& entry : entries) {
            // With OEM names the version is 20. With no Zip64 there are no extra fields in either
            // header.
            EXPECT_EQ(entry.at("made"), "20");
            EXPECT_EQ(entry.at("needed"), "20");
            EXPECT_EQ(entry.at("localextra"), "0");
            EXPECT_EQ(entry.at("centralextra"), "0");
        }
    }
}

// The blocks of an entry are deflated on as many threads as there are, but where they begin and
// what primes them depends on the data alone: the archive is the same, byte for byte, and one
// raw deflate stream per entry that every reader takes.
TEST_F(StoreItemTest, TheArchiveIsTheSameWhateverTheThreadCount) {
    // Written once, so that every archive carries the same times.
    const std::vector<std::pair<std::string, std::string>> sources = {
        {Source("records.dat", RecordBytes(1'900'000)), "records.dat"},  // eight 256 KiB blocks
        {Source("noise.bad", RandomBytes(600'000, 9)), "noise.bad"},  // three, deflate grows them
        {Source("small.cfg", "TermList\r\n"), "small.cfg"},
        {Source("empty.dat", ""), "empty.dat"}};
    // Each spanning mode and level has its own single-thread reference.
    for (TZFSpanningMode spanning : {smNone, smSplitting}) {
        for (uint8_t level : {1, 9}) {
            // Holds the single-thread volumes, keyed by file name, which later runs are compared
            // with.
            std::map<std::string, std::string> first;
            for (int threads : {1, 2, 8}) {
                SCOPED_TRACE("spanning " + std::to_string(spanning) + " level " +
                             std::to_string(level) + " threads " + std::to_string(threads));
                Archiver.reset();
                // The output folder is emptied so volumes from the previous run are not mixed into
                // the comparison.
                fs::remove_all(Host + "/out");
                fs::create_directories(Host + "/out");
                StoreArchiver& a = Open(spanning);
                // Overrides the 4 threads that Open sets.
                a.SetCompressionThreads(threads);
                // The same host files every time, so the times in the headers match between runs.
                for (const auto& [source, name] : sources) a.AddPending(source, name, level);
                ASSERT_TRUE(a.StoreAll());
                Close();
                EXPECT_TRUE(Failures.empty());

                std::map<std::string, std::string> volumes;
                for (const auto& entry : fs::directory_iterator(Host + "/out")) {
                    // Keyed by file name, so split volumes are compared name by name.
                    volumes[entry.path().filename()] = testsupport::ReadFile(entry.path());
                }
                // The single-thread run is the reference and the only one checked by the readers;
                // the other runs must match it byte for byte.
                if (threads == 1) {
                    first = volumes;
                    const std::vector<TExpected> expected = {
                        {"records.dat", HostSource("records.dat")},
                        {"noise.bad", HostSource("noise.bad")},
                        {"small.cfg", HostSource("small.cfg")},
                        {"empty.dat", HostSource("empty.dat")}};
                    if (spanning == smNone) {
                        ExpectReadersAccept(HostArchive());
                        Inspect(HostArchive(), expected);
                    } else {
                        ExpectSplitArchiveHolds(HostArchive(), expected);
                    }
                    continue;
                }
                // The number of volumes must match before their contents are compared.
                ASSERT_EQ(volumes.size(), first.size());
                for (const auto& [name, bytes] : first) {
                    // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch prints the name instead of
                    // megabytes of bytes.
                    EXPECT_TRUE(volumes[name] == bytes) << name << " differs";
                }
            }
        }
    }
}

TEST_F(StoreItemTest, EncryptedEntriesAreReadBackWithThePassword) {
    const std::string records = RecordBytes(2'000'000);
    StoreArchiver& a = Open();
    a.AddPending(Source("records.dat", records), "records.dat", 9, "s3cret");
    // An empty file that still carries a password.
    a.AddPending(Source("empty.dat", ""), "empty.dat", 9, "s3cret");
    a.AddPending(Source("plain.cfg", "FileList"), "plain.cfg", 6, "s3cret");
    ASSERT_TRUE(a.StoreAll());
    Close();

    // Both readers decrypt every entry with the password.
    ExpectReadersAccept(HostArchive(), "s3cret");
    const testsupport::TCommandResult extracted =
        testsupport::RunCommand("unzip -p -P s3cret " + ShellQuote(HostArchive()) +
                                " records.dat | cmp - " + ShellQuote(HostSource("records.dat")));
    EXPECT_EQ(extracted.Status, 0) << extracted.Output;
    const testsupport::TCommandResult wrong =
        testsupport::RunCommand("unzip -t -P wrong " + ShellQuote(HostArchive()));
    // A wrong password must make the test fail.
    EXPECT_NE(wrong.Status, 0);

    const auto entries = Inspect(HostArchive(),
                                 {{"records.dat", HostSource("records.dat")},
                                  {"empty.dat", HostSource("empty.dat")},
                                  {"plain.cfg", HostSource("plain.cfg")}},
                                 "s3cret", /*headersOnly=*/true);
    ASSERT_EQ(entries.size(), 3u);
    // The encryption bit alone is set for the deflated entry.
    EXPECT_EQ(entries[0].at("flags"), "1");
    // The empty file holds the encryption header alone.
    EXPECT_EQ(entries[1].at("method"), "0");
    EXPECT_EQ(entries[1].at("crc"), "0");
    // All 12 compressed bytes are that header, while the uncompressed size stays 0.
    EXPECT_EQ(entries[1].at("csize"), "12");
    EXPECT_EQ(entries[1].at("usize"), "0");
}

TEST_F(StoreItemTest, VersionFieldsFollowNameCodePageAndZip64Mode) {
    struct TCase {
        bool OemNames;
        TZip64Mode Zip64;
        const char* Version;
        const char* LocalExtra;
        const char* CentralExtra;
    };
    // 2836 is 0x0B14: high byte 11 and version 20. Zip64 raises the version to 45.
    for (const TCase& c :
         {TCase{true, zmDisabled, "20", "0", "0"}, TCase{false, zmDisabled, "2836", "0", "0"},
          // Every value marked: 20-byte local field, 4 + 3 * 8 central one.
          TCase{true, zmAlways, "45", "20", "28"}}) {
        SCOPED_TRACE(c.Version);
        fs::remove(HostArchive());
        StoreArchiver& a = Open();
        // Set before AddPending, which reads the OEM-names option into both version fields.
        a.Options().SetOEMFileNames(c.OemNames);
        a.SetZip64Mode(c.Zip64);
        // A compressible entry of 100,000 bytes and a one-byte entry.
        a.AddPending(Source("a.dat", RecordBytes(100'000)), "a.dat", 9);
        a.AddPending(Source("b.dat", "x"), "b.dat", 9);
        ASSERT_TRUE(a.StoreAll());
        Close();

        ExpectReadersAccept(HostArchive());
        const auto entries = Inspect(
            HostArchive(), {{"a.dat", HostSource("a.dat")}, {"b.dat", HostSource("b.dat")}});
        ASSERT_EQ(entries.size(), 2u);
        for (const TEntryFields& entry : entries) {
            EXPECT_EQ(entry.at("made"), c.Version);
            EXPECT_EQ(entry.at("needed"), c.Version);
            EXPECT_EQ(entry.at("localextra"), c.LocalExtra);
            EXPECT_EQ(entry.at("centralextra"), c.CentralExtra);
            if (c.Zip64 == zmAlways) {
                // With zmAlways both local size fields hold 0xFFFFFFFF and the real sizes sit in
                // the extra field.
                EXPECT_EQ(entry.at("localcsize"), "4294967295");
                EXPECT_EQ(entry.at("localusize"), "4294967295");
            }
        }
    }
}

TEST_F(StoreItemTest, AnEntryAt4GiBNeedsZip64) {
    // 4,294,967,296, one past the largest offset that 32 bits can hold.
    constexpr int64_t k4GiB = int64_t{1} << 32;
    for (TZip64Mode mode : {zmDisabled, zmAuto}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Failures.clear();
        fs::remove(HostArchive());
        StoreArchiver& a = Open();
        a.SetZip64Mode(mode);
        a.AddPending(Source("a.dat", "data behind 4 GiB"), "a.dat", 6);
        // The first local header then starts at 4 GiB, so its offset needs 64 bits.
        a.ArchiveStream()->SetPosition(k4GiB);  // the file stays sparse
        ASSERT_TRUE(a.StoreAll());
        Close();
        // With Zip64 disabled the item is refused before any data is stored. The default hook
        // ignores the failure, so the item is left out.
        if (mode == zmDisabled) {
            ASSERT_EQ(Failures.size(), 1u);
            EXPECT_EQ(Failures[0].NativeError, neZip64NeededBeforeStore);
            EXPECT_EQ(Failures[0].FileName, "C:\\src\\a.dat");
            continue;
        }
        EXPECT_TRUE(Failures.empty());
        const auto entries = Inspect(HostArchive(), {{"a.dat", HostSource("a.dat")}});
        ASSERT_EQ(entries.size(), 1u);
        // The header sits exactly at the position that was set.
        EXPECT_EQ(entries[0].at("offset"), std::to_string(k4GiB));
        // Zip64 raises the version needed to 45.
        EXPECT_EQ(entries[0].at("needed"), "45");
        EXPECT_EQ(entries[0].at("centralextra"), "12");  // the offset alone
    }
}

// Zeros of a given length, without holding them.
class TZeroStream : public platform::TStream {
public:
    // The position starts at 0; the size can be changed later with SetSize.
    explicit TZeroStream(int64_t size) : FSize(size) {}
    int64_t Read(void* buffer, int64_t count) override {
        // Clamps to 0 past the end. For example, with size 10, position 8 and count 5, it reads 2
        // bytes.
        const int64_t n = std::max<int64_t>(0, std::min(count, FSize - FPosition));
        std::memset(buffer, 0, static_cast<size_t>(n));
        FPosition += n;
        return n;
    }
    // Writes are refused by returning 0 bytes.
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override {
        // Seeking has no bounds check. From the end, the offset is added to FSize.
        FPosition = origin == platform::TSeekOrigin::soBeginning ? offset
                    : origin == platform::TSeekOrigin::soCurrent ? FPosition + offset
                                                                 : FSize + offset;
        return FPosition;
    }
    void SetSize(int64_t size) override { FSize = size; }

private:
    int64_t FSize;
    int64_t FPosition = 0;
};

TEST_F(StoreItemTest, ASourceThatDeflateCouldGrowTo4GiBGetsItsZip64FieldUpFront) {
    // Deflated zeros stay small, but the header cannot know that before the data is written.
    const int64_t size = int64_t{0xFFFFFFFF} - 1000;
    StoreArchiver& a = Open();
    a.SetZip64Mode(zmAuto);
    // No source path: the item is fed from the stream that is borrowed next.
    const int index = a.AddPending("", "zeros.dat", 1);
    TZeroStream zeros(size);
    // Reading starts at offset 0 of the stream.
    a.DirManager()->Directory().ItemRef(index).BorrowSourceStream(zeros, 0);
    ASSERT_TRUE(a.StoreAll());
    Close();

    const auto entries = Inspect(HostArchive(), {{"zeros.dat", ""}}, "", /*headersOnly=*/true);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("usize"), std::to_string(size));
    EXPECT_EQ(entries[0].at("needed"), "45");
    // The 20-byte local Zip64 field, written before the data.
    EXPECT_EQ(entries[0].at("localextra"), "20");
    EXPECT_EQ(entries[0].at("localusize"), "4294967295");
    // Both local sizes are marked with 0xFFFFFFFF, as in zmAlways.
    EXPECT_EQ(entries[0].at("localcsize"), "4294967295");
    EXPECT_EQ(entries[0].at("centralextra"), "20");  // both sizes
    const testsupport::TCommandResult sevenZip =
        testsupport::RunCommand("7zz l " + ShellQuote(HostArchive()));
    EXPECT_EQ(sevenZip.Status, 0) << sevenZip.Output;
}

TEST_F(StoreItemTest, AnItemsOwnStreamIsReadFromItsStartAndPutBack) {
    platform::TMemoryStream borrowed;
    // 36 bytes; the first 6 spell HEADER.
    borrowed.WriteBuffer("HEADERpayload of the borrowed stream", 36);
    // A position that the store must restore afterwards.
    borrowed.SetPosition(3);
    auto owned = std::make_unique<platform::TMemoryStream>();
    owned->WriteBuffer("owned bytes", 11);

    StoreArchiver& a = Open();
    const int first = a.AddPending("", "borrowed.txt", 6);
    // Offset 6 skips HEADER, whatever the stream's current position; the expected content below
    // starts right after it.
    a.DirManager()->Directory().ItemRef(first).BorrowSourceStream(borrowed, 6);
    // Level 0, so this entry is stored.
    const int second = a.AddPending("", "owned.txt", 0);
    // The item takes ownership of this stream.
    a.DirManager()->Directory().ItemRef(second).TakeSourceStream(std::move(owned), 0);
    ASSERT_TRUE(a.StoreAll());

    // The borrowed stream is back at the position it had before storing.
    EXPECT_EQ(borrowed.Position(), 3);
    // The owned stream has been released by the time StoreAll returns.
    EXPECT_EQ(a.DirManager()->Directory().ItemRef(second).SourceStream, nullptr);
    Close();
    // The expected contents have to be files, because the script reads each one from its host
    // path.
    testsupport::WriteFile(Host + "/expected/borrowed.txt", "payload of the borrowed stream");
    testsupport::WriteFile(Host + "/expected/owned.txt", "owned bytes");
    Inspect(HostArchive(), {{"borrowed.txt", Host + "/expected/borrowed.txt"},
                            {"owned.txt", Host + "/expected/owned.txt"}});
}

// How the failure hook deals with a file that fails, in a single-file and in a split archive:
// the other file is stored, a failed entry leaves no bytes and no temporary file behind.
TEST_F(StoreItemTest, TheFailureHookRetriesIgnoresOrAborts) {
    struct TCase {
        const char* Name;
        std::function<void(platform::testing::TFaultFileSystem&)> Inject;
        int NativeError;
    };
    const std::vector<TCase> cases = {
        {"cannot open", [](auto& f) { f.FailOpen("bad.dat"); }, neCannotOpenSource},
        {"shrinks while read",
         [this](auto& f) {
             // Fires on every read. Once bad.dat is read past position 0, the host file is cut to
             // 1,000 bytes, so it is shorter than when its size was measured.
             f.SetReadHook([this](const std::string& name, int64_t position) {
                 if (name.find("bad.dat") != std::string::npos && position > 0) {
                     fs::resize_file(HostSource("bad.dat"), 1000);
                 }
             });
         },
         neInvalidCompressedSize},
    };
    const std::string bad = RecordBytes(1'200'000);  // three blocks at level 1
    // 2 spanning modes × 2 cases × 3 answers: 12 runs.
    for (TZFSpanningMode spanning : {smNone, smSplitting}) {
        for (const TCase& c : cases) {
            for (TZFAction answer : {fxaRetry, fxaIgnore, fxaAbort}) {
                SCOPED_TRACE(std::string(c.Name) + " spanning " + std::to_string(spanning) +
                             " answer " + std::to_string(answer));
                Failures.clear();
                Archiver.reset();
                fs::remove_all(Host + "/out");
                fs::create_directories(Host + "/out");
                // Clears the previous run's faults before injecting this case's fault.
                Faults.Reset();
                c.Inject(Faults);
                StoreArchiver& a = Open(spanning, [&](const TFailure&) {
                    // On retry, faults are cleared and bad.dat is written again in full, so the
                    // second attempt succeeds.
                    if (answer == fxaRetry) {
                        Faults.Reset();
                        Source("bad.dat", bad);
                    }
                    // `answer` is captured by reference and is still alive while the hook runs
                    // inside StoreAll.
                    return answer;
                });
                a.AddPending(Source("good.dat", RecordBytes(50'000)), "good.dat", 1);
                a.AddPending(Source("bad.dat", bad), "bad.dat", 1);
                a.AddPending(Source("last.dat", "last"), "last.dat", 1);
                const bool finished = a.StoreAll();

                // Exactly one failure, even for a retry, because the second attempt succeeds.
                ASSERT_EQ(Failures.size(), 1u);
                EXPECT_EQ(Failures[0].NativeError, c.NativeError);
                EXPECT_EQ(Failures[0].FileName, "C:\\src\\bad.dat");
                if (spanning == smNone) {
                    // The partial entry is gone before the hook is asked: the archive ends with
                    // the first entry.
                    const TDirItem& first = a.DirManager()->Directory().ItemRef(0);
                    EXPECT_EQ(Failures[0].ArchiveSize,
                              first.LocalHeaderOffset() + 30 + 8 + first.CompressedSize());
                }
                // No temporary file is left, whatever the answer or the spanning mode.
                EXPECT_TRUE(TempFiles().empty());
                if (answer == fxaAbort) {
                    EXPECT_FALSE(finished);
                    // An abort returns before the directory is written, so the archive is not
                    // closed or read.
                    EXPECT_EQ(a.Pass().PassState, 2);
                    ASSERT_TRUE(a.Pass().AbortError);
                    try {
                        // The stored exception carries the same error code that was reported to
                        // the hook.
                        std::rethrow_exception(a.Pass().AbortError);
                    } catch (const EZFException& e) {
                        EXPECT_EQ(e.NativeError(), c.NativeError);
                    }
                    continue;
                }
                ASSERT_TRUE(finished);
                EXPECT_FALSE(a.Pass().AbortError);
                Close();
                std::vector<TExpected> expected = {{"good.dat", HostSource("good.dat")}};
                // bad.dat is expected only after a retry, and it sits between the other two
                // entries.
                if (answer == fxaRetry) expected.push_back({"bad.dat", HostSource("bad.dat")});
                expected.push_back({"last.dat", HostSource("last.dat")});
                if (spanning == smNone) {
                    ExpectReadersAccept(HostArchive());
                    Inspect(HostArchive(), expected);
                } else {
                    ExpectSplitArchiveHolds(HostArchive(), expected);
                }
            }
        }
    }
}

TEST_F(StoreItemTest, AnEncryptedFileThatChangesBetweenItsTwoReadingsFails) {
    // The CRC in the encryption header comes from the first reading; the data from the second.
    int readingsFromStart = 0;
    // Only reads of changing.dat from position 0 count as a new reading.
    Faults.SetReadHook([&](const std::string& name, int64_t position) {
        if (name.find("changing.dat") == std::string::npos || position != 0) return;
        // The second reading sees different content of the same length: both values are 8 bytes.
        if (++readingsFromStart == 2)
            testsupport::WriteFile(HostSource("changing.dat"), "CHANGED!");
    });
    StoreArchiver& a = Open();
    a.AddPending(Source("changing.dat", "original"), "changing.dat", 9, "pw");
    a.AddPending(Source("steady.dat", "steady"), "steady.dat", 9, "pw");
    // StoreAll still finishes, because the default hook ignores the failure.
    ASSERT_TRUE(a.StoreAll());
    ASSERT_EQ(Failures.size(), 1u);
    // The mismatch is reported as neInvalidCompressedSize.
    EXPECT_EQ(Failures[0].NativeError, neInvalidCompressedSize);
    Close();
    ExpectReadersAccept(HostArchive(), "pw");
    // Only steady.dat remains in the archive.
    Inspect(HostArchive(), {{"steady.dat", HostSource("steady.dat")}}, "pw");
}

// The Windows limit of 260 characters does not hold for host paths; a stored name's limit of
// 65,535 bytes does.
TEST_F(StoreItemTest, LongSourcePathsAreStoredAndOverlongNamesRefused) {
    const std::string deep = std::string(150, 'd') + "/" + std::string(150, 'f') + ".dat";
    // 7 + 150 + 1 + 150 + 4 = 312 characters, over the limit of 260.
    const std::string longPath =
        "C:\\src\\" + std::string(150, 'd') + "\\" + std::string(150, 'f') + ".dat";
    Source(deep, "deep down");
    Source("short.dat", "x");
    struct TCase {
        std::string Path;
        std::string StoredName;
        int NativeError;  // 0: stored
    };
    for (const TCase& c :
         {TCase{longPath, "deep.dat", 0},
          TCase{"C:\\src\\short.dat", std::string(65'536, 'n'), neFileNameTooLong}}) {
        SCOPED_TRACE(c.Path.size());
        Failures.clear();
        Archiver.reset();
        fs::remove(HostArchive());
        StoreArchiver& a = Open();
        a.AddPending(c.Path, c.StoredName, 9);
        // Still true, because the refused item is ignored and left out.
        ASSERT_TRUE(a.StoreAll());
        if (c.NativeError == 0) {
            EXPECT_TRUE(Failures.empty());
            Close();
            Inspect(HostArchive(), {{"deep.dat", HostSource(deep)}});
            continue;
        }
        ASSERT_EQ(Failures.size(), 1u);
        EXPECT_EQ(Failures[0].NativeError, c.NativeError);
        // After the directory is written with no entries, the archive holds the end record alone.
        EXPECT_EQ(a.ArchiveStream()->Size(), int64_t{kEndOfCentralDirSize});  // nothing but the end
    }
}

// Names that the OEM code page holds stay in it, as the original engine wrote them; any other
// name is written as UTF-8 with general-purpose bit 11, in the local and the central header.
TEST_F(StoreItemTest, NamesBeyondTheOemCodePageAreWrittenAsUtf8) {
    // Three names that the test expects to fall outside the OEM code page.
    const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string china = "\xE4\xB8\xAD\xE5\x9B\xBD";
    const std::string korea = "\xED\x95\x9C\xEA\xB5\xAD";
    struct TCase {
        bool OemNames;
        std::string Name;
        const char* Flags;
    };
    // 2048 is bit 11 (1 << 11), the UTF-8 flag; "0" means the name stayed in the OEM code page.
    for (const TCase& c : {TCase{true, japan + ".txt", "2048"}, TCase{true, china + ".txt", "2048"},
                           TCase{true, korea + ".txt", "2048"},
                           TCase{true,
                                 "\xE2\x82\xAC"
                                 "uro.txt",
                                 "2048"},                          // no transliteration
                           TCase{true, "M\xC3\xBCller.cfg", "0"},  // "ü" is in CP437
                           TCase{true, "colon:name.txt", "0"}, TCase{false, japan + ".txt", "2048"},
                           TCase{false, "plain.txt", "0"}}) {
        SCOPED_TRACE(c.Name);
        Failures.clear();
        Archiver.reset();
        fs::remove(HostArchive());
        StoreArchiver& a = Open();
        a.Options().SetOEMFileNames(c.OemNames);
        a.AddPending(Source("content.txt", "content"), c.Name, 6);
        // A folder entry named after the file, so both header kinds are checked for the same name.
        a.AddPending("C:\\src", c.Name + "-folder/", 0, "", /*folder=*/true);
        ASSERT_TRUE(a.StoreAll());
        Close();
        ExpectReadersAccept(HostArchive());
        const auto entries = Inspect(
            HostArchive(), {{c.Name, HostSource("content.txt")}, {c.Name + "-folder/", ""}});
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].at("flags"), c.Flags);
        // The folder adds bit 1 (value 2); for example 2048 | 2 = 2050.
        EXPECT_EQ(std::stoi(entries[1].at("flags")), std::stoi(c.Flags) | 2);
        // The remaining checks apply only to names written as UTF-8.
        if (std::string(c.Flags) == "0") continue;
        // Made on NTFS, so that Info-ZIP takes the name as it is, not as OEM text.
        EXPECT_EQ(entries[0].at("made"), std::to_string(0x0B14));
        // With OEM names the version needed stays 20; otherwise it equals the version made by.
        EXPECT_EQ(entries[0].at("needed"), c.OemNames ? "20" : std::to_string(0x0B14));
        const testsupport::TCommandResult listed =
            testsupport::RunCommand("unzip -Z1 " + ShellQuote(HostArchive()));
        EXPECT_EQ(listed.Output, c.Name + "\n" + c.Name + "-folder/\n");
    }
}

// A stream that grows each time its end is looked for, as a log being written.
class TGrowingStream : public platform::TStream {
public:
    explicit TGrowingStream(int64_t size) : FSize(size) {}
    // The first `size` bytes it ever had.
    static std::string Content(int64_t size) {
        // Byte i is 'a' + i % 26, so Content(n) is a prefix of Content(m) whenever n < m.
        std::string bytes(static_cast<size_t>(size), '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
        return bytes;
    }
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t n = std::max<int64_t>(0, std::min(count, FSize - FPosition));
        // Builds the content up to the end of this read and copies the requested slice from it.
        std::memcpy(buffer, Content(FPosition + n).data() + FPosition, static_cast<size_t>(n));
        FPosition += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override {
        // Every seek from the end grows the size by 1,000 before the position is computed.
        // Starting at 5,000, the first such seek answers 6,000.
        if (origin == platform::TSeekOrigin::soEnd) FSize += 1000;
        FPosition = origin == platform::TSeekOrigin::soBeginning ? offset
                    : origin == platform::TSeekOrigin::soCurrent ? FPosition + offset
                                                                 : FSize + offset;
        return FPosition;
    }
    void SetSize(int64_t size) override { FSize = size; }

private:
    int64_t FSize;
    int64_t FPosition = 0;
};

// A source that grows while it is stored is stored as long as it was when its entry began:
// the local and central headers tell that one size, and the data is that long.
TEST_F(StoreItemTest, ASourceThatGrowsIsStoredAsLongAsItWasMeasured) {
    // The same check without and with encryption.
    for (const char* password : {"", "pw"}) {
        SCOPED_TRACE(password);
        Archiver.reset();
        fs::remove(HostArchive());
        StoreArchiver& a = Open();
        const int index = a.AddPending("", "growing.log", 6, password);
        TGrowingStream growing(5000);
        a.DirManager()->Directory().ItemRef(index).BorrowSourceStream(growing, 0);
        ASSERT_TRUE(a.StoreAll());
        // Read before Close; index 0 is the only item.
        const int64_t stored = a.DirManager()->Directory().ItemRef(0).UncompressedSize();
        Close();
        EXPECT_TRUE(Failures.empty());
        // At least the initial 5,000 bytes; the exact size depends on how often the end was looked
        // for.
        EXPECT_GE(stored, 5000);
        // The expected data is the stream's content up to that stored size.
        testsupport::WriteFile(Host + "/expected/growing.log", TGrowingStream::Content(stored));
        Inspect(HostArchive(), {{"growing.log", Host + "/expected/growing.log"}}, password);
    }
}

TEST_F(StoreItemTest, AFullDiskMidEntryLeavesTheArchiveAtTheEntrysStart) {
    // Clears the fault so later writes succeed, and leaves the failed item out.
    StoreArchiver& a = Open(smNone, [this](const TFailure&) {
        Faults.Reset();
        return fxaIgnore;
    });
    a.AddPending(Source("first.dat", RecordBytes(10'000)), "first.dat", 9);
    // 2,000,000 bytes of RandomBytes data at level 9, which the injected limit cuts mid-entry.
    a.AddPending(Source("big.dat", RandomBytes(2'000'000, 7)), "big.dat", 9);
    a.AddPending(Source("after.dat", "after"), "after.dat", 9);
    // Injected only after Open, so the first volume is made without faults.
    Faults.FailWritesTo("*test.zip*", 1'000'000);
    ASSERT_TRUE(a.StoreAll());
    ASSERT_EQ(Failures.size(), 1u);
    EXPECT_EQ(Failures[0].NativeError, neStreamWrite);
    // After StoreAll has deleted big.dat, index 1 is after.dat, which was written where big.dat
    // began. Equal sizes show that the archive was cut back to that point.
    const int64_t secondOffset = a.DirManager()->Directory().ItemRef(1).LocalHeaderOffset();
    EXPECT_EQ(Failures[0].ArchiveSize, secondOffset);
    Close();
    ExpectReadersAccept(HostArchive());
    Inspect(HostArchive(),
            {{"first.dat", HostSource("first.dat")}, {"after.dat", HostSource("after.dat")}});
}

TEST_F(StoreItemTest, AZlibFailureBypassesTheHookAndLeavesNoTemporaryFile) {
    // Splitting, so temporary volume files could be involved.
    StoreArchiver& a = Open(smSplitting);
    a.AddPending(Source("a.dat", "abc"), "a.dat", 9);
    a.DirManager()->Directory().ItemRef(0).CompressionMode = 10;  // deflateInit refuses it
    try {
        // Called directly, so the exception reaches the test instead of a store loop.
        a.StoreItem(0);
        ADD_FAILURE() << "no exception";
    } catch (const ECompressionError& e) {
        EXPECT_EQ(e.ClassName(), "ECompressionError");
        EXPECT_EQ(std::string(e.what()), "error");
    }
    // The zlib error never reaches the failure hook.
    EXPECT_TRUE(Failures.empty());
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(StoreItemTest, SplitOutputKeepsEveryVolumeWithinItsLimit) {
    StoreArchiver& a = Open(smSplitting);
    a.AddPending(Source("small.cfg", RecordBytes(5'000)), "small.cfg", 9);
    // 200,000 bytes, more than three volumes of 65,536 bytes (196,608) can hold.
    a.AddPending(Source("noise.dat", RandomBytes(200'000, 3)), "noise.dat", 9);
    a.AddPending(Source("records.dat", RecordBytes(400'000)), "records.dat", 9);
    ASSERT_TRUE(a.StoreAll());
    Close();
    EXPECT_TRUE(TempFiles().empty());

    std::vector<std::string> volumes;
    for (const auto& entry : fs::directory_iterator(Host + "/out")) {
        volumes.push_back(entry.path().filename().string());
        // Each volume stays within the 65,536 bytes set in Open.
        EXPECT_LE(fs::file_size(entry.path()), 65536u) << volumes.back();
    }
    // The noise alone needs at least four volumes.
    EXPECT_GE(volumes.size(), 4u);
    const testsupport::TCommandResult sevenZip =
        testsupport::RunCommand("7zz t " + ShellQuote(HostArchive()));
    EXPECT_EQ(sevenZip.Status, 0) << sevenZip.Output;
    ExpectSplitArchiveHolds(HostArchive(), {{"small.cfg", HostSource("small.cfg")},
                                            {"noise.dat", HostSource("noise.dat")},
                                            {"records.dat", HostSource("records.dat")}});
}

TEST_F(StoreItemTest, WithAVolumeBufferEntriesAreCountedFromTheStub) {
    testsupport::WriteFile(Host + "/src/stub.bin", RandomBytes(1000, 5));
    // Built by hand without Open, so there is no failure hook, and the thread count and volume
    // size are left at their defaults.
    Archiver = std::make_unique<StoreArchiver>(nullptr);
    StoreArchiver& a = *Archiver;
    a.SetFileName("C:\\out\\test.zip");
    a.SetTempDir("C:\\tmp");
    // A 1,000-byte stub written before the entries.
    a.SetSFXStub("C:\\src\\stub.bin");
    a.SetSpanningMode(smSplitting);
    a.SpanningOptions().SetAdvancedNaming(false);
    a.Create();
    // Set before storing, so entries are collected in memory until StoreAll writes them out.
    a.Pass().VolumeBuffer = std::make_unique<platform::TMemoryStream>();
    a.AddPending(Source("a.dat", RecordBytes(30'000)), "a.dat", 9);
    a.AddPending(Source("b.dat", RecordBytes(20'000)), "b.dat", 9);
    ASSERT_TRUE(a.StoreAll());
    // The first entry starts right after the 1,000-byte stub.
    EXPECT_EQ(a.DirManager()->Directory().ItemRef(0).LocalHeaderOffset(), 1000);
    Close();

    ExpectReadersAccept(HostArchive());
    Inspect(HostArchive(), {{"a.dat", HostSource("a.dat")}, {"b.dat", HostSource("b.dat")}});
}

// The same events in the same order whatever the number of threads, all of them on the
// thread that stores.
TEST_F(StoreItemTest, ProgressIsReportedOncePerBlockAndCancelStopsTheEntry) {
    struct TEvent {
        TZFProgressPhase Phase;
        double Progress;
    };
    const std::string data = RecordBytes(1'300'000);  // 512 KiB blocks at level 1: three
    // Every progress callback must run on this thread.
    const std::thread::id caller = std::this_thread::get_id();
    // cancelAt -1 never cancels; 2 cancels on the third file event, the second block.
    for (auto [threads, cancelAt] : {std::pair{1, -1}, {4, -1}, {1, 2}, {4, 2}}) {
        SCOPED_TRACE("threads " + std::to_string(threads) + " cancel at " +
                     std::to_string(cancelAt));
        Archiver.reset();
        fs::remove_all(Host + "/out");
        fs::create_directories(Host + "/out");
        StoreArchiver& a = Open(smSplitting);
        a.SetCompressionThreads(threads);
        std::vector<TEvent> fileEvents;
        std::vector<TEvent> overallEvents;
        a.OnFileProgress = [&](TComponent*, const std::string& fileName, double progress,
                               TZFProcessOperation operation, TZFProgressPhase phase,
                               bool& cancel) {
            EXPECT_EQ(fileName, "C:\\src\\data.dat");
            EXPECT_EQ(operation, poAdd);
            EXPECT_EQ(std::this_thread::get_id(), caller);
            fileEvents.push_back({phase, progress});
            // Sets cancel on the event whose index equals cancelAt.
            if (static_cast<int>(fileEvents.size()) - 1 == cancelAt) cancel = true;
        };
        a.OnOverallProgress = [&](TComponent*, double progress, TZFProcessOperation,
                                  TZFProgressPhase phase, bool&) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            overallEvents.push_back({phase, progress});
        };
        a.AddPending(Source("data.dat", data), "data.dat", 1);
        // Treats this file as the second of two, so overall progress starts at 50.
        a.Pass().FilesTotal = 2;
        a.Pass().FilesDone = 1;

        // Called directly, so a cancel shows in the return value and in Pass().Cancel.
        const bool stored = a.StoreItem(0);
        EXPECT_TRUE(TempFiles().empty());
        if (cancelAt >= 0) {
            EXPECT_FALSE(stored);
            EXPECT_TRUE(a.Pass().Cancel);
            ASSERT_EQ(fileEvents.size(), 3u);  // start, two blocks: the second one cancelled
            EXPECT_EQ(fileEvents.back().Phase, ppProcess);
            // Only the start event is reported to overall progress before the cancel.
            EXPECT_EQ(overallEvents.size(), 1u);
            continue;
        }
        ASSERT_TRUE(stored);
        ASSERT_EQ(fileEvents.size(), 5u);
        // 0x80000 is 524,288 bytes, so each block is about 40.33% of the 1,300,000 bytes.
        const double second = 0x80000 * 100.0 / 1'300'000;
        const std::vector<std::pair<TZFProgressPhase, double>> expected = {{ppStart, 0},
                                                                           {ppProcess, 0},
                                                                           {ppProcess, second},
                                                                           {ppProcess, 2 * second},
                                                                           {ppEnd, 100}};
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(fileEvents[i].Phase, expected[i].first) << i;
            EXPECT_NEAR(fileEvents[i].Progress, expected[i].second, 1e-9) << i;
        }
        ASSERT_EQ(overallEvents.size(), 3u);
        // One of two files done: 50.
        EXPECT_NEAR(overallEvents[0].Progress, 50, 1e-9);
        // The last overall event before the end: (0.8066 + 1) / 2 * 100 ≈ 90.33.
        EXPECT_NEAR(overallEvents[2].Progress, (2 * second / 100 + 1) / 2 * 100, 1e-9);
    }
}

}  // namespace
}  // namespace zipengine
