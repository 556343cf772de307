// Reading the central directory of archives that real tools made (Info-ZIP, 7-Zip, Python's
// zipfile), of damaged and hostile archives, and of archives with bytes in front of them. The
// directory read is compared with what Python's zipfile describes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/stream.h"
#include "tests/support/command.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_data.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/format/records.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

using testsupport::ShellQuote;

namespace fs = std::filesystem;
using testsupport::RunCommand;

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// One line per entry: name, sizes, CRC, local header offset, flags, method, central extra
// field and comment; the archive comment first.
constexpr const char* kListScript = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print('comment ' + z.comment.hex())
for i in z.infolist():
    print('|'.join(str(v) for v in (i.filename, i.compress_size, i.file_size, i.CRC, i.header_offset,
                                    i.flag_bits, i.compress_type, i.extra.hex(), i.comment.hex())))
)PY";

// Python's zipfile writes an archive with what it can put in: comments, extra fields, a Zip64
// entry, a folder, an empty file, and (on a stream that cannot seek) data descriptors.
constexpr const char* kPythonArchives = R"PY(
import struct, zipfile
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
def fill(z):
    z.comment = b'made by zipfile'
    info = zipfile.ZipInfo('notes.txt', (2021, 3, 4, 5, 6, 8))
    info.comment = b'an entry comment'
    info.extra = struct.pack('<HH', 0xCAFE, 4) + b'abcd'
    z.writestr(info, 'notes ' * 500, zipfile.ZIP_DEFLATED)
    z.writestr(zipfile.ZipInfo('folder/', (2021, 3, 4, 5, 6, 8)), b'')
    z.writestr('folder/empty.txt', b'')
    with z.open('big.txt', 'w', force_zip64=True) as f:
        f.write(b'zip64 ' * 1000)
    z.writestr('stored.bin', bytes(range(256)), zipfile.ZIP_STORED)
with zipfile.ZipFile('python.zip', 'w') as z:
    fill(z)
with open('python-stream.zip', 'wb') as raw:
    with zipfile.ZipFile(Unseekable(raw), 'w') as z:
        fill(z)
)PY";

// Writes argv[2] stored entries (the last with a comment, which only a directory read keeps)
// into argv[1] as writers without Zip64 support do: one plain end record, whose counts are
// argv[3], or the number of entries modulo 65,536 for "wrapped".
constexpr const char* kManyEntriesScript = R"PY(
import struct, sys, zlib
path, count = sys.argv[1], int(sys.argv[2])
local, central = bytearray(), bytearray()
for i in range(count):
    name = b'f%06d.txt' % i if i < count - 1 else b'last.txt'
    data = b'entry %d' % i
    comment = b'the last entry' if i == count - 1 else b''
    crc, offset = zlib.crc32(data), len(local)
    local += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 0, 0, 0x21, crc, len(data), len(data),
                         len(name), 0) + name + data
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 0, 0, 0x21, crc, len(data),
                           len(data), len(name), 0, len(comment), 0, 0, 0x20, offset) + name + comment
n = count % 65536 if sys.argv[3] == 'wrapped' else int(sys.argv[3])
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n, n, len(central), len(local), 0)
open(path, 'wb').write(local + central + end)
)PY";

class DirReaderTest : public ::testing::Test {
protected:
    testsupport::TempWinePrefix Prefix;
    std::string Host = Prefix.MapNewDrive('C');
    DEduReded Zip{nullptr};

    void SetUp() override {
        Zip.SetName("Zip");
        fs::create_directories(Host + "/src/sub");
        testsupport::WriteFile(Host + "/src/a.txt", "hello\n");
        std::string numbers;
        for (int i = 0; i < 3000; ++i) numbers += std::to_string(i) + "\n";
        testsupport::WriteFile(Host + "/src/b.dat", numbers);
        testsupport::WriteFile(Host + "/src/empty.txt", "");
        testsupport::WriteFile(Host + "/src/sub/c.txt", "c\n");
    }

