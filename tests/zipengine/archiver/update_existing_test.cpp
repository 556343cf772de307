// Updating archives that exist: made by Info-ZIP or Python, damaged, with bytes in front, with a
// directory in another order than the data, with data descriptors. The update pass must keep
// every old entry byte for byte, and a pass that fails must leave the archive as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console_gui.h"
#include "platform/file_system.h"
#include "platform/gui.h"
#include "platform/testing/fault_file_system.h"
#include "tests/support/command.h"
#include "tests/support/engine_sandbox.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_data.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

using testsupport::RandomBytes;
using testsupport::ShellQuote;

namespace fs = std::filesystem;
using platform::TComponent;
using testsupport::RunCommand;

// Python's zipfile reads the archive: one line per entry with its name, CRC, sizes, flags,
// method, central extra field, comment and a hash of its whole record (local header, name,
// local extra field, data and data descriptor, up to the next record); then the archive
// comment. Fails unless the entries are exactly the expected ones with the expected contents.
constexpr const char* kRecordsScript = R"PY(
import hashlib, sys, zipfile
path = sys.argv[1]
expected = dict(a.split('=', 1) for a in sys.argv[2:])
z = zipfile.ZipFile(path)
data = open(path, 'rb').read()
infos = z.infolist()
starts = sorted(set(i.header_offset for i in infos)) + [z.start_dir]
for i in infos:
    end = min(s for s in starts if s > i.header_offset)
    record = hashlib.sha1(data[i.header_offset:end]).hexdigest()
    print('|'.join(str(v) for v in (i.filename, i.CRC, i.compress_size, i.file_size, i.flag_bits,
                                    i.compress_type, i.extra.hex(), i.comment.hex(), record)))
print('comment ' + z.comment.hex())
if sorted(i.filename for i in infos) != sorted(expected):
    sys.exit('names %r, expected %r' % ([i.filename for i in infos], sorted(expected)))
for name, src in expected.items():
    if z.read(name) != (open(src, 'rb').read() if src else b''):
        sys.exit('content of ' + name)
)PY";

// name -> host file with the expected content (empty for a folder).
using TExpectedFiles = std::map<std::string, std::string>;

class UpdateExistingTest : public ::testing::Test, protected testsupport::TEngineSandbox {
protected:
    DEduReded Zip{nullptr};
    // The files the archive made by Info-ZIP holds.
    TExpectedFiles Original;

    void SetUp() override {
        for (const char* folder : {"src/sub", "out", "tmp"})
            fs::create_directories(Host + "/" + folder);
        Zip.SetName("VidAzove");
        Zip.SetFileName("C:\\out\\test.zip");
        Zip.SetBaseDir("C:\\src");
        Zip.SetTempDir("C:\\tmp");
        Zip.Options().SetStorePath(spRelativePath);
        std::string numbers;
        for (int i = 0; i < 5000; ++i) numbers += std::to_string(i * 7) + "\n";
        Original = {{"a.txt", Src("a.txt", "alpha\n")},
                    {"b.dat", Src("b.dat", numbers)},
                    {"sub/", ""},
                    {"sub/c.txt", Src("sub/c.txt", RandomBytes(3000, 3))}};
        // Older than anything written during the test, so that a rewritten file is newer.
        for (const char* name : {"a.txt", "b.dat", "sub/c.txt"}) {
            fs::last_write_time(Host + "/src/" + name,
                                fs::file_time_type::clock::now() - std::chrono::hours(48));
        }
    }

    // Writes C:\src\<name>; answers its host path.
    std::string Src(const std::string& name, const std::string& content) {
        testsupport::WriteFile(Host + "/src/" + name, content);
        return Host + "/src/" + name;
    }
    std::string HostArchive() const { return Host + "/out/test.zip"; }
    std::string ArchiveBytes() const { return testsupport::ReadFile(HostArchive()); }

    void Shell(const std::string& command) {
        auto [status, output] = RunCommand("cd " + ShellQuote(Host + "/src") + " && " + command);
        ASSERT_EQ(status, 0) << command << "\n" << output;
    }

