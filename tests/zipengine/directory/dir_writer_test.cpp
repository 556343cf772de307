// The directory writer over hand-made entries written through the volume writer, read back by
// independent readers.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/testing/fault_file_system.h"
#include "tests/support/command.h"
#include "tests/support/temp_prefix.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/format/byte_order.h"
#include "zipengine/format/crc32.h"
#include "zipengine/format/extra_fields.h"
#include "zipengine/format/records.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

namespace fs = std::filesystem;

// An archiver that can be put into the state of a newly created archive without the lifecycle.
class TTestArchiver : public DEduReded {
public:
    // The name set here starts every error message, as the rename-failure test below expects its
    // message to begin with "Zip:".
    TTestArchiver() : DEduReded(nullptr) { SetName("Zip"); }

    // Puts the archiver straight into the state of a new archive being written: create mode,
    // marked open, first volume made. Every test sets the file name, and any spanning options,
    // before calling it.
    void Create() {
        FOpenMode = platform::fmCreate;
        FIsOpen = true;
        CreateFirstVolume();
    }

    // Writes a stored entry the way the store step does: the local header and name whole on
    // one volume, the data running on; then adds its directory item.
    void AddStoredEntry(const std::string& name, const std::string& content) {
        TLocalFileHeader local;
        local.VersionNeeded = kVersionDefault;
        local.Time = 0x6000;
        local.Date = 0x5921;
        // CRC-32 as the CRC tests compute it: the running value starts at all ones and the result
        // is complemented.
        local.Crc32 =
            ~UpdateCrc32(0xFFFFFFFF, content.data(), static_cast<int64_t>(content.size()));
        // A stored entry is not compressed, so both sizes are the content length.
        local.CompressedSize = local.UncompressedSize = static_cast<uint32_t>(content.size());
        local.NameLength = static_cast<uint16_t>(name.size());
        // The fixed header and the name are built into one buffer so that a single write carries
        // both.
        std::vector<uint8_t> block(kLocalFileHeaderSize);
        auto bytes = EncodeLocalFileHeader(local);
        std::copy(bytes.begin(), bytes.end(), block.begin());
        block.insert(block.end(), name.begin(), name.end());

        WriteToVolumes(block.data(), static_cast<int64_t>(block.size()), CurrentVolume(), 0,
                       nullptr);
        // The offset is taken after the write, from the stream position less the block size, so it
        // points into whichever volume the header landed on rather than the one that was current
        // before the write.
        int64_t offset = ArchiveStream()->Position() - static_cast<int64_t>(block.size());
        // Read before the data is written, because the data may run on into the next volume while
        // the header stays on this one.
        int32_t disk = CurrentVolume().Number;
        WriteToVolumes(content.data(), static_cast<int64_t>(content.size()), CurrentVolume(), -1,
                       nullptr);

        TZFDirArray& directory = DirManager()->Directory();
        // Raising the count by one adds an item at the end, which ItemRef then fills in place.
        directory.SetCount(directory.Count() + 1);
        TDirItem& item = directory.ItemRef(directory.Count() - 1);
        item.Header.VersionMadeBy = item.Header.VersionNeeded = kVersionDefault;
        item.Header.Time = local.Time;
        item.Header.Date = local.Date;
        item.Header.Crc32 = local.Crc32;
        item.Header.CompressedSize = item.Header.UncompressedSize = local.UncompressedSize;
        item.Header.NameLength = local.NameLength;
        // A volume number below zero is written as disk 0.
        item.Header.DiskNumberStart = static_cast<uint16_t>(std::max(disk, 0));
        item.Header.ExternalAttributes = kFileAttrArchive;
        item.Header.LocalHeaderOffset = static_cast<uint32_t>(offset);
        directory.Rename(directory.Count() - 1, name);
    }
};

// Makes lowercase text of the given size from a linear congruential step per character, whose top
// byte modulo 26 picks a letter from 'a' to 'z'. Equal seeds give equal text, and the arithmetic
// is on uint32_t, so wraparound is well defined.
std::string Content(int seed, size_t size) {
    std::string text(size, ' ');
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (char& c : text) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>('a' + (state >> 24) % 26);
    }
    return text;
}

// Each test gets a fresh drive C mapped into a temporary prefix. The archiver writes through
// Windows-style names such as "C:\\x.zip", and Host turns the plain name into the host path where
// the test reads the file back.
class DirWriterTest : public ::testing::Test {
protected:
    void SetUp() override { FDrive = FPrefix.MapNewDrive('C'); }

    std::string Host(const std::string& name) { return FDrive + "/" + name; }

    testsupport::TempWinePrefix FPrefix;
    std::string FDrive;
};