    // Runs a shell command in C:\src.
    void InSource(const std::string& command) {
        auto [status, output] = RunCommand("cd " + ShellQuote(Host + "/src") + " && " + command);
        ASSERT_EQ(status, 0) << command << "\n" << output;
    }
    std::string Src(const std::string& name) const { return Host + "/src/" + name; }

    // Python's description of a single-file archive.
    std::string PythonListing(const std::string& hostZip) {
        testsupport::WriteFile(Host + "/list.py", kListScript);
        auto [status, output] =
            RunCommand("python3 " + ShellQuote(Host + "/list.py") + " " + ShellQuote(hostZip));
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    // The same description of the directory the engine read.
    std::string OurListing() {
        TZFDirManager& manager = *Zip.DirManager();
        std::ostringstream out;
        out << "comment " << Hex(manager.ArchiveComment()) << "\n";
        TZFDirArray& directory = manager.Directory();
        for (int i = 0; i < directory.Count(); ++i) {
            const TDirItem& item = directory.ItemRef(i);
            std::string extra;
            for (const TExtraBlock& block : item.ExtraFields) {
                const auto size = static_cast<uint16_t>(block.Data.size());
                extra += {static_cast<char>(block.HeaderId & 0xFF),
                          static_cast<char>(block.HeaderId >> 8), static_cast<char>(size & 0xFF),
                          static_cast<char>(size >> 8)};
                extra.append(block.Data.begin(), block.Data.end());
            }
            out << item.StoredName << "|" << item.CompressedSize() << "|" << item.UncompressedSize()
                << "|" << item.Header.Crc32 << "|" << item.LocalHeaderOffset() << "|"
                << item.Header.Flags << "|" << item.Header.Method << "|" << Hex(extra) << "|"
                << Hex(item.Comment) << "\n";
        }
        return out.str();
    }

    std::vector<std::string> OurNames() {
        std::vector<std::string> names;
        TZFDirArray& directory = Zip.DirManager()->Directory();
        for (int i = 0; i < directory.Count(); ++i)
            names.push_back(directory.ItemRef(i).StoredName);
        return names;
    }

    // Opens C:\src\<name> read only, as a lister does.
    void Open(const std::string& name) {
        Zip.CloseArchive();
        Zip.SetFileName("C:\\src\\" + name);
        Zip.OpenArchive(platform::fmOpenRead | platform::fmShareDenyNone);
    }
};

// Every archive the tools make opens with the directory Python's zipfile reads from it.
TEST_F(DirReaderTest, ArchivesOfRealToolsOpenAsTheToolsDescribeThem) {
    InSource(
        "zip -q -r info.zip a.txt b.dat empty.txt sub && echo 'archive comment' | zip -q -z "
        "info.zip");
    InSource("zip -q -P secret info-encrypted.zip a.txt b.dat");
    InSource("zip -q - a.txt b.dat | cat > info-streamed.zip");
    InSource("zip -q -fz info-zip64.zip a.txt b.dat");
    InSource("7zz a -tzip -bso0 -bsp0 7zip.zip a.txt b.dat empty.txt sub");
    InSource("7zz a -tzip -bso0 -bsp0 -psecret -mem=ZipCrypto 7zip-encrypted.zip a.txt b.dat");
    testsupport::WriteFile(Src("make.py"), kPythonArchives);
    InSource("python3 make.py");

    struct TCase {
        const char* Name;
        std::function<void(TZFDirManager&)> More;
    };
    const std::vector<TCase> cases = {
        {"info.zip", [](TZFDirManager& m) { EXPECT_EQ(m.ArchiveComment(), "archive comment"); }},
        {"info-encrypted.zip", nullptr},
        {"info-streamed.zip", nullptr},
        {"info-zip64.zip", [](TZFDirManager& m) { EXPECT_TRUE(m.Zip64()); }},
        {"7zip.zip", nullptr},
        {"7zip-encrypted.zip", nullptr},
        {"python.zip", nullptr},
        {"python-stream.zip",
         [](TZFDirManager& m) { EXPECT_TRUE(m.Directory().ItemRef(0).Header.Flags & 8); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(c.Name);
        EXPECT_EQ(OurListing(), PythonListing(Src(c.Name)));
        EXPECT_EQ(Zip.SpanningMode(), smNone);
        EXPECT_EQ(Zip.DirManager()->StubSize(), 0);
        EXPECT_TRUE(Zip.DirManager()->EndRecordFound());
        EXPECT_FALSE(Zip.DirectoryRecovered());
        if (c.More) c.More(*Zip.DirManager());
    }
}

// The end record is found only when its comment reaches exactly the end of the file: with the
// longest comment it is; one byte more and the recovery scan rebuilds the directory.
TEST_F(DirReaderTest, TheLongestCommentOpensAndOneMoreByteGoesToTheRecoveryScan) {
    InSource(
        "python3 -c \"import zipfile; z = zipfile.ZipFile('comment.zip', 'w'); "
        "z.writestr('a.txt', 'alpha'); z.writestr('b.txt', 'beta'); z.comment = b'c' * 65535; "
        "z.close()\"");
    Open("comment.zip");
    EXPECT_TRUE(Zip.DirManager()->EndRecordFound());
    EXPECT_EQ(Zip.DirManager()->ArchiveComment(), std::string(65535, 'c'));
    EXPECT_EQ(OurListing(), PythonListing(Src("comment.zip")));

    InSource("printf x >> comment.zip");
    Open("comment.zip");
    EXPECT_FALSE(Zip.DirManager()->EndRecordFound());
    EXPECT_TRUE(Zip.DirectoryRecovered());
    EXPECT_EQ(OurNames(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(Zip.DirManager()->DirectoryStart(),
              static_cast<int64_t>(fs::file_size(Src("comment.zip"))));
}

// Bytes in front of an archive are a stub: offsets written without it are moved by its length
// (every entry's, folders and 64-bit offsets included), offsets that already count it stay.
TEST_F(DirReaderTest, AStubInFrontIsMeasuredAndOffsetsWrittenWithoutItAreMoved) {
    const std::string stub(1234, 'S');
    testsupport::WriteFile(Src("stub.bin"), stub);
    InSource("zip -q -r info.zip a.txt b.dat sub");
    InSource("cat stub.bin info.zip > uncorrected.zip");
    InSource("cat stub.bin info.zip > corrected.zip && zip -q -A corrected.zip");

    // The engine's own archive with 64-bit offsets (Zip64 always) and a folder entry.
    {
        DEduReded writer(nullptr);
        writer.SetFileName("C:\\src\\own.zip");
        writer.SetBaseDir("C:\\src");
        writer.SetZip64Mode(zmAlways);
        writer.FileMasks().Add("sub");
        writer.FileMasks().Add("a.txt");
        writer.OpenArchive();
        writer.AddFiles();
        writer.CloseArchive();
    }
    InSource("cat stub.bin own.zip > own-uncorrected.zip");

    for (const char* name : {"uncorrected.zip", "corrected.zip", "own-uncorrected.zip"}) {
        SCOPED_TRACE(name);
        Open(name);
        EXPECT_EQ(Zip.DirManager()->StubSize(), 1234);
        EXPECT_EQ(OurListing(), PythonListing(Src(name)));
    }
    // The folder and the 64-bit offsets were there to be moved.
    Open("own-uncorrected.zip");
    TZFDirArray& directory = Zip.DirManager()->Directory();
    bool folder = false;
    for (int i = 0; i < directory.Count(); ++i) {
        folder = folder || directory.ItemRef(i).IsDirectory();
        EXPECT_EQ(directory.ItemRef(i).Header.LocalHeaderOffset, kMarked32);
    }
    EXPECT_TRUE(folder);
}

// A split archive of Info-ZIP opens across its volumes, and its mode and naming are found.
TEST_F(DirReaderTest, AnInfoZipSplitArchiveOpensAcrossItsVolumes) {
    std::string noise(150'000, '\0');
    uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    testsupport::WriteFile(Src("noise.bin"), noise);
    InSource("zip -q -s 64k split.zip a.txt noise.bin b.dat sub/c.txt");
    ASSERT_TRUE(fs::exists(Src("split.z02")));
    // Where each entry really starts: its volume and its offset in that volume, from the
    // directory in the last volume.
    auto [status, expected] = RunCommand("cd " + ShellQuote(Host + "/src") + R"( && python3 -c "
import struct
d = open('split.zip', 'rb').read()
e = d.rfind(b'PK\x05\x06')
this_disk, cd_disk, _, total, size, offset = struct.unpack('<HHHHII', d[e + 4:e + 20])
assert cd_disk == this_disk
p = offset
for _ in range(total):
    f = struct.unpack('<IHHHHHHIIIHHHHHII', d[p:p + 46])
    name = d[p + 46:p + 46 + f[10]].decode()
    print('%s|%d|%d|%d|%d|%d' % (name, f[8], f[9], f[7], f[13], f[16]))
    p += 46 + f[10] + f[11] + f[12]
")");
    ASSERT_EQ(status, 0) << expected;

    Open("split.zip");
    EXPECT_EQ(Zip.SpanningMode(), smSplitting);
    EXPECT_FALSE(Zip.SpanningOptions().AdvancedNaming());
    std::ostringstream ours;
    TZFDirArray& directory = Zip.DirManager()->Directory();
    for (int i = 0; i < directory.Count(); ++i) {
        const TDirItem& item = directory.ItemRef(i);
        ours << item.StoredName << "|" << item.CompressedSize() << "|" << item.UncompressedSize()
             << "|" << item.Header.Crc32 << "|" << item.DiskNumberStart() << "|"
             << item.LocalHeaderOffset() << "\n";
    }
    EXPECT_EQ(ours.str(), expected);
    EXPECT_GE(directory.ItemRef(2).DiskNumberStart(), 2u);
}

// A directory that runs from one volume into the next is read across them.
TEST_F(DirReaderTest, ADirectorySpanningTwoVolumesIsReadAcrossThem) {
    std::string noise(60'000, '\0');
    uint32_t x = 777;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    testsupport::WriteFile(Src("many/0-noise.bin"), noise);
    for (int i = 0; i < 60; ++i) {
        testsupport::WriteFile(
            Src("many/a-rather-long-file-name-" + std::to_string(1000 + i) + ".txt"),
            std::to_string(i));
    }
    auto listing = [](TZFDirArray& directory) {
        std::ostringstream out;
        for (int i = 0; i < directory.Count(); ++i) {
            const TDirItem& item = directory.ItemRef(i);
            out << item.StoredName << "|" << item.Header.Crc32 << "|" << item.CompressedSize()
                << "|" << item.DiskNumberStart() << "|" << item.LocalHeaderOffset() << "\n";
        }
        return out.str();
    };
    std::string written;
    {
        DEduReded writer(nullptr);
        writer.SetFileName("C:\\src\\spanned.zip");
        writer.SetBaseDir("C:\\src\\many");
        writer.SetTempDir("C:\\src");
        writer.SetSpanningMode(smSplitting);
        writer.SpanningOptions().SetAdvancedNaming(false);
        writer.SpanningOptions().SetVolumeSize(vsCustom);
        writer.SpanningOptions().SetCustomVolumeSize(65536);
        writer.FileMasks().Add("*");
        writer.OpenArchive();
        writer.AddFiles();
        written = listing(writer.DirManager()->Directory());
        const TEndOfCentralDir& end = writer.DirManager()->EndRecord();
        ASSERT_LT(end.DirectoryDisk, end.ThisDisk);
        writer.CloseArchive();
    }
    Open("spanned.zip");
    EXPECT_EQ(Zip.SpanningMode(), smSplitting);
    EXPECT_EQ(listing(Zip.DirManager()->Directory()), written);
    EXPECT_EQ(Zip.DirManager()->Directory().Count(), 61);
}

// An archive cut short in its directory is rebuilt from its local headers.
TEST_F(DirReaderTest, ATruncatedArchiveIsRecoveredFromItsLocalHeaders) {
    InSource("zip -q -r info.zip a.txt b.dat sub");
    const std::string original = PythonListing(Src("info.zip"));
    const std::string bytes = testsupport::ReadFile(Src("info.zip"));
    const size_t directory = bytes.find("PK\x01\x02");
    ASSERT_NE(directory, std::string::npos);
    testsupport::WriteFile(Src("cut.zip"), bytes.substr(0, directory + 30));

    Open("cut.zip");
    EXPECT_FALSE(Zip.DirManager()->EndRecordFound());
    EXPECT_TRUE(Zip.DirectoryRecovered());
    // Names, sizes, CRCs, offsets, flags and methods as the whole archive had them.
    std::istringstream lines(original);
    std::string expected;
    std::getline(lines, expected);  // the comment
    expected.clear();
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');) fields.push_back(part);
        fields.resize(7);
        for (const std::string& field : fields) expected += field + "|";
        expected += "\n";
    }
    std::string ours;
    TZFDirArray& items = Zip.DirManager()->Directory();
    for (int i = 0; i < items.Count(); ++i) {
        const TDirItem& item = items.ItemRef(i);
        ours += item.StoredName + "|" + std::to_string(item.CompressedSize()) + "|" +
                std::to_string(item.UncompressedSize()) + "|" + std::to_string(item.Header.Crc32) +
                "|" + std::to_string(item.LocalHeaderOffset()) + "|" +
                std::to_string(item.Header.Flags) + "|" + std::to_string(item.Header.Method) +
                "|\n";
    }
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(Zip.DirManager()->DirectoryStart(), static_cast<int64_t>(directory + 30));
}

// With repairing off, damage is reported instead of rebuilt over: with the engine's own errors,
// or, for a header that does not parse, with the error that parsing met.
TEST_F(DirReaderTest, WithoutRepairDamageIsReported) {
    InSource("zip -q -r info.zip a.txt b.dat sub");
    const std::string bytes = testsupport::ReadFile(Src("info.zip"));
    const size_t end = bytes.rfind("PK\x05\x06");
    std::string oversized = bytes;
    const size_t central = oversized.find("PK\x01\x02");
    oversized.replace(central + 20, 4, std::string("\x00\x00\x00\x40", 4));  // 1 GiB compressed
    std::string longName = bytes;
    longName.replace(bytes.rfind("PK\x01\x02") + 28, 2, std::string(2, '\xFF'));
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::optional<int> NativeError;  // nothing: not an EZFException
    };
    for (const TCase& c :
         {TCase{"no end record", bytes.substr(0, end), neNoEndRecord},
          TCase{"sizes beyond the file", oversized, neDirectoryExceedsArchive},
          TCase{"a directory cut short", bytes.substr(0, central + 50) + bytes.substr(end),
                neDirectoryExceedsArchive},
          TCase{"a name running past the end of the file", longName, std::nullopt}}) {
        SCOPED_TRACE(c.Name);
        testsupport::WriteFile(Src("damaged.zip"), c.Bytes);
        Zip.SetTryRepair(false);
        try {
            Open("damaged.zip");
            ADD_FAILURE() << "opened";
        } catch (const EZFException& e) {
            EXPECT_EQ(c.NativeError, e.NativeError()) << e.Message();
        } catch (const platform::Exception& e) {
            EXPECT_FALSE(c.NativeError) << e.Message();
        }
        EXPECT_FALSE(Zip.Active());
        EXPECT_FALSE(Zip.TryRepair());
        Zip.SetTryRepair(true);
        Open("damaged.zip");  // the same bytes open with repairing on
        EXPECT_EQ(Zip.DirManager()->Directory().Count(), 4);
    }
}

// Values that lie give a clean EZFException or a directory, never a crash or a read outside.
TEST_F(DirReaderTest, HostileValuesGiveACleanErrorOrADirectory) {
    InSource(
        "python3 -c \"import zipfile, struct; z = zipfile.ZipFile('base.zip', 'w'); "
        "i = zipfile.ZipInfo('a.txt'); i.extra = struct.pack('<HH', 0xCAFE, 4) + b'abcd'; "
        "z.writestr(i, 'alpha'); z.writestr('b.txt', 'beta' * 100); z.close()\"");
    const std::string base = testsupport::ReadFile(Src("base.zip"));
    const size_t end = base.rfind("PK\x05\x06");
    const size_t first = base.find("PK\x01\x02");
    const size_t second = base.find("PK\x01\x02", first + 4);
    auto put16 = [](std::string& bytes, size_t at, uint16_t value) {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
    };
    const std::vector<std::string> bothNames = {"a.txt", "b.txt"};

    struct TCase {
        const char* Name;
        std::function<std::string()> Make;
        std::optional<int> NativeError;  // else the archive opens with bothNames
    };
    const std::vector<TCase> cases = {
        {"more entries than the directory holds",
         [&] {
             std::string bytes = base;
             put16(bytes, end + 8, 60000);
             put16(bytes, end + 10, 60000);
             return bytes;
         },
         std::nullopt},
        {"a Zip64 locator pointing outside the file",
         [&] {
             std::string locator("PK\x06\x07", 4);
             locator += std::string(4, '\0') + std::string("\xF0\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8) +
                        std::string("\x01\0\0\0", 4);
             return base.substr(0, end) + locator + base.substr(end);
         },
         neZip64EndNotFound},
        {"an extra field claiming more bytes than it has",
         [&] {
             std::string bytes = base;
             put16(bytes, first + 46 + 5 + 2, 0xFFF0);
             return bytes;
         },
         std::nullopt},
        {"a name running past the directory",
         [&] {
             std::string bytes = base;
             put16(bytes, second + 28, 0xFFFF);
             return bytes;
         },
         std::nullopt},
        {"a Zip64 field shorter than its marked sizes",
         [&] {
             std::string bytes = base;
             // a.txt's central sizes marked, its extra block renamed to the Zip64 ID.
             bytes.replace(first + 20, 8, std::string(8, '\xFF'));
             put16(bytes, first + 46 + 5, 0x0001);
             return bytes;
         },
         std::nullopt},
        {"a directory size beyond the file",
         [&] {
             std::string bytes = base;
             bytes.replace(end + 12, 4, std::string("\xF0\xFF\xFF\x7F", 4));
             return bytes;
         },
         std::nullopt},
        {"an end record alone with a local header signature and nothing behind it",
         [&] { return std::string("PK\x03\x04", 4) + "short"; }, neInvalidArchive},
        {"an empty file", [] { return std::string(); }, neInvalidArchive},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::WriteFile(Src("hostile.zip"), c.Make());
        try {
            Open("hostile.zip");
            EXPECT_FALSE(c.NativeError) << "opened";
            EXPECT_EQ(OurNames(), bothNames);
        } catch (const EZFException& e) {
            EXPECT_EQ(c.NativeError, e.NativeError()) << e.Message();
            EXPECT_FALSE(Zip.Active());
        }
    }
}

// Writers without Zip64 records keep the entry count modulo 65,536: the directory is read to
// the end its size gives, as the other readers do, and a count that disagrees otherwise is
// damage, never a reason to stop early.
TEST_F(DirReaderTest, ManyEntriesWithoutZip64RecordsAreReadToTheDirectorysEnd) {
    testsupport::WriteFile(Src("many.py"), kManyEntriesScript);
    for (int entries : {65535, 65536, 70000}) {
        SCOPED_TRACE(entries);
        InSource("python3 many.py many.zip " + std::to_string(entries) + " wrapped");
        Open("many.zip");
        EXPECT_FALSE(Zip.DirectoryRecovered());
        EXPECT_EQ(Zip.DirManager()->Directory().Count(), entries);
        EXPECT_EQ(Zip.DirManager()->StubSize(), 0);
        // Compared whole, the last entry's comment included; not printed (70,000 lines).
        EXPECT_TRUE(OurListing() == PythonListing(Src("many.zip")));
    }

    InSource("python3 many.py many.zip 70000 4465");
    Zip.SetTryRepair(false);
    try {
        Open("many.zip");
        ADD_FAILURE() << "opened with " << Zip.DirManager()->Directory().Count() << " entries";
    } catch (const EZFException& e) {
        EXPECT_EQ(e.NativeError(), neDirectoryExceedsArchive) << e.Message();
    }
    Zip.SetTryRepair(true);
    Open("many.zip");
    EXPECT_TRUE(Zip.DirectoryRecovered());
    EXPECT_EQ(Zip.DirManager()->Directory().Count(), 70000);
}

// A name flagged UTF-8 (bit 11) is UTF-8 whichever tool wrote it, in a directory read or one
// rebuilt from the local headers; an unflagged one stays OEM text (Info-ZIP's raw bytes).
TEST_F(DirReaderTest, NamesFlaggedUtf8AreReadAsUtf8) {
    testsupport::WriteFile(Src("café.txt"), "coffee");
    InSource(
        "python3 -c \"import zipfile; z = zipfile.ZipFile('python.zip', 'w'); "
        "z.writestr('café.txt', 'coffee'); z.writestr('naïve/Straße.txt', 'x'); "
        "z.writestr('plain.txt', 'y'); z.close()\"");
    InSource("7zz a -tzip -bso0 -bsp0 7zip.zip café.txt a.txt");
    InSource("zip -q info.zip café.txt a.txt");
    for (const char* name : {"python.zip", "7zip.zip", "info.zip"}) {
        SCOPED_TRACE(name);
        Open(name);
        EXPECT_EQ(OurListing(), PythonListing(Src(name)));
    }
    Open("python.zip");
    EXPECT_EQ(OurNames(), (std::vector<std::string>{"café.txt", "naïve/Straße.txt", "plain.txt"}));

    const std::string bytes = testsupport::ReadFile(Src("python.zip"));
    testsupport::WriteFile(Src("cut.zip"), bytes.substr(0, bytes.find("PK\x01\x02")));
    Open("cut.zip");
    EXPECT_TRUE(Zip.DirectoryRecovered());
    EXPECT_EQ(OurNames(), (std::vector<std::string>{"café.txt", "naïve/Straße.txt", "plain.txt"}));
}

// An end record quoted in the archive comment is comment text, whether the quote ends the
// comment or more text follows it: the archive's own record is the one whose comment holds it,
// and 7-Zip reads the archive the same way.
TEST_F(DirReaderTest, AnEndRecordInsideTheArchiveCommentIsCommentText) {
    for (const std::string tail : {"", "and more"}) {
        SCOPED_TRACE("behind the quote: '" + tail + "'");
        InSource(
            "python3 -c \"import struct, zipfile; z = zipfile.ZipFile('quoted.zip', 'w'); "
            "z.writestr('a.txt', 'alpha' * 50); z.writestr('b.txt', 'beta' * 40); "
            "z.comment = b'quoted: ' + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0, 0, 0, 0, " +
            std::to_string(tail.size()) + ") + b'" + tail + "'; z.close()\"");
        Open("quoted.zip");
        EXPECT_EQ(OurNames(), (std::vector<std::string>{"a.txt", "b.txt"}));
        const std::string& comment = Zip.DirManager()->ArchiveComment();
        EXPECT_EQ(comment.substr(0, 8), "quoted: ");
        EXPECT_EQ(comment.size(), 8 + 22 + tail.size());
        EXPECT_EQ(Zip.DirManager()->StubSize(), 0);
        auto sevenZip = RunCommand("7zz l -ba " + ShellQuote(Src("quoted.zip")));
        EXPECT_NE(sevenZip.Output.find("b.txt"), std::string::npos) << sevenZip.Output;
    }
}

// Some writers mark the disk numbers of a single file's plain end record 0xFFFF and give them in
// the Zip64 records (disk 0 of 1): the archive is one file, not a set of volumes.
TEST_F(DirReaderTest, DiskNumbersMarkedInThePlainEndRecordComeFromTheZip64Records) {
    InSource("zip -q -fz info-zip64.zip a.txt b.dat");
    std::string bytes = testsupport::ReadFile(Src("info-zip64.zip"));
    bytes.replace(bytes.rfind("PK\x05\x06") + 4, 4, std::string(4, '\xFF'));
    testsupport::WriteFile(Src("marked.zip"), bytes);
    Open("marked.zip");
    EXPECT_EQ(Zip.SpanningMode(), smNone);
    EXPECT_EQ(Zip.DirManager()->ThisDiskNumber(), 0);
    EXPECT_EQ(OurListing(), PythonListing(Src("marked.zip")));
}

}  // namespace
}  // namespace zipengine
