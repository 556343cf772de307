// Reading the central directory of an existing archive (the manager's reading side), and the
// recovery scan that rebuilds it from the local headers. Every value read is untrusted: reads
// are checked, offsets range-checked before seeking, and nothing is allocated beyond what the
// bytes really present justify.
#include <algorithm>
#include <limits>
#include <vector>

#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/format/byte_order.h"
#include "zipengine/format/extra_fields.h"
#include "zipengine/format/stored_names.h"
#include "zipengine/format/zip64.h"
#include "zipengine/util/errors.h"

namespace zipengine {

namespace {

// The tail of the stream searched for the end record: its 22 bytes plus a comment of at most
// 65,535 bytes fit inside it.
constexpr int64_t kEndRecordWindow = 65600;
// Size of each chunk the recovery scan reads.
constexpr int64_t kRecoveryChunk = 65535;
// A local header whose extra field is longer than this is passed over by the recovery scan rather
// than taken as an entry.
constexpr uint16_t kMaxRecoveredExtraLength = 260;
// The explicit length of 4 makes each signature string exactly its four bytes.
const std::string kLocalHeaderBytes("PK\x03\x04", 4);
const std::string kDataDescriptorBytes("PK\x07\x08", 4);

// A value read as unsigned 64 bits that must fit a signed offset or size.
int64_t CheckedOffset(uint64_t value, const TZFBaseArchiver& archiver) {
    // Values above half the int64_t range are refused, so adding two checked values still stays
    // within int64_t.
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 2)) {
        throw EZFException(neDirectoryExceedsArchive, &archiver);
    }
    return static_cast<int64_t>(value);
}

// Finds byte patterns going forward through a stream, reading each chunk once however many
// searches it serves (a damaged archive may hold a hit every few bytes).
class TForwardScanner {
public:
    // The stream's size is taken once here; the buffer starts empty, so the first Find always
    // loads a chunk.
    TForwardScanner(platform::TStream& stream, int64_t chunkSize)
        : FStream(stream), FSize(stream.Size()), FChunk(static_cast<size_t>(chunkSize)) {}

    // The first position at or after `from` where the whole pattern lies; -1 when none.
    int64_t Find(const std::string& pattern, int64_t from) {
        const auto n = static_cast<int64_t>(pattern.size());
        for (int64_t at = std::max<int64_t>(from, 0); at + n <= FSize;) {
            // A chunk is loaded only when the span [at, at + n) is not wholly inside the buffer;
            // otherwise the buffer already held is searched again from at.
            if (at < FStart || at + n > FStart + static_cast<int64_t>(FBuffer.size())) Load(at);
            std::string_view bytes(FBuffer.data(), FBuffer.size());
            // The search starts at at's offset in the buffer, and a hit lies wholly inside the
            // buffer because find matches the whole pattern.
            size_t hit = bytes.find(pattern, static_cast<size_t>(at - FStart));
            if (hit != std::string_view::npos) return FStart + static_cast<int64_t>(hit);
            int64_t end = FStart + static_cast<int64_t>(FBuffer.size());
            // The buffer already reaches the end of the stream, so no later hit can exist.
            if (end >= FSize) break;
            // The next chunk starts n - 1 bytes before the buffer's end so a pattern split across
            // chunks is still found; e.g. a 10,000-byte chunk at 0 with n = 4 moves at to 9,997,
            // and at least one byte on, so the loop always advances.
            at = std::max(at + 1, end - n + 1);
        }
        return -1;
    }

private:
    // The chunk is cut at the end of the stream, so its size never exceeds the bytes present from
    // at.
    void Load(int64_t at) {
        FStart = at;
        FBuffer.resize(
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(FChunk), FSize - at)));
        FStream.SetPosition(at);
        FStream.ReadBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
    }

    platform::TStream& FStream;
    int64_t FSize;
    size_t FChunk;
    int64_t FStart = 0;
    std::vector<char> FBuffer;
};

}  // namespace