    // C:\out\test.zip made by Info-ZIP from Original, with an archive comment.
    void MakeInfoZipArchive() {
        fs::remove(HostArchive());
        Shell("zip -q -r " + ShellQuote(HostArchive()) +
              " a.txt b.dat sub && echo 'made by zip' | zip -q -z " + ShellQuote(HostArchive()));
    }

    // Python's lines for the archive (see kRecordsScript), checked against `expected`.
    std::vector<std::string> Records(const TExpectedFiles& expected,
                                     const std::string& hostZip = "") {
        testsupport::WriteFile(Host + "/records.py", kRecordsScript);
        std::string command = "python3 " + ShellQuote(Host + "/records.py") + " " +
                              ShellQuote(hostZip.empty() ? HostArchive() : hostZip);
        for (const auto& [name, file] : expected) command += " " + ShellQuote(name + "=" + file);
        auto [status, output] = RunCommand(command);
        EXPECT_EQ(status, 0) << output;
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Info-ZIP and 7-Zip test the archive.
    void ExpectReadersAccept() {
        auto unzip = RunCommand("unzip -tq " + ShellQuote(HostArchive()));
        EXPECT_EQ(unzip.Status, 0) << unzip.Output;
        auto sevenZip = RunCommand("7zz t " + ShellQuote(HostArchive()));
        EXPECT_EQ(sevenZip.Status, 0) << sevenZip.Output;
    }

    void SetMasks(const std::vector<std::string>& masks) {
        Zip.FileMasks().Clear();
        for (const std::string& mask : masks) Zip.FileMasks().Add(mask);
    }

    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Host + "/tmp"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Every line of `before` (but the comment's) is in `after`, unchanged.
    static void ExpectKept(const std::vector<std::string>& before,
                           const std::vector<std::string>& after) {
        for (const std::string& line : before) {
            if (line.rfind("comment ", 0) == 0) continue;
            EXPECT_NE(std::find(after.begin(), after.end(), line), after.end())
                << "lost or changed: " << line;
        }
    }

    // Runs `action`, which must raise EZFException with `nativeError`.
    static void ExpectEngineError(int nativeError, const std::function<void()>& action) {
        try {
            action();
            ADD_FAILURE() << "no EZFException " << nativeError;
        } catch (const EZFException& e) {
            EXPECT_EQ(e.NativeError(), nativeError) << e.Message();
        }
    }

    // Patches the 32-bit local header offset of central header `index` of the archive.
    void PatchCentralOffset(int index, uint32_t offset) {
        std::string bytes = ArchiveBytes();
        size_t at = bytes.find("PK\x01\x02");
        for (int i = 0; i < index; ++i) at = bytes.find("PK\x01\x02", at + 4);
        for (int i = 0; i < 4; ++i) bytes[at + 42 + i] = static_cast<char>(offset >> (8 * i));
        testsupport::WriteFile(HostArchive(), bytes);
    }
};

// A file added to an archive of Info-ZIP goes behind the old entries, which keep every byte of
// their records and their extra fields, and the archive comment stays.
TEST_F(UpdateExistingTest, AddingToAnInfoZipArchiveKeepsEveryOldEntry) {
    MakeInfoZipArchive();
    const std::vector<std::string> before = Records(Original);
    const std::string oldBytes = ArchiveBytes();
    const size_t oldDirectory = oldBytes.find("PK\x01\x02");

    TExpectedFiles expected = Original;
    expected["new.dat"] = Src("new.dat", RandomBytes(10'000, 1));
    SetMasks({"new.dat"});
    Zip.OpenArchive();
    Zip.AddFiles();
    Zip.CloseArchive();

    const std::vector<std::string> after = Records(expected);
    ExpectKept(before, after);
    EXPECT_EQ(after.back(), before.back());  // the archive comment
    EXPECT_TRUE(ArchiveBytes().substr(0, oldDirectory) == oldBytes.substr(0, oldDirectory));
    ExpectReadersAccept();
}

// A file already in the archive is replaced or kept as the overwrite mode decides; the entries
// behind it are copied unchanged.
TEST_F(UpdateExistingTest, TheOverwriteModeDecidesWhetherAnEntryIsReplaced) {
    const std::string newContent = RandomBytes(20'000, 7);
    struct TCase {
        TZFOverwriteMode Mode;
        std::optional<platform::TModalResult> Answer;
        bool Replaced;
    };
    for (const TCase& c :
         {TCase{omAlways, {}, true}, TCase{omNever, {}, false}, TCase{omIfNewer, {}, true},
          TCase{omIfOlder, {}, false}, TCase{omPrompt, platform::TModalResult::mrYes, true},
          TCase{omPrompt, platform::TModalResult::mrNo, false}}) {
        SCOPED_TRACE(std::to_string(c.Mode) + (c.Replaced ? " replaced" : " kept"));
        Src("b.dat", testsupport::ReadFile(Original["b.dat"]));
        fs::last_write_time(Host + "/src/b.dat",
                            fs::file_time_type::clock::now() - std::chrono::hours(48));
        MakeInfoZipArchive();
        const std::vector<std::string> before = Records(Original);
        const std::string oldBytes = ArchiveBytes();
        Src("b.dat", newContent);  // newer than the entry

        Console.ClearDialogs();
        if (c.Answer) Console.PushAnswer(*c.Answer);
        Zip.Options().SetOverwriteMode(c.Mode);
        SetMasks({"b.dat"});
        Zip.OpenArchive();
        Zip.AddFiles();
        Zip.CloseArchive();
        EXPECT_EQ(Console.Dialogs().size(), c.Answer ? 1u : 0u);

        TExpectedFiles expected = Original;
        if (!c.Replaced) {
            testsupport::WriteFile(Host + "/old-b.dat", testsupport::ReadFile(Original["b.dat"]));
            expected["b.dat"] = Host + "/old-b.dat";
        }
        const std::vector<std::string> after = Records(expected);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i].rfind("b.dat|", 0) == 0) continue;
            EXPECT_EQ(after[i], before[i]);  // the same entries in the same order
        }
        if (!c.Replaced) {
            EXPECT_TRUE(ArchiveBytes() == oldBytes);
        }
        ExpectReadersAccept();
    }
}

// A pass that fails or is cancelled half way leaves the archive byte-identical, the directory
// as it was and no temporary file; a later update works on the intact archive.
TEST_F(UpdateExistingTest, AFailedUpdateLeavesTheArchiveByteIdentical) {
    struct TFault {
        const char* Name;
        std::function<void(const std::string& target)> Inject;
        std::optional<int> NativeError;  // nothing: the pass ends silently
        bool Handler;                    // else the built-in prompt answers (Abort)
    };
    const std::vector<TFault> faults = {
        {"cannot open, abort", [&](const std::string& target) { Faults.FailOpen(target); },
         neCannotOpenSource, true},
        {"cannot open, default prompt", [&](const std::string& target) { Faults.FailOpen(target); },
         neCannotOpenSource, false},
        {"full disk, abort",
         [&](const std::string&) {
             // The disk fills up while the entry is stored.
             Zip.OnFileProgress = [&](TComponent*, const std::string&, double, TZFProcessOperation,
                                      TZFProgressPhase phase, bool&) {
                 if (phase == ppStart) Faults.SetWriteCapacity(2000);
             };
         },
         neStreamWrite, true},
        {"host cancels",
         [&](const std::string&) {
             Zip.OnFileProgress = [](TComponent*, const std::string&, double, TZFProcessOperation,
                                     TZFProgressPhase phase,
                                     bool& cancel) { cancel = phase == ppProcess; };
         },
         std::nullopt, true},
    };
    for (bool replace : {false, true}) {
        for (const TFault& fault : faults) {
            SCOPED_TRACE(std::string(fault.Name) +
                         (replace ? ", replacing b.dat" : ", adding new.dat"));
            Zip.CloseArchive();
            Faults.Reset();
            Zip.OnFileProgress = nullptr;
            Console.ClearDialogs();
            Src("b.dat", testsupport::ReadFile(Original["b.dat"]));
            MakeInfoZipArchive();
            const std::string before = ArchiveBytes();
            const std::string target = replace ? "b.dat" : "new.dat";
            const std::string content = RandomBytes(40'000, 11);
            Src(target, content);
            int failures = 0;
            Zip.OnProcessFileFailure = nullptr;
            if (fault.Handler) {
                Zip.OnProcessFileFailure = [&](TComponent*, const std::string&, TZFProcessOperation,
                                               int32_t, int32_t, const std::string&,
                                               TZFAction& action) {
                    ++failures;
                    Faults.Reset();  // the space the pass took is free again once it is rolled back
                    action = fxaAbort;
                };
            }
            Zip.Options().SetOverwriteMode(omAlways);
            SetMasks({target});
            fault.Inject(target);
            Zip.OpenArchive();
            if (fault.NativeError) {
                ExpectEngineError(*fault.NativeError, [&] { Zip.AddFiles(); });
                EXPECT_EQ(fault.Handler ? failures : static_cast<int>(Console.Dialogs().size()), 1);
            } else {
                Zip.AddFiles();
            }
            Faults.Reset();
            Zip.OnFileProgress = nullptr;
            EXPECT_TRUE(ArchiveBytes() == before);
            EXPECT_TRUE(TempFiles().empty());
            TZFDirArray& directory = Zip.DirManager()->Directory();
            ASSERT_EQ(directory.Count(), 4);
            for (int i = 0; i < directory.Count(); ++i) EXPECT_EQ(directory.ItemRef(i).Pending, 0);

            // The same update again, without the fault, on the archive still open.
            Zip.AddFiles();
            Zip.CloseArchive();
            TExpectedFiles expected = Original;
            expected[target] = Host + "/src/" + target;
            Records(expected);
            ExpectReadersAccept();
        }
    }
}

// The directory an aborted append cut off comes back exactly as it was, whatever wrote it: end
// records of Zip64, another tool's layout, or no directory at all (a recovered archive).
TEST_F(UpdateExistingTest, AnAbortedAppendRestoresTheOldDirectoryExactly) {
    struct TCase {
        const char* Name;
        std::function<void()> Make;
    };
    const std::vector<TCase> cases = {
        {"Info-ZIP with Zip64 end records",
         [&] { Shell("zip -q -r -fz " + ShellQuote(HostArchive()) + " a.txt b.dat sub"); }},
        {"7-Zip",
         [&] {
             Shell("7zz a -tzip -bso0 -bsp0 " + ShellQuote(HostArchive()) + " a.txt b.dat sub");
         }},
        {"directory cut off",
         [&] {
             MakeInfoZipArchive();
             const std::string bytes = ArchiveBytes();
             testsupport::WriteFile(HostArchive(), bytes.substr(0, bytes.find("PK\x01\x02") + 10));
         }},
    };
    Src("new.dat", "new");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(HostArchive());
        c.Make();
        const std::string before = ArchiveBytes();
        Faults.Reset();
        Faults.FailOpen("new.dat");
        Zip.OnProcessFileFailure = [](TComponent*, const std::string&, TZFProcessOperation, int32_t,
                                      int32_t, const std::string&,
                                      TZFAction& action) { action = fxaAbort; };
        SetMasks({"new.dat"});
        Zip.OpenArchive();
        ExpectEngineError(neCannotOpenSource, [&] { Zip.AddFiles(); });
        Zip.CloseArchive();
        const std::string after = ArchiveBytes();
        EXPECT_TRUE(after == before) << after.size() << " bytes, before " << before.size();
        EXPECT_TRUE(TempFiles().empty());
    }
}

// A multi-volume archive that exists is never written into: the first transaction is refused
// with native error 52, a second one (after a commit in this session) with 62 first.
TEST_F(UpdateExistingTest, AnExistingMultiVolumeArchiveRefusesUpdates) {
    Src("noise.bin", RandomBytes(100'000, 5));
    Shell("zip -q -s 64k " + ShellQuote(HostArchive()) + " a.txt noise.bin");
    ASSERT_TRUE(fs::exists(Host + "/out/test.z01"));
    const std::string volume = testsupport::ReadFile(Host + "/out/test.z01");
    const std::string last = ArchiveBytes();
    SetMasks({"b.dat"});
    Zip.OpenArchive();
    EXPECT_EQ(Zip.SpanningMode(), smSplitting);
    ExpectEngineError(neMultiVolumeModification, [&] { Zip.BeginUpdate(); });
    EXPECT_FALSE(Zip.InUpdate());
    ExpectEngineError(neMultiVolumeModification, [&] { Zip.AddFiles(); });
    Zip.CloseArchive();
    EXPECT_TRUE(testsupport::ReadFile(Host + "/out/test.z01") == volume);
    EXPECT_TRUE(ArchiveBytes() == last);

    // Made and committed here, then opened again with an explicit mode.
    Zip.SetFileName("C:\\out\\own.zip");
    Zip.SetSpanningMode(smSplitting);
    Zip.SpanningOptions().SetVolumeSize(vsCustom);
    Zip.SpanningOptions().SetCustomVolumeSize(65536);
    SetMasks({"noise.bin"});
    Zip.OpenArchive();
    Zip.AddFiles();
    Zip.OpenArchive(platform::fmOpenReadWrite | platform::fmShareDenyWrite);
    EXPECT_EQ(Zip.SpanningMode(), smSplitting);
    ExpectEngineError(neMultipleTransactions, [&] { Zip.BeginUpdate(); });
    Zip.CloseArchive();
}

// The cut of an append is where the reader found the directory to start: a recovered archive
// and archives with bytes in front keep their entries.
TEST_F(UpdateExistingTest, AnAppendCutsWhereTheReaderFoundTheDirectory) {
    testsupport::WriteFile(Host + "/stub.bin", std::string(777, 'S'));
    struct TCase {
        const char* Name;
        std::function<void()> Damage;
        bool SameRecords;  // the old records' lines stay (a recovered directory loses extra fields)
    };
    const std::vector<TCase> cases = {
        {"directory cut off",
         [&] {
             const std::string bytes = ArchiveBytes();
             testsupport::WriteFile(HostArchive(), bytes.substr(0, bytes.find("PK\x01\x02") + 10));
         },
         false},
        {"bytes in front, offsets not counting them",
         [&] {
             Shell(
                 "cat ../stub.bin ../out/test.zip > ../joined.zip && mv ../joined.zip "
                 "../out/test.zip");
         },
         true},
        {"bytes in front, offsets counting them",
         [&] {
             Shell(
                 "cat ../stub.bin ../out/test.zip > ../joined.zip && mv ../joined.zip "
                 "../out/test.zip && zip -q -A "
                 "../out/test.zip");
         },
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeInfoZipArchive();
        c.Damage();
        const std::vector<std::string> before =
            c.SameRecords ? Records(Original) : std::vector<std::string>{};
        TExpectedFiles expected = Original;
        expected["new.dat"] = Src("new.dat", RandomBytes(5000, 2));
        SetMasks({"new.dat"});
        Zip.OpenArchive();
        Zip.AddFiles();
        Zip.CloseArchive();
        ExpectKept(before, Records(expected));
        auto sevenZip = RunCommand("7zz t " + ShellQuote(HostArchive()));
        EXPECT_EQ(sevenZip.Status, 0) << sevenZip.Output;
    }
}

// A directory that lists the entries in another order than their data: replacing an entry
// rewrites everything from the first record in the file, so nothing kept is cut off.
TEST_F(UpdateExistingTest, ADirectoryInAnotherOrderIsRewrittenFromTheFirstRecord) {
    Shell(
        "python3 -c \"import zipfile, struct\n"
        "with zipfile.ZipFile('../out/test.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for n in ('a.txt', 'b.dat', 'sub/c.txt'): z.write(n)\n"
        "d = bytearray(open('../out/test.zip', 'rb').read())\n"
        "e = d.rfind(b'PK\\x05\\x06')\n"
        "size, offset = struct.unpack('<II', d[e + 12:e + 20])\n"
        "records, p = [], offset\n"
        "while p < offset + size:\n"
        "    n, x, c = struct.unpack('<HHH', d[p + 28:p + 34])\n"
        "    records.append(bytes(d[p:p + 46 + n + x + c])); p += 46 + n + x + c\n"
        "d[offset:offset + size] = records[2] + records[0] + records[1]\n"
        "open('../out/test.zip', 'wb').write(d)\"");
    TExpectedFiles expected = {{"a.txt", Original["a.txt"]},
                               {"b.dat", Src("b.dat", RandomBytes(8000, 4))},
                               {"sub/c.txt", Original["sub/c.txt"]}};
    Zip.Options().SetOverwriteMode(omAlways);
    SetMasks({"b.dat"});
    Zip.OpenArchive();
    ASSERT_EQ(Zip.DirManager()->Directory().ItemRef(0).StoredName, "sub/c.txt");
    Zip.AddFiles();
    Zip.CloseArchive();
    Records(expected);
    ExpectReadersAccept();
}

// Offsets that point where no entry is: a cut beyond the archive's end and a copied entry
// without its local header are refused with native error 57, and the archive stays as it was.
TEST_F(UpdateExistingTest, OffsetsThatPointNowhereAreRefused) {
    struct TCase {
        const char* Name;
        int Patched;  // directory index whose offset is changed
        std::function<uint32_t(const std::string& bytes)> Offset;
        const char* Replaced;
    };
    const std::vector<TCase> cases = {
        {"cut beyond the end", 1,
         [](const std::string& bytes) { return static_cast<uint32_t>(bytes.size() + 1000); },
         "b.dat"},
        // Nothing lies behind the cut: the tail kept for the copies is empty, not the archive.
        {"cut at the very end", 1,
         [](const std::string& bytes) { return static_cast<uint32_t>(bytes.size()); }, "b.dat"},
        // The folder's record would fit in what follows (a central header), had it a local
        // header's signature.
        {"no local header where an unchanged entry should start", 2,
         [](const std::string& bytes) { return static_cast<uint32_t>(bytes.find("PK\x01\x02")); },
         "a.txt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeInfoZipArchive();
        PatchCentralOffset(c.Patched, c.Offset(ArchiveBytes()));
        const std::string before = ArchiveBytes();
        Src(c.Replaced, "replacement");
        Zip.Options().SetOverwriteMode(omAlways);
        SetMasks({c.Replaced});
        Zip.OpenArchive();
        const TDirItem old = Zip.DirManager()->Directory().ItemRef(c.Patched);
        ExpectEngineError(neDirectoryExceedsArchive, [&] { Zip.AddFiles(); });
        EXPECT_TRUE(ArchiveBytes() == before);
        EXPECT_TRUE(TempFiles().empty());
        ASSERT_EQ(Zip.DirManager()->Directory().Count(), 4);
        EXPECT_EQ(Zip.DirManager()->Directory().ItemRef(c.Patched), old);
        Zip.CloseArchive();
        EXPECT_TRUE(ArchiveBytes() == before);
        Src(c.Replaced, testsupport::ReadFile(Original[c.Replaced]));
    }
}

// Unchanged entries written with data descriptors (with and without the descriptor's
// signature) are copied with their descriptors.
TEST_F(UpdateExistingTest, EntriesWithDataDescriptorsAreCopiedWithThem) {
    Shell(
        "python3 -c \"import struct, zlib\n"
        "out, central = bytearray(), bytearray()\n"
        "for name, data, descriptor in ((b'x.txt', b'first', None), (b'd1.txt', b'signed "
        "descriptor' * 9, b'sig'),\n"
        "                               (b'd2.txt', b'bare descriptor' * 7, b'bare'), (b'y.txt', "
        "b'last', None)):\n"
        "    crc, offset, flags = zlib.crc32(data), len(out), 8 if descriptor else 0\n"
        "    known = (0, 0, 0) if descriptor else (crc, len(data), len(data))\n"
        "    out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, flags, 0, 0, 0x21, *known, "
        "len(name), 0) + name + data\n"
        "    if descriptor == b'sig': out += struct.pack('<I', 0x08074b50)\n"
        "    if descriptor: out += struct.pack('<III', crc, len(data), len(data))\n"
        "    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, flags, 0, 0, 0x21, "
        "crc, len(data),\n"
        "                           len(data), len(name), 0, 0, 0, 0, 0x20, offset) + name\n"
        "end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 4, 4, len(central), len(out), 0)\n"
        "open('../out/test.zip', 'wb').write(out + central + end)\"");
    testsupport::WriteFile(Host + "/expected/d1.txt", [] {
        std::string text;
        for (int i = 0; i < 9; ++i) text += "signed descriptor";
        return text;
    }());
    testsupport::WriteFile(Host + "/expected/d2.txt", [] {
        std::string text;
        for (int i = 0; i < 7; ++i) text += "bare descriptor";
        return text;
    }());
    testsupport::WriteFile(Host + "/expected/y.txt", "last");
    TExpectedFiles expected = {{"x.txt", Host + "/expected/x.txt"},
                               {"d1.txt", Host + "/expected/d1.txt"},
                               {"d2.txt", Host + "/expected/d2.txt"},
                               {"y.txt", Host + "/expected/y.txt"}};
    testsupport::WriteFile(Host + "/expected/x.txt", "first");
    const std::vector<std::string> before = Records(expected);

    expected["x.txt"] = Src("x.txt", "the first entry, replaced");
    Zip.Options().SetOverwriteMode(omAlways);
    SetMasks({"x.txt"});
    Zip.OpenArchive();
    Zip.AddFiles();
    Zip.CloseArchive();
    const std::vector<std::string> after = Records(expected);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(after[i], before[i]);
    ExpectReadersAccept();
}

// End records that misled the reader before: Zip64 records that give the disk numbers a plain
// end record marks 0xFFFF (one file, not a set of volumes), and an end record quoted in the
// archive comment. An added file goes behind the old entries, which 7-Zip tests whole.
TEST_F(UpdateExistingTest, EndRecordsOfOtherWritersAreReadAsTheyMeantThem) {
    struct TCase {
        const char* Name;
        std::function<void()> Make;
    };
    const std::vector<TCase> cases = {
        {"disk numbers marked, given by the Zip64 records",
         [&] {
             Shell("zip -q -r -fz " + ShellQuote(HostArchive()) + " a.txt b.dat sub");
             std::string bytes = ArchiveBytes();
             bytes.replace(bytes.rfind("PK\x05\x06") + 4, 4, std::string(4, '\xFF'));
             testsupport::WriteFile(HostArchive(), bytes);
         }},
        {"an end record quoted in the archive comment",
         [&] {
             Shell(
                 "python3 -c \"import struct, zipfile\n"
                 "with zipfile.ZipFile('../out/test.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                 "    for n in ('a.txt', 'b.dat', 'sub/', 'sub/c.txt'): z.write(n)\n"
                 "    z.comment = b'quoted: ' + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0, 0, "
                 "0, 0, 0)\"");
         }},
    };
    Src("new.dat", RandomBytes(3000, 9));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(HostArchive());
        c.Make();
        SetMasks({"new.dat"});
        Zip.OpenArchive();
        EXPECT_EQ(Zip.SpanningMode(), smNone);
        Zip.AddFiles();
        Zip.CloseArchive();
        auto test = RunCommand("7zz t " + ShellQuote(HostArchive()));
        EXPECT_EQ(test.Status, 0) << test.Output;
        auto listed =
            RunCommand("7zz l -ba -slt " + ShellQuote(HostArchive()) + " | grep '^Path = '");
        EXPECT_EQ(listed.Output,
                  "Path = a.txt\nPath = b.dat\nPath = sub\nPath = sub/c.txt\nPath = new.dat\n");
    }
}

// Entries of the same name are copied each with its own bytes: the backup item at the same
// position is the entry's own, which a lookup by name cannot tell.
TEST_F(UpdateExistingTest, UnchangedEntriesOfTheSameNameKeepTheirOwnData) {
    Shell(
        "python3 -W ignore -c \"import zipfile\n"
        "with zipfile.ZipFile('../out/test.zip', 'w') as z:\n"
        "    z.writestr(zipfile.ZipInfo('first.txt', (1990, 1, 1, 0, 0, 0)), 'old')\n"
        "    z.writestr('same.txt', 'the first of two')\n"
        "    z.writestr('same.txt', 'the second, longer than the first')\n"
        "    z.writestr('last.txt', 'last')\"");
    Src("first.txt", "replaced");
    Zip.Options().SetOverwriteMode(omAlways);
    SetMasks({"first.txt"});
    Zip.OpenArchive();
    Zip.AddFiles();
    Zip.CloseArchive();
    // zipfile checks each entry's CRC as it reads it.
    auto read = RunCommand(
        "python3 -c \"import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist(): print(i.filename, z.read(i).decode())\" " +
        ShellQuote(HostArchive()));
    EXPECT_EQ(read.Status, 0) << read.Output;
    EXPECT_EQ(read.Output,
              "first.txt replaced\nsame.txt the first of two\n"
              "same.txt the second, longer than the first\nlast.txt last\n");
    ExpectReadersAccept();
}

// Names flagged UTF-8 are found by the name a user gives (an added file replaces its entry)
// and are written back as UTF-8 under their flag.
TEST_F(UpdateExistingTest, NamesFlaggedUtf8AreFoundAndWrittenBackAsUtf8) {
    Shell(
        "python3 -c \"import zipfile\n"
        "with zipfile.ZipFile('../out/test.zip', 'w') as z:\n"
        "    z.writestr(zipfile.ZipInfo('café.txt', (1990, 1, 1, 0, 0, 0)), 'old coffee')\n"
        "    z.writestr('naïve/Straße.txt', 'street')\"");
    testsupport::WriteFile(Host + "/expected/street", "street");
    const TExpectedFiles expected = {{"café.txt", Src("café.txt", "fresh coffee")},
                                     {"naïve/Straße.txt", Host + "/expected/street"}};
    Zip.Options().SetOverwriteMode(omAlways);
    SetMasks({"café.txt"});
    Zip.OpenArchive();
    Zip.AddFiles();
    EXPECT_EQ(Zip.DirManager()->Directory().Count(), 2);
    Zip.CloseArchive();
    Records(expected);
    ExpectReadersAccept();
}

// The overall progress of a pass that stores some entries and copies others rises from 0 to
// exactly 100 and never goes back.
TEST_F(UpdateExistingTest, OverallProgressRisesToExactly100) {
    MakeInfoZipArchive();
    Src("a.txt", RandomBytes(3'000'000, 21));    // replaced: every entry behind it is copied
    Src("new.dat", RandomBytes(3'000'000, 22));  // added behind the copies
    std::vector<std::pair<double, TZFProgressPhase>> reported;
    Zip.OnOverallProgress = [&](TComponent*, double progress, TZFProcessOperation,
                                TZFProgressPhase phase,
                                bool&) { reported.emplace_back(progress, phase); };
    Zip.Options().SetOverwriteMode(omAlways);
    Zip.SetCompressionMode(0);  // stored in blocks: several progress events per file
    SetMasks({"a.txt", "new.dat"});
    Zip.OpenArchive();
    Zip.AddFiles();
    Zip.CloseArchive();

    ASSERT_GE(reported.size(), 4u);
    EXPECT_EQ(reported.front(), std::make_pair(0.0, ppStart));
    EXPECT_EQ(reported.back(), std::make_pair(100.0, ppEnd));
    for (size_t i = 1; i < reported.size(); ++i) {
        EXPECT_GE(reported[i].first, reported[i - 1].first) << i;
        EXPECT_LE(reported[i].first, 100.0) << i;
    }
}

}  // namespace
}  // namespace zipengine
