// The directory of the open archive: the working and backup directories, the archive comment
// and the end records, and the writing of the central directory at the archive's end. The
// archiver makes one when it opens or creates an archive and frees it when it closes; the
// manager reads and writes through the archiver's current archive stream, which the volume
// layer replaces whenever a volume changes.
//
//     TZFDirManager manager(archiver, /*created=*/true);   // a new archive
//     manager.Directory().SetCount(1);                      // ... items filled by the add pipeline
//     manager.WriteDirectory();                             // central directory and end records
#pragma once

#include <cstdint>
#include <string>

#include "zipengine/directory/dir_array.h"
#include "zipengine/format/records.h"

namespace zipengine {

class TZFBaseArchiver;

class TZFDirManager {
public:
    // A manager over the archiver's archive stream. created: the archive is new; the archiver's
    // CurrentVolume is set to the first volume and, when the archiver names an SFX stub, the
    // stub is copied to the start of the archive.
    TZFDirManager(TZFBaseArchiver& archiver, bool created);
    ~TZFDirManager();
    TZFDirManager(const TZFDirManager&) = delete;
    TZFDirManager& operator=(const TZFDirManager&) = delete;

    // The current directory, and the copy an update takes before it changes anything.
    TZFDirArray& Directory() { return FDirectory; }
    TZFDirArray& BackupDirectory() { return FBackupDirectory; }

    const std::string& ArchiveComment() const { return FArchiveComment; }
    void SetArchiveComment(const std::string& comment) { FArchiveComment = comment; }

    // The records last written or read.
    const TEndOfCentralDir& EndRecord() const { return FEndRecord; }
    const TZip64EndOfCentralDir& Zip64EndRecord() const { return FZip64EndRecord; }
    const TZip64Locator& Zip64Locator() const { return FZip64Locator; }

    // The length of a self-extractor stub in front of the archive; 0 when there is none.
    int64_t StubSize() const { return FStubSize; }
    // The archive read had Zip64 end records.
    bool Zip64() const { return FZip64; }
    // Where the central directory starts in its volume, as last written or read.
    int64_t DirectoryStart() const { return FDirectoryStart; }
    // The manager was made for a new archive.
    bool Created() const { return FCreated; }
    // The archive stream is the host's own: volumes are never switched.
    bool CustomStream() const;

    // Empties the directory and resets the end record (signature, disks 0).
    void Reset();

    // Copies the archiver's SFX stub to the start of a new archive.
    void CopyStub();

    // --- Reading an existing archive. ---

    // Finds the end record with `signature` whose comment ends exactly at the end of the
    // archive stream, searching backwards through its last 65,600 bytes; fills record, position
    // and the archive comment. False when there is none. When several records qualify (one
    // quoted in another's comment), the earliest that describes a directory is taken.
    bool FindEndRecord(uint32_t signature, TEndOfCentralDir& record, int64_t& position);
    // Looks for the end record; true when it was found, or whatever was found while the
    // archiver's TryRepair is on.
    bool HasEndRecord();
    // Whether the last FindEndRecord found an end record.
    bool EndRecordFound() const { return FEndRecordFound; }
    // The number of the disk that the end record found stands on: its own field, or, when that
    // is marked 0xFFFF, the Zip64 locator's count of disks less 1 (0 without a locator).
    int64_t ThisDiskNumber();
    // Reads the whole central directory (across volumes), or rebuilds it by the recovery scan
    // when it is missing or damaged and TryRepair is on. Central headers are read until the
    // directory's size is used up; a count that disagrees with them (other than by a multiple
    // of 65,536 in an end record without Zip64 records) makes the directory damaged.
    void ReadDirectory();
    // Rebuilds the directory from the local headers found in the archive.
    void RecoverDirectory();
    // The directory was rebuilt by the recovery scan rather than read (reset by ReadDirectory).
    bool Recovered() const { return FRecovered; }
    // The position of the first occurrence of pattern at or after start, or -1; the stream's
    // position is kept.
    int64_t SearchForward(const std::string& pattern, int64_t start, int64_t chunkSize = 10000);

    // Writes the central directory, the Zip64 end records when due and the end record with the
    // archive comment at the end of the archive stream; then the archive's files written under
    // temporary names take their names, the last volume the archive's final name.
    void WriteDirectory();

private:
    // What reading the central headers found: how many, and the bytes they took.
    struct TDirectoryWalk {
        int64_t Items = 0;
        int64_t Bytes = 0;
    };
    // Reads central headers from start in volume startVolume on, until `size` bytes are used up
    // or the next bytes are not a central header.
    TDirectoryWalk ReadItems(int64_t size, int32_t lastVolume, int32_t startVolume, int64_t start);
    // Reads the extra fields of item (its Zip64 values among them) from stream.
    void ReadExtraFields(platform::TStream& stream, TDirItem& item);
    // Whether the end record at position describes a directory that can be there: its first
    // central header (or a Zip64 locator) where the record says, an empty directory, or one on
    // another volume.
    bool LeadsToDirectory(const TEndOfCentralDir& record, int64_t position);
    // Reads the Zip64 locator in front of the end record at endRecordPosition; true when it is
    // one.
    bool ReadZip64Locator(int64_t endRecordPosition, TZip64Locator& locator);
    void DetermineStubSize();
    void CorrectOffsets();
    // The directory could not be read: rebuild it, or fail when repairing is off.
    void Damaged(int nativeError);

    // The archive is complete: its files written under temporary names take their names (the
    // last volume the archive's final name), and the last one is opened again.
    void GiveArchiveItsNames();

    TZFBaseArchiver& FArchiver;
    bool FCreated;
    TZFDirArray FBackupDirectory;
    TZFDirArray FDirectory;
    std::string FArchiveComment;
    TZip64Locator FZip64Locator;
    TZip64EndOfCentralDir FZip64EndRecord;
    TEndOfCentralDir FEndRecord;
    int64_t FStubSize = 0;
    bool FZip64 = false;
    int64_t FDirectoryStart = 0;
    bool FEndRecordFound = false;
    int64_t FEndRecordPosition = -1;
    bool FRecovered = false;
};

}  // namespace zipengine