bool TZFDirManager::FindEndRecord(uint32_t signature, TEndOfCentralDir& record, int64_t& position) {
    // The outputs start empty: on a false return position is -1, the comment is empty and the
    // record's signature is 0.
    position = -1;
    FArchiveComment.clear();
    record = TEndOfCentralDir{};
    record.Signature = 0;
    platform::TStream& stream = *FArchiver.ArchiveStream();
    const int64_t size = stream.Size();
    // A stream shorter than the window is read whole, and windowStart is then 0.
    const int64_t windowSize = std::min(size, kEndRecordWindow);
    const int64_t windowStart = size - windowSize;
    std::vector<uint8_t> window(static_cast<size_t>(windowSize));
    stream.SetPosition(windowStart);
    stream.ReadBuffer(window.data(), windowSize);

    // From the end backwards; a candidate needs its 22 bytes, and its comment must end exactly
    // at the end of the stream.
    std::vector<int64_t> candidates;
    // The walk starts at the last offset where 22 bytes still fit and goes backwards, so
    // candidates are collected from the last in the file to the first.
    for (int64_t at = windowSize - static_cast<int64_t>(kEndOfCentralDirSize); at >= 0; --at) {
        if (GetU32(window.data() + at) != signature) continue;
        TEndOfCentralDir candidate;
        DecodeEndOfCentralDir(std::span(window).subspan(static_cast<size_t>(at)), candidate);
        // E.g. in a window of 65,600 bytes, a record at 65,570 leaves 65,600 - 65,570 - 22 = 8
        // comment bytes; it counts only if its CommentLength is 8.
        int64_t commentBytes = windowSize - at - static_cast<int64_t>(kEndOfCentralDirSize);
        if (candidate.CommentLength == commentBytes) candidates.push_back(at);
    }
    if (candidates.empty()) return false;

    // Several candidates: each later one lies inside the comment of every earlier one, so the
    // earliest that describes a directory is the record and the others are comment text. When
    // none does, the last in the file is taken, as with a single candidate.
    int64_t chosen = candidates.front();
    // Walks from the earliest candidate in the file; with a single candidate the loop does not run
    // and no further reads are made.
    for (auto at = candidates.rbegin(); candidates.size() > 1 && at != candidates.rend(); ++at) {
        TEndOfCentralDir candidate;
        DecodeEndOfCentralDir(std::span(window).subspan(static_cast<size_t>(*at)), candidate);
        // LeadsToDirectory reads from the archive stream and so moves its position.
        if (LeadsToDirectory(candidate, windowStart + *at)) {
            chosen = *at;
            break;
        }
    }
    // The chosen record's comment is every byte after it up to the end of the stream, which
    // matches its CommentLength by the check above.
    DecodeEndOfCentralDir(std::span(window).subspan(static_cast<size_t>(chosen)), record);
    position = windowStart + chosen;
    auto comment = window.begin() + chosen + static_cast<int64_t>(kEndOfCentralDirSize);
    FArchiveComment.assign(comment, window.end());
    return true;
}

bool TZFDirManager::LeadsToDirectory(const TEndOfCentralDir& record, int64_t position) {
    // A directory on another volume cannot be checked from here.
    if (record.ThisDisk != record.DirectoryDisk) return true;
    platform::TStream& stream = *FArchiver.ArchiveStream();
    auto signatureAt = [&](int64_t at) {
        uint8_t bytes[4];
        // Only positions wholly before the end record are read; anything else answers 0, which
        // matches no signature.
        if (at < 0 || at + 4 > position) return uint32_t{0};
        stream.SetPosition(at);
        return stream.Read(bytes, 4) == 4 ? GetU32(bytes) : uint32_t{0};
    };
    // A Zip64 locator right in front of the record is enough, since the directory's real place is
    // then given by the Zip64 records.
    if (signatureAt(position - static_cast<int64_t>(kZip64LocatorSize)) == kZip64LocatorSignature)
        return true;
    // An empty directory is accepted only when the record also counts no entries.
    if (record.DirectorySize == 0) return record.EntriesTotal == 0;
    // Otherwise the first central header must start DirectorySize bytes before the record; e.g. a
    // record at 5,000 with a DirectorySize of 300 needs a central header signature at 4,700.
    return signatureAt(position - int64_t{record.DirectorySize}) == kCentralHeaderSignature;
}