TEST_F(DirWriterTest, AnEmptyArchiveIsJustTheEndRecord) {
    TTestArchiver zip;
    zip.SetFileName("C:\\empty.zip");
    zip.Create();
    // With no entries nothing comes before the end record, so WriteDirectory writes the whole
    // file.
    zip.DirManager()->WriteDirectory();
    std::string bytes = testsupport::ReadFile(Host("empty.zip"));
    ASSERT_EQ(bytes.size(), kEndOfCentralDirSize);
    EXPECT_EQ(bytes.substr(0, 4), "PK\x05\x06");
    // After the 4-byte signature every field is zero (disk numbers, counts, directory size and
    // offset, comment length), which makes kEndOfCentralDirSize 4 + 18 = 22 bytes.
    EXPECT_EQ(bytes.substr(4), std::string(18, '\0'));
}

TEST_F(DirWriterTest, ASingleFileArchiveIsReadByEveryReader) {
    TTestArchiver zip;
    zip.SetFileName("C:\\single.zip");
    zip.Create();
    zip.AddStoredEntry("TermList.cfg", "terms\r\n");
    zip.AddStoredEntry("Data/customers.dat", Content(1, 5000));
    // An entry with no data covers zero-length content.
    zip.AddStoredEntry("empty.dat", "");
    // The archive comment goes out with the end record, and the Python check below reads it back.
    zip.DirManager()->SetArchiveComment("made by a test");
    zip.DirManager()->WriteDirectory();

    const TEndOfCentralDir& end = zip.DirManager()->EndRecord();
    EXPECT_EQ(end.ThisDisk, 0);
    EXPECT_EQ(end.DirectoryDisk, 0);
    EXPECT_EQ(end.EntriesTotal, 3);
    // Each central header is followed by its name only: 12, 18 and 9 are the lengths of the three
    // names, with no extra fields or entry comments.
    EXPECT_EQ(end.DirectorySize, 3 * kCentralHeaderSize + 12 + 18 + 9);
    // Nothing here reaches a 32-bit or 16-bit limit, so no Zip64 records are written.
    EXPECT_FALSE(zip.DirManager()->Zip64());

    std::string archive = Host("single.zip");
    // Each reader is an outside tool. Its exit status must be 0, and its output is shown when it
    // is not.
    auto [unzipStatus, unzipOutput] = testsupport::RunCommand("unzip -t '" + archive + "'");
    EXPECT_EQ(unzipStatus, 0) << unzipOutput;
    auto [sevenStatus, sevenOutput] = testsupport::RunCommand("7zz t '" + archive + "'");
    EXPECT_EQ(sevenStatus, 0) << sevenOutput;
    auto [pyStatus, pyOutput] = testsupport::RunCommand(
        "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "assert z.testzip() is None; assert z.comment == b'made by a test'; "
        "print(','.join(z.namelist()))\" '" +
        archive + "'");
    EXPECT_EQ(pyStatus, 0) << pyOutput;
    // The names come back in the order they were added, joined by commas, with print's trailing
    // newline.
    EXPECT_EQ(pyOutput, "TermList.cfg,Data/customers.dat,empty.dat\n");
}

TEST_F(DirWriterTest, KeptExtraFieldsAreWrittenBackAndTheZip64FieldRebuilt) {
    TTestArchiver zip;
    zip.SetFileName("C:\\extra.zip");
    zip.Create();
    zip.AddStoredEntry("a.txt", "alpha");
    // The reference stays valid through WriteDirectory because no items are added, so it shows
    // what the writer set in the item afterwards.
    TDirItem& item = zip.DirManager()->Directory().ItemRef(0);
    const TExtraBlock unknown{0xCAFE, {1, 2, 3}};
    // The item starts with a stale Zip64 block of eight 9s and an unknown block that the writer
    // has to keep.
    item.ExtraFields = {{kZip64ExtraId, {9, 9, 9, 9, 9, 9, 9, 9}}, unknown};
    item.Header.LocalHeaderOffset = kMarked32;  // as if the entry lay beyond 4 GiB
    item.Zip64 = true;
    // The real offset is 0, since this is the first entry written. The writer must carry this
    // value into the rebuilt Zip64 block in place of the stale bytes.
    item.Zip64LocalHeaderOffset = 0;
    zip.DirManager()->WriteDirectory();

    // 12 is the 4-byte block header plus the 8-byte offset; 7 is the 4-byte block header plus the
    // unknown block's 3 bytes.
    EXPECT_EQ(item.Header.ExtraLength, 12 + 7);  // rebuilt 0x0001 (offset only), then 0xCAFE
    std::string bytes = testsupport::ReadFile(Host("extra.zip"));
    size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // The extra area follows the fixed header and the 5-byte name "a.txt", and is 19 bytes long.
    std::string extra = bytes.substr(central + kCentralHeaderSize + 5, 19);
    auto blocks =
        ParseExtraFields(std::span(reinterpret_cast<const uint8_t*>(extra.data()), extra.size()));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].HeaderId, kZip64ExtraId);
    // Eight zero bytes: the 64-bit offset 0 has replaced the stale 9s.
    EXPECT_EQ(blocks[0].Data, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(blocks[1], unknown);
    // unzip follows the offset from the Zip64 block, and the entry is really there.
    auto [status, output] = testsupport::RunCommand("unzip -t '" + Host("extra.zip") + "'");
    EXPECT_EQ(status, 0) << output;
}

