// Writing the central directory and the end records (the manager's writing side).
#include <algorithm>
#include <vector>

#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/format/extra_fields.h"
#include "zipengine/format/stored_names.h"
#include "zipengine/format/zip64.h"
#include "zipengine/util/errors.h"

namespace zipengine {

namespace {

// The directory of a single-file archive is written in pieces of this size.
constexpr int64_t kSingleFileChunk = 1 << 20;

// The extra field area of an item as it is written: the Zip64 field rebuilt from the item's
// values first, then every kept field but a kept 0x0001 one, unchanged.
std::vector<uint8_t> ExtraArea(const TDirItem& item) {
    TZip64Fields values{static_cast<uint64_t>(item.Zip64UncompressedSize),
                        static_cast<uint64_t>(item.Zip64CompressedSize),
                        static_cast<uint64_t>(item.Zip64LocalHeaderOffset),
                        item.Zip64DiskNumberStart};
    std::vector<uint8_t> area = EncodeCentralZip64Field(item.Header, values);
    for (const TExtraBlock& block : item.ExtraFields) {
        if (block.HeaderId != kZip64ExtraId) AppendExtraBlock(area, block);
    }
    return area;
}

}  // namespace

void TZFDirManager::CopyStub() {
    auto stub = platform::OpenFileStream(FArchiver.SFXStub(),
                                         platform::fmOpenRead | platform::fmShareDenyNone);
    int64_t stubSize = stub->Size();
    if (FArchiver.SpanningMode() != smNone) {
        TZFVolumeNumberInfo first;
        first.SetFirst();
        int64_t limit = FArchiver.SpanningOptions().GetVolumeSize(first);
        if (limit != -1 && limit < stubSize) throw EZFException(neStubExceedsVolume, &FArchiver);
    }
    platform::TStream& archive = *FArchiver.ArchiveStream();
    archive.SetSize(0);
    archive.SetPosition(0);
    archive.CopyFrom(*stub, stubSize);
    FStubSize = stubSize;
}

void TZFDirManager::WriteDirectory() {
    const bool oemNames = FArchiver.Options().OEMFileNames();
    TZFVolumeNumberInfo& volume = FArchiver.CurrentVolume();
    platform::TMemoryStream volumeBuffer;
    // Where the next byte lands in the current volume: its file, then what the buffer holds.
    auto volumePosition = [&] {
        return FArchiver.ArchiveStream()->Position() + volumeBuffer.Size();
    };
    const bool singleFile = FArchiver.SpanningMode() == smNone;
    auto write = [&](const void* bytes, int64_t count, int64_t minContiguous) {
        if (!singleFile) {
            FArchiver.WriteToVolumes(bytes, count, volume, minContiguous, &volumeBuffer);
            return;
        }
        // One file takes the records in large pieces rather than a few bytes at a time.
        volumeBuffer.WriteBuffer(bytes, count);
        if (volumeBuffer.Size() >= kSingleFileChunk) {
            FArchiver.WriteToVolumes(volumeBuffer.Memory(), volumeBuffer.Size(), volume, -1,
                                     nullptr);
            volumeBuffer.SetSize(0);
        }
    };

    platform::TStream* stream = FArchiver.ArchiveStream();
    int64_t end = stream->Size();
    stream->SetPosition(end);
    FDirectoryStart = end;
    int32_t directoryDisk = volume.Number;
    int64_t directorySize = 0;

    try {
        for (int i = 0; i < FDirectory.Count(); ++i) {
            TDirItem& item = FDirectory.ItemRef(i);
            const TStoredNameBytes stored =
                StoredNameBytes(item.StoredName, oemNames, (item.Header.Flags & kFlagUtf8) != 0);
            const std::string& name = stored.Bytes;
            if (name.size() > kMarked16)
                throw EZFException::CreateFmt(neFileNameTooLong, &FArchiver, {item.StoredName});
            std::vector<uint8_t> extra = ExtraArea(item);
            std::string comment = item.Comment.substr(0, kMarked16);
            item.Header.Flags =
                stored.Utf8 ? item.Header.Flags | kFlagUtf8 : item.Header.Flags & ~kFlagUtf8;
            item.Header.NameLength = static_cast<uint16_t>(name.size());
            item.Header.ExtraLength = static_cast<uint16_t>(extra.size());
            item.Header.CommentLength = static_cast<uint16_t>(comment.size());

            auto header = EncodeCentralHeader(item.Header);
            write(header.data(), kCentralHeaderSize,
                  static_cast<int64_t>(extra.size() + name.size()));
            if (i == 0) {
                // The first header may have moved on to a new volume: the directory starts there.
                directoryDisk = volume.Number;
                FDirectoryStart = volumePosition() - static_cast<int64_t>(kCentralHeaderSize);
            }
            write(name.data(), static_cast<int64_t>(name.size()), -1);
            write(extra.data(), static_cast<int64_t>(extra.size()), -1);
            write(comment.data(), static_cast<int64_t>(comment.size()), -1);
            directorySize += static_cast<int64_t>(kCentralHeaderSize + name.size() + extra.size() +
                                                  comment.size());
        }
    } catch (...) {
        // What the buffer holds reaches the volume before the error travels on.
        FArchiver.WriteToVolumes(volumeBuffer.Memory(), volumeBuffer.Size(), volume, -1, nullptr);
        throw;
    }
    FArchiver.WriteToVolumes(volumeBuffer.Memory(), volumeBuffer.Size(), volume, -1, nullptr);

    const int64_t count = FDirectory.Count();
    FEndRecord = TEndOfCentralDir{};
    FEndRecord.ThisDisk = Field16(volume.Number);
    FEndRecord.DirectoryDisk = Field16(directoryDisk);
    FEndRecord.EntriesThisDisk = FEndRecord.EntriesTotal = Field16(count);
    FEndRecord.DirectorySize = Field32(directorySize);
    FEndRecord.DirectoryOffset = Field32(FDirectoryStart);
    FEndRecord.CommentLength =
        static_cast<uint16_t>(std::min<size_t>(FArchiveComment.size(), kMarked16));

    // The end records go straight to the volume now open, whatever its limit.
    stream = FArchiver.ArchiveStream();
    int64_t position = stream->Position();
    FZip64 = NeedsZip64EndRecords(FEndRecord, position, count);
    if (FZip64) {
        FZip64EndRecord = TZip64EndOfCentralDir{};
        FZip64EndRecord.ThisDisk = static_cast<uint32_t>(std::max(volume.Number, 0));
        FZip64EndRecord.DirectoryDisk = static_cast<uint32_t>(std::max(directoryDisk, 0));
        FZip64EndRecord.EntriesThisDisk = FZip64EndRecord.EntriesTotal =
            static_cast<uint64_t>(count);
        FZip64EndRecord.DirectorySize = static_cast<uint64_t>(directorySize);
        FZip64EndRecord.DirectoryOffset = static_cast<uint64_t>(FDirectoryStart);
        auto record = EncodeZip64EndOfCentralDir(FZip64EndRecord);
        stream->WriteBuffer(record.data(), record.size());

        FZip64Locator = TZip64Locator{};
        FZip64Locator.Zip64Disk = FZip64EndRecord.ThisDisk;
        FZip64Locator.Zip64Offset = static_cast<uint64_t>(position);
        FZip64Locator.TotalDisks = FZip64EndRecord.ThisDisk + 1;
        auto locator = EncodeZip64Locator(FZip64Locator);
        stream->WriteBuffer(locator.data(), locator.size());
    }
    auto record = EncodeEndOfCentralDir(FEndRecord);
    stream->WriteBuffer(record.data(), record.size());
    stream->WriteBuffer(FArchiveComment.data(), FEndRecord.CommentLength);

    if (!CustomStream()) GiveArchiveItsNames();
}

void TZFDirManager::GiveArchiveItsNames() {
    if (!FArchiver.HasStagedFiles()) return;
    if (FArchiver.SpanningMode() == smNone) {
        // The name it was staged for: FileName, or the file a link of that name points at.
        FArchiver.CommitStagedFiles(FArchiver.FStaged.back().FinalName,
                                    platform::fmOpenReadWrite | platform::fmShareDenyWrite);
        return;
    }
    std::string finalName = FArchiver.FileName();
    FArchiver.MakeVolumeFileName(finalName, -1, false);
    const std::string current = FArchiver.CurrentVolumeName();
    // A last volume that already carries FileName (the first volume of a self-extracting split
    // archive, Setup.exe, when everything fitted into it) keeps it.
    auto isCurrent = [&](const std::string& name) {
        return platform::SameText(platform::ExpandFileName(current),
                                  platform::ExpandFileName(name));
    };
    const std::string lastName = isCurrent(FArchiver.FileName()) ? current : finalName;
    FArchiver.CommitStagedFiles(lastName, platform::fmOpenReadWrite | platform::fmShareDenyNone);
}

}  // namespace zipengine