bool TZFDirManager::ReadZip64Locator(int64_t endRecordPosition, TZip64Locator& locator) {
    // A record no further into the stream than the locator's size leaves no room for a locator in
    // front of it.
    if (endRecordPosition <= static_cast<int64_t>(kZip64LocatorSize)) return false;
    platform::TStream& stream = *FArchiver.ArchiveStream();
    uint8_t bytes[kZip64LocatorSize];
    stream.SetPosition(endRecordPosition - static_cast<int64_t>(kZip64LocatorSize));
    stream.ReadBuffer(bytes, kZip64LocatorSize);
    DecodeZip64Locator(bytes, locator);
    // Only the signature decides; the locator's other fields are filled whatever it is.
    return locator.Signature == kZip64LocatorSignature;
}

int64_t TZFDirManager::ThisDiskNumber() {
    if (FEndRecord.ThisDisk != kMarked16) return FEndRecord.ThisDisk;
    // Marked: the Zip64 locator counts the disks (some writers mark the field of a single file).
    TZip64Locator locator;
    if (FEndRecordPosition < 0 || !ReadZip64Locator(FEndRecordPosition, locator)) return 0;
    // TotalDisks counts from 1 and a count of 0 is taken as 1, so the result is never negative;
    // e.g. 3 disks give disk number 2.
    return std::max<int64_t>(locator.TotalDisks, 1) - 1;
}

bool TZFDirManager::HasEndRecord() {
    // The find is kept in FEndRecord and FEndRecordPosition, which ThisDiskNumber and
    // DetermineStubSize read; with TryRepair on the answer is true even when nothing was found.
    FEndRecordFound = FindEndRecord(kEndOfCentralDirSignature, FEndRecord, FEndRecordPosition);
    return FArchiver.TryRepair() || FEndRecordFound;
}

void TZFDirManager::Damaged(int nativeError) {
    // With TryRepair on, no error is raised and the directory is rebuilt instead; each caller here
    // returns right after calling Damaged.
    if (FArchiver.TryRepair()) {
        RecoverDirectory();
        return;
    }
    throw EZFException(nativeError, &FArchiver);
}