TEST_F(DirWriterTest, SixtyFiveThousandFiveHundredThirtyFiveEntriesGetTheZip64EndRecords) {
    // Both sides of the 16-bit count limit: 65534 fits the end record, while 65535 equals the
    // marker value and forces the Zip64 end record and locator.
    for (int count : {65534, 65535}) {
        SCOPED_TRACE(count);
        TTestArchiver zip;
        zip.SetFileName("C:\\many" + std::to_string(count) + ".zip");
        zip.Create();
        zip.AddStoredEntry("f", "x");
        TZFDirArray& directory = zip.DirManager()->Directory();
        // Only one entry is really written. The rest of the directory is copies of its item, all
        // pointing at the same local header and told apart only by name.
        TDirItem first = directory.GetItem(0);
        directory.SetCount(count);
        for (int i = 1; i < count; ++i) {
            TDirItem copy = first;
            copy.StoredName = std::to_string(i);
            directory.SetItem(i, copy);
        }
        zip.DirManager()->WriteDirectory();
        const bool expectZip64 = count == 65535;
        EXPECT_EQ(zip.DirManager()->Zip64(), expectZip64);
        // With Zip64 the 16-bit count holds the marker, and the real count goes into the Zip64 end
        // record.
        EXPECT_EQ(zip.DirManager()->EndRecord().EntriesTotal, expectZip64 ? kMarked16 : 65534);
        std::string bytes = testsupport::ReadFile(Host("many" + std::to_string(count) + ".zip"));
        // The Zip64 end record and locator signatures must appear in the file only when the count
        // needs them.
        EXPECT_EQ(bytes.find("PK\x06\x06") != std::string::npos, expectZip64);
        EXPECT_EQ(bytes.find("PK\x06\x07") != std::string::npos, expectZip64);
        if (expectZip64) {
            // Every entry shares one local header, so only the directory is checked, by Python.
            auto [status, output] = testsupport::RunCommand(
                "python3 -c \"import sys, zipfile; "
                "print(len(zipfile.ZipFile(sys.argv[1]).infolist()))\" '" +
                Host("many65535.zip") + "'");
            EXPECT_EQ(status, 0) << output;
            EXPECT_EQ(output, "65535\n");
        }
    }
}

// Adds the split-archive setup and the readability check shared by the split tests.
class SplitDirWriterTest : public DirWriterTest {
protected:
    // A split archive of 64 KiB volumes (the smallest limit) named C:\\split.zip.
    void Configure(TTestArchiver& zip) {
        zip.SetFileName("C:\\split.zip");
        zip.SetSpanningMode(smSplitting);
        // With advanced naming off, earlier volumes become split.z01 and so on and the last one
        // takes split.zip, which the tests check by file existence.
        zip.SpanningOptions().SetAdvancedNaming(false);
        zip.SpanningOptions().SetVolumeSize(vsCustom);
        zip.SpanningOptions().SetCustomVolumeSize(65536);
        zip.Create();
    }

    // Checks the set with 7-Zip, and with Info-ZIP after its merge.
    void ExpectReadable() {
        auto [sevenStatus, sevenOutput] =
            testsupport::RunCommand("7zz t '" + Host("split.zip") + "'");
        EXPECT_EQ(sevenStatus, 0) << sevenOutput;
        auto [mergeStatus, mergeOutput] = testsupport::RunCommand(
            "cd '" + FDrive +
            "' && echo q | zip -q -s 0 split.zip --out merged.zip && unzip -t merged.zip");
        EXPECT_EQ(mergeStatus, 0) << mergeOutput;
    }
};