void TZFDirManager::ReadDirectory() {
    // Clears the directory and every flag of an earlier read before anything is searched.
    Reset();
    FStubSize = 0;
    FZip64 = false;
    FRecovered = false;
    int64_t position = -1;
    FEndRecordFound = FindEndRecord(kEndOfCentralDirSignature, FEndRecord, position);
    // Kept for ThisDiskNumber and DetermineStubSize; the local position is moved back below.
    FEndRecordPosition = position;
    if (!FEndRecordFound) {
        // Without an end record the recovery scan runs whatever TryRepair says; it raises an error
        // itself when it finds no local header.
        RecoverDirectory();
        return;
    }
    platform::TStream* stream = FArchiver.ArchiveStream();

    FZip64 = ReadZip64Locator(position, FZip64Locator);
    if (FZip64) {
        // position now points at the locator.
        position -= static_cast<int64_t>(kZip64LocatorSize);
        uint64_t recordAt = FZip64Locator.Zip64Offset;
        // The Zip64 end record must lie wholly inside the stream and there must be room for it in
        // front of the locator; otherwise it counts as missing.
        bool inside =
            position > static_cast<int64_t>(kZip64EndOfCentralDirSize) &&
            recordAt <= static_cast<uint64_t>(stream->Size() -
                                              static_cast<int64_t>(kZip64EndOfCentralDirSize));
        uint8_t bytes[kZip64EndOfCentralDirSize];
        if (inside) {
            stream->SetPosition(static_cast<int64_t>(recordAt));
            stream->ReadBuffer(bytes, kZip64EndOfCentralDirSize);
            DecodeZip64EndOfCentralDir(bytes, FZip64EndRecord);
        }
        // A Zip64 end record that is missing or has the wrong signature raises an error directly,
        // without the repair path.
        if (!inside || FZip64EndRecord.Signature != kZip64EndOfCentralDirSignature) {
            throw EZFException(neZip64EndNotFound, &FArchiver);
        }
        // position now marks where a single file's directory is taken to end: just before the
        // Zip64 end record.
        position -= static_cast<int64_t>(kZip64EndOfCentralDirSize);
    }

    // The disk where the directory starts: the end record's field, else the Zip64 record's when
    // the field is marked, else 0.
    int64_t startVolume = FEndRecord.DirectoryDisk != kMarked16 ? FEndRecord.DirectoryDisk
                          : FZip64 ? int64_t{FZip64EndRecord.DirectoryDisk}
                                   : 0;
    int64_t lastVolume = ThisDiskNumber();
    const bool multiVolume = FArchiver.SpanningMode() != smNone && !CustomStream();
    // A directory starting after the last disk, or a disk number beyond int32_t (the type
    // ReadItems takes), is damaged.
    if (startVolume > lastVolume || lastVolume > std::numeric_limits<int32_t>::max()) {
        Damaged(neDirectoryExceedsArchive);
        return;
    }

    // Writers without Zip64 records keep the count modulo 65,536: the directory's size tells
    // where it ends, and the count must agree with what was read.
    uint64_t count = FZip64 ? FZip64EndRecord.EntriesTotal : FEndRecord.EntriesTotal;
    uint64_t directorySize = FZip64 ? FZip64EndRecord.DirectorySize : FEndRecord.DirectorySize;
    uint64_t storedOffset = FZip64 ? FZip64EndRecord.DirectoryOffset : FEndRecord.DirectoryOffset;
    // In a single file the directory is found backwards from the end records, whatever the
    // stored offset says, which keeps archives with bytes in front of them readable.
    bool fits = count <= directorySize / kCentralHeaderSize &&
                (multiVolume ? storedOffset <=
                                   static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 2)
                             : directorySize <= static_cast<uint64_t>(position));
    // fits needs at least 46 bytes of directory per counted entry (a count of 10 needs a size of
    // 460 or more), and in a single file a directory that fits before position, or across volumes
    // a stored offset within half the int64_t range.
    if (!fits) {
        Damaged(neDirectoryExceedsArchive);
        return;
    }
    TDirectoryWalk walk;
    // If reading throws partway, with TryRepair on the partial directory is dropped by
    // RecoverDirectory, which clears it first; otherwise the exception goes on to the caller.
    try {
        // A single file's directory is read from position back by its size, not from the stored
        // offset.
        walk = ReadItems(static_cast<int64_t>(directorySize), static_cast<int32_t>(lastVolume),
                         static_cast<int32_t>(startVolume),
                         multiVolume ? static_cast<int64_t>(storedOffset)
                                     : position - static_cast<int64_t>(directorySize));
    } catch (const std::exception&) {
        if (!FArchiver.TryRepair()) throw;
        RecoverDirectory();
        return;
    }
    const auto items = static_cast<uint64_t>(walk.Items);
    // Without Zip64 records only the low 16 bits of the count are kept: 70,000 entries read agree
    // with a stored count of 4,464, since 70,000 - 65,536 = 4,464.
    bool countAgrees = FZip64 ? items == count : items % 0x10000 == count;
    // walk.Bytes exceeds directorySize when the last header read runs past the stated end.
    if (!countAgrees || walk.Bytes > static_cast<int64_t>(directorySize)) {
        Damaged(neDirectoryExceedsArchive);
        return;
    }

    // Without repair, a single file whose entries' compressed sizes, as stored in the headers, add
    // up to more than the file's size is refused.
    if (!FArchiver.TryRepair() && !multiVolume) {
        int64_t total = 0;
        for (int i = 0; i < FDirectory.Count(); ++i) {
            total += static_cast<int64_t>(FDirectory.ItemRef(i).Header.CompressedSize);
        }
        if (total > FArchiver.ArchiveStream()->Size())
            throw EZFException(neDirectoryExceedsArchive, &FArchiver);
    }
    // The stub is looked for only when the end record stands on disk 0.
    if (lastVolume == 0) DetermineStubSize();
    // Runs after DetermineStubSize, because it shifts offsets by FStubSize.
    CorrectOffsets();
}

TZFDirManager::TDirectoryWalk TZFDirManager::ReadItems(int64_t size, int32_t lastVolume,
                                                       int32_t startVolume, int64_t start) {
    const bool multiVolume = FArchiver.SpanningMode() != smNone && !CustomStream();
    TZFVolumeNumberInfo volume;
    volume.LastNumber = lastVolume;
    volume.SetNumber(startVolume);
    // With volumes the archiver opens the one holding the directory's start; a single file is read
    // from the current stream.
    if (multiVolume) FArchiver.OpenVolume(volume);
    platform::TStream* stream = FArchiver.ArchiveStream();
    // A start beyond the stream's end is refused before seeking.
    if (start > stream->Size()) throw EZFException(neDirectoryExceedsArchive, &FArchiver);
    stream->SetPosition(start);

    auto nextVolume = [&] {
        // Going past the last volume ends the read with an error.
        if (volume.Number >= lastVolume) throw EZFException(neDirectoryExceedsArchive, &FArchiver);
        volume.SetNumber(volume.Number + 1);
        FArchiver.OpenVolume(volume);
        stream = FArchiver.ArchiveStream();
        stream->SetPosition(0);
    };
    // Reads bytes that may run on into the next volume (an entry comment may).
    auto readAcross = [&](uint8_t* into, int64_t length) {
        while (length > 0) {
            int64_t got = stream->Read(into, length);
            // A read that gets nothing: in a single file the bytes are missing, while across
            // volumes the rest comes from the start of the next volume.
            if (got == 0) {
                if (!multiVolume) throw platform::EReadError("Stream read error");
                nextVolume();
            }
            into += got;
            length -= got;
        }
    };

    TDirectoryWalk walk;
    // Passed to DecodeStoredName with each name's flags.
    const bool oemNames = FArchiver.Options().OEMFileNames();
    while (walk.Bytes < size) {
        // Less than a whole header left in this volume: a single file stops here and
        // ReadDirectory's count check judges the result, while volumes continue in the next one.
        if (stream->Size() - stream->Position() < static_cast<int64_t>(kCentralHeaderSize)) {
            if (!multiVolume) break;  // what the size claims is not there: the count will tell
            nextVolume();
        }
        const int64_t headerAt = stream->Position();
        uint8_t bytes[kCentralHeaderSize];
        stream->ReadBuffer(bytes, kCentralHeaderSize);
        TCentralHeader header;
        DecodeCentralHeader(bytes, header);
        // Bytes behind the last header that are not one (a digital signature record, or damage
        // that the count then tells apart) end the walk.
        if (header.Signature != kCentralHeaderSignature) break;
        // FDirectoryStart records where the first header lies within its volume.
        if (walk.Items == 0) FDirectoryStart = headerAt;
        int index = FDirectory.Count();
        // The directory grows by one default item that is then filled in place; the reference
        // stays valid until the next SetCount.
        FDirectory.SetCount(index + 1);
        TDirItem& item = FDirectory.ItemRef(index);
        item.Header = header;

        // The name, extra fields and comment follow the fixed header in that order.
        std::string name(item.Header.NameLength, '\0');
        stream->ReadBuffer(name.data(), static_cast<int64_t>(name.size()));
        // Rename both sets StoredName and enters it in the name index, so FindName works on the
        // directory read.
        FDirectory.Rename(index, DecodeStoredName(name, item.Header.Flags, oemNames));

        if (item.Header.ExtraLength != 0) ReadExtraFields(*stream, item);
        item.Comment.assign(item.Header.CommentLength, '\0');
        // Only the comment is read with readAcross; the name and extra fields must lie in the same
        // volume as their header.
        readAcross(reinterpret_cast<uint8_t*>(item.Comment.data()), item.Header.CommentLength);
        ++walk.Items;
        // Counts exactly this header's bytes; e.g. a 10-byte name, no extra field and a 4-byte
        // comment add 46 + 10 + 0 + 4 = 60.
        walk.Bytes += static_cast<int64_t>(kCentralHeaderSize) + item.Header.NameLength +
                      item.Header.ExtraLength + item.Header.CommentLength;
    }
    return walk;
}