TEST_F(SplitDirWriterTest, ADirectoryThatDoesNotFitContinuesOnTheNextVolume) {
    TTestArchiver zip;
    Configure(zip);
    // 60,000 bytes of data, then 60 entries whose headers (46 + 40-byte names) need 5 KiB+.
    zip.AddStoredEntry("big.dat", Content(2, 60000));
    for (int i = 0; i < 60; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "folder/a-rather-long-file-name-%04d.dat", i);
        zip.AddStoredEntry(name, "");
    }
    zip.DirManager()->WriteDirectory();

    const TEndOfCentralDir& end = zip.DirManager()->EndRecord();
    // The directory starts on disk 0 and the end record lands on disk 1, which as the last volume
    // is split.zip.
    EXPECT_EQ(end.DirectoryDisk, 0);
    EXPECT_EQ(end.ThisDisk, 1);
    EXPECT_EQ(end.EntriesTotal, 61);
    EXPECT_TRUE(fs::exists(Host("split.z01")));
    EXPECT_TRUE(fs::exists(Host("split.zip")));
    // The overflow of the directory needs only the second volume, not a third.
    EXPECT_FALSE(fs::exists(Host("split.z02")));
    // The first volume never goes past the 65,536-byte limit.
    EXPECT_LE(fs::file_size(Host("split.z01")), 65536u);
    ExpectReadable();
}

TEST_F(SplitDirWriterTest, AFirstHeaderThatDoesNotFitStartsTheDirectoryOnTheNextVolume) {
    TTestArchiver zip;
    Configure(zip);
    zip.AddStoredEntry("fills-the-volume.dat", Content(3, 65536 - 30 - 20 - 30));  // 30 bytes left
    zip.DirManager()->WriteDirectory();

    const TEndOfCentralDir& end = zip.DirManager()->EndRecord();
    // 65,456 data bytes plus the 30-byte local header and the 20-byte name fill 65,506 bytes. A
    // central header alone needs 46 bytes, more than the 30 left, so the directory starts at
    // offset 0 of the second volume.
    EXPECT_EQ(end.DirectoryDisk, 1);
    EXPECT_EQ(end.DirectoryOffset, 0u);
    EXPECT_EQ(end.ThisDisk, 1);
    // The first volume holds only the entry's 65,506 bytes.
    EXPECT_EQ(fs::file_size(Host("split.z01")), 65536u - 30);
    ExpectReadable();
}

TEST_F(SplitDirWriterTest, TheLastVolumeReplacesAnOldArchiveOfTheFinalName) {
    // An unrelated file already holds the final name before the archive is made.
    testsupport::WriteFile(Host("split.zip"), "an old archive");
    TTestArchiver zip;
    Configure(zip);
    zip.AddStoredEntry("a.txt", "new content");
    zip.DirManager()->WriteDirectory();
    // Everything fits on one volume, so that volume is the last and takes the final name.
    EXPECT_EQ(zip.CurrentVolumeName(), "C:\\split.zip");
    // No .z01 is left, because the only volume became split.zip.
    EXPECT_FALSE(fs::exists(Host("split.z01")));
    std::string bytes = testsupport::ReadFile(Host("split.zip"));
    // The file now begins with a local header signature, not the old text.
    EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
    // The reopened stream is the archive: it ends with the end record.
    EXPECT_EQ(zip.ArchiveStream()->Size(), static_cast<int64_t>(bytes.size()));
    auto [status, output] = testsupport::RunCommand("unzip -t '" + Host("split.zip") + "'");
    EXPECT_EQ(status, 0) << output;
}

TEST_F(SplitDirWriterTest, AFailedFinalRenameIsReportedWithTheFinalName) {
    platform::testing::TFaultFileSystem faults;
    // Declared before the archiver, so it outlives it: locals are destroyed in reverse order of
    // declaration.
    platform::TScopedFileSystem scope(faults);
    // Renaming a file whose name matches this pattern fails. The error below must name
    // C:\\split.zip, the name that rename would have given.
    faults.FailRename(".split.z01.zipengine-*");
    TTestArchiver zip;
    Configure(zip);
    zip.AddStoredEntry("a.txt", "content");
    try {
        zip.DirManager()->WriteDirectory();
        // Reached only if WriteDirectory returns normally.
        FAIL() << "the rename failure went unnoticed";
    } catch (const EZFException& e) {
        // The native error travels in the exception and is also printed at the end of the message,
        // padded to five digits as 00036.
        EXPECT_EQ(e.NativeError(), 36);
        EXPECT_EQ(e.Message(),
                  "Zip: Cannot create output file. Probably file is locked by another process. "
                  "FileName = 'C:\\split.zip'. - Native error: 00036");
    }
    // After the failure the archiver holds no stream.
    EXPECT_EQ(zip.ArchiveStream(), nullptr);
}

}  // namespace
}  // namespace zipengine