void TZFDirManager::ReadExtraFields(platform::TStream& stream, TDirItem& item) {
    // Reset first, so only a Zip64 block in this item's own extra fields marks it.
    item.Zip64 = false;
    std::vector<uint8_t> extra(item.Header.ExtraLength);
    stream.ReadBuffer(extra.data(), static_cast<int64_t>(extra.size()));
    item.ExtraFields = ParseExtraFields(extra);
    for (const TExtraBlock& block : item.ExtraFields) {
        if (block.HeaderId != kZip64ExtraId) continue;
        // Each value present is range-checked before it is kept; the disk number is kept as read.
        TZip64Fields values = ParseZip64Field(block.Data, item.Header);
        if (values.UncompressedSize)
            item.Zip64UncompressedSize = CheckedOffset(*values.UncompressedSize, FArchiver);
        if (values.CompressedSize)
            item.Zip64CompressedSize = CheckedOffset(*values.CompressedSize, FArchiver);
        if (values.LocalHeaderOffset)
            item.Zip64LocalHeaderOffset = CheckedOffset(*values.LocalHeaderOffset, FArchiver);
        if (values.DiskNumberStart) item.Zip64DiskNumberStart = *values.DiskNumberStart;
        // Any Zip64 block marks the item, even one that gives no values.
        item.Zip64 = true;
    }
}

int64_t TZFDirManager::SearchForward(const std::string& pattern, int64_t start, int64_t chunkSize) {
    platform::TStream& stream = *FArchiver.ArchiveStream();
    const int64_t saved = stream.Position();
    // A fresh scanner per call, so nothing stays buffered between calls.
    int64_t found = TForwardScanner(stream, chunkSize).Find(pattern, start);
    // The scanner moves the stream's position as it loads chunks; restoring it leaves the caller's
    // reading where it was.
    stream.SetPosition(saved);
    return found;
}

void TZFDirManager::RecoverDirectory() {
    // Clear resets the items and the name index; SetCount(0) then also releases every slot.
    FDirectory.Clear();
    FDirectory.SetCount(0);
    // Set before the spanning check, so the flag is on even when the scan is refused.
    FRecovered = true;
    // Only a single file can be scanned.
    if (FArchiver.SpanningMode() != smNone) throw EZFException(neRepairMultiVolume, &FArchiver);
    platform::TStream& stream = *FArchiver.ArchiveStream();
    const int64_t size = stream.Size();
    const bool oemNames = FArchiver.Options().OEMFileNames();

    TForwardScanner scanner(stream, kRecoveryChunk);
    // A hit counts only when a whole local header follows it.
    auto nextHit = [&](int64_t from) {
        for (int64_t hit = scanner.Find(kLocalHeaderBytes, from); hit >= 0;
             hit = scanner.Find(kLocalHeaderBytes, hit + 1)) {
            if (hit + static_cast<int64_t>(kLocalFileHeaderSize) <= size) return hit;
        }
        return int64_t{-1};
    };
    int64_t hit = nextHit(0);
    // Not a single local header in the file: there is nothing to rebuild from.
    if (hit < 0) throw EZFException(neInvalidArchive, &FArchiver);
    // Hits only move forward, so a descriptor found (or not found) from an earlier hit answers
    // every later search that starts at or before it.
    int64_t descriptorFrom = -1;
    int64_t descriptorAt = -1;
    auto nextDescriptor = [&](int64_t from) {
        // A new search runs only on first use or when the cached descriptor lies before from; a
        // cached miss (-1) answers every later search, as no descriptor lies beyond it.
        if (descriptorFrom < 0 || (descriptorAt >= 0 && descriptorAt < from)) {
            descriptorFrom = from;
            descriptorAt = scanner.Find(kDataDescriptorBytes, from);
        }
        return descriptorAt;
    };

    // The next search starts 4 bytes on, past this signature, so signatures inside an entry's data
    // are tried as well and become entries when they pass the checks below.
    for (; hit >= 0; hit = nextHit(hit + 4)) {
        uint8_t bytes[kLocalFileHeaderSize];
        stream.SetPosition(hit);
        stream.ReadBuffer(bytes, kLocalFileHeaderSize);
        TLocalFileHeader local;
        DecodeLocalFileHeader(bytes, local);
        // A compressed size not below the file's size, or an extra field over 260 bytes, marks a
        // hit that is not taken as an entry.
        if (local.CompressedSize >= size || local.ExtraLength > kMaxRecoveredExtraLength) continue;

        int index = FDirectory.Count();
        FDirectory.SetCount(index + 1);
        TDirItem& item = FDirectory.ItemRef(index);
        TCentralHeader& header = item.Header;
        header.Signature = kCentralHeaderSignature;
        // The central header is filled from the local one; VersionMadeBy takes the local
        // VersionNeeded as well.
        header.VersionMadeBy = header.VersionNeeded = local.VersionNeeded;
        header.Flags = local.Flags;
        header.Method = local.Method;
        header.Time = local.Time;
        header.Date = local.Date;
        header.Crc32 = local.Crc32;
        header.CompressedSize = local.CompressedSize;
        header.UncompressedSize = local.UncompressedSize;
        header.NameLength = local.NameLength;
        header.ExtraLength = local.ExtraLength;
        // Entries with data, or whose sizes follow in a data descriptor, get the archive
        // attribute; those with neither get the folder attribute.
        header.ExternalAttributes =
            (local.UncompressedSize != 0 || (local.Flags & kFlagDataDescriptor) != 0)
                ? kFileAttrArchive
                : kFileAttrDirectory;
        // Offsets at 4 GiB or beyond go to the Zip64 field and the header field is marked.
        item.SetLocalHeaderOffset(hit);

        std::string name;
        // The name is read only when it lies wholly inside the file; otherwise the entry keeps an
        // empty name.
        if (local.NameLength != 0 &&
            hit + static_cast<int64_t>(kLocalFileHeaderSize) + local.NameLength <= size) {
            name.assign(local.NameLength, '\0');
            stream.ReadBuffer(name.data(), local.NameLength);
            name = DecodeStoredName(name, local.Flags, oemNames);
        }
        // Every recovered entry is entered in the name index, an empty name included.
        FDirectory.Rename(index, name);

        if ((local.Flags & kFlagDataDescriptor) != 0) {
            // The descriptor taken is the first descriptor signature at or after this local
            // header.
            int64_t at = nextDescriptor(hit);
            if (at >= 0 && at + static_cast<int64_t>(kDataDescriptorSize) <= size) {
                uint8_t descriptorBytes[kDataDescriptorSize];
                stream.SetPosition(at);
                stream.ReadBuffer(descriptorBytes, kDataDescriptorSize);
                TDataDescriptor descriptor;
                DecodeDataDescriptor(descriptorBytes, descriptor);
                // The descriptor's CRC and sizes replace those copied from the local header.
                header.Crc32 = descriptor.Crc32;
                header.CompressedSize = descriptor.CompressedSize;
                header.UncompressedSize = descriptor.UncompressedSize;
            }
        }
    }
    // No central directory was read, so its start is set to the end of the file.
    FDirectoryStart = size;
}

void TZFDirManager::DetermineStubSize() {
    platform::TStream& stream = *FArchiver.ArchiveStream();
    const int64_t size = stream.Size();
    // (Not the end record's count: a count of 0 may stand for 65,536 entries.)
    if (FDirectory.Count() == 0) {
        // With no entries, the stub is everything in front of the end record, or 0 when its
        // position is unknown.
        FStubSize = std::max<int64_t>(FEndRecordPosition, 0);
        return;
    }
    // The entry that should lie first in the file: the one with the smallest offset (the
    // directory may list entries in another order than their data).
    int first = 0;
    for (int i = 1; i < FDirectory.Count(); ++i) {
        if (FDirectory.ItemRef(i).LocalHeaderOffset() <
            FDirectory.ItemRef(first).LocalHeaderOffset())
            first = i;
    }
    const TCentralHeader& expected = FDirectory.ItemRef(first).Header;
    TForwardScanner scanner(stream, 10000);
    // The scan starts at the recorded offset, because a stub in front of the archive can only push
    // the real header to there or later.
    for (int64_t start = std::max<int64_t>(FDirectory.ItemRef(first).LocalHeaderOffset(), 0);
         start < size;) {
        int64_t hit = scanner.Find(kLocalHeaderBytes, start);
        // No further local header: FStubSize keeps its value, which ReadDirectory set to 0.
        if (hit < 0 || hit + static_cast<int64_t>(kLocalFileHeaderSize) > size) return;
        uint8_t bytes[kLocalFileHeaderSize];
        stream.SetPosition(hit);
        stream.ReadBuffer(bytes, kLocalFileHeaderSize);
        TLocalFileHeader local;
        DecodeLocalFileHeader(bytes, local);
        bool nameThere =
            hit + static_cast<int64_t>(kLocalFileHeaderSize) + local.NameLength <= size;
        bool same = local.VersionNeeded == expected.VersionNeeded &&
                    local.Method == expected.Method && local.Time == expected.Time &&
                    local.Date == expected.Date && local.Crc32 == expected.Crc32 &&
                    local.CompressedSize == expected.CompressedSize &&
                    local.UncompressedSize == expected.UncompressedSize;
        // A header at the very start of the file means no stub and is taken as it stands; any
        // later hit must match the expected entry, e.g. a match at 2,048 makes FStubSize 2,048.
        if (nameThere && local.Signature == kLocalFileHeaderSignature && (hit == 0 || same)) {
            FStubSize = hit;
            return;
        }
        // A header that does not match, such as one inside the stub, is passed over by one byte.
        start = hit + 1;
    }
}

void TZFDirManager::CorrectOffsets() {
    int firstWithData = -1;
    // The first entry in directory order that has compressed data decides whether offsets need
    // moving.
    for (int i = 0; i < FDirectory.Count() && firstWithData < 0; ++i) {
        if (FDirectory.ItemRef(i).CompressedSize() != 0) firstWithData = i;
    }
    // If that entry's offset already reaches FStubSize, offsets count from the file's start and
    // are left alone; e.g. with a stub of 2,048 and a first offset of 0, every offset grows by
    // 2,048.
    if (firstWithData < 0 || FDirectory.ItemRef(firstWithData).LocalHeaderOffset() >= FStubSize)
        return;
    // The offsets were written counting from the archive part: move every entry, folders too.
    for (int i = 0; i < FDirectory.Count(); ++i) {
        TDirItem& item = FDirectory.ItemRef(i);
        // An offset already in the Zip64 field stays marked, and one that crosses 4 GiB through
        // the shift moves to it.
        item.SetLocalHeaderOffset(item.LocalHeaderOffset() + FStubSize,
                                  item.Header.LocalHeaderOffset == kMarked32);
    }
}

}  // namespace zipengine
