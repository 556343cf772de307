// Storing one pending item: the source is opened, the local header and name are written, the
// data is compressed behind them and the header is rewritten with the final values. With a
// spanning mode the entry is made apart (in memory, or in a temporary file when it is large)
// and then handed to the volume writer; a small entry of a single-file archive is made in
// memory too and written with one call.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/archiver/deflate_block.h"
#include "zipengine/archiver/temp_file.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/format/extra_fields.h"
#include "zipengine/format/records.h"
#include "zipengine/format/stored_names.h"
#include "zipengine/format/zip64.h"
#include "zipengine/util/errors.h"

namespace zipengine {

namespace {

constexpr size_t kMaxNameBytes = 0xFFFF;
constexpr int64_t kEncryptionHeaderSize = 12;
// What one block of deflate can add to the data beyond zlib's bound for the whole: its own end
// of stream or sync flush (an empty stored block and the end of the block it closes), with room
// to spare.
constexpr int64_t kBlockOverhead = 13 + 16;
// An entry on its way into the volumes is held in memory up to this size, beyond it in a
// temporary file.
constexpr int64_t kEntryMemoryLimit = 8 << 20;

// The most that deflate in blocks of kDeflateBlockSize and the encryption header can add to
// `size` bytes of source (zlib's deflateBound for these parameters, plus each block's end).
int64_t WorstCaseGrowth(int64_t size) {
    const int64_t blocks = size / static_cast<int64_t>(kDeflateBlockSize) + 1;
    return (size >> 12) + (size >> 14) + (size >> 25) + blocks * kBlockOverhead +
           kEncryptionHeaderSize;
}

// The data of the item being stored: the item's own stream, moved to the entry's start and put
// back where it was afterwards, or a file opened for reading. Released on every way out.
class TItemSource {
public:
    TItemSource() = default;
    ~TItemSource() { Release(); }
    TItemSource(const TItemSource&) = delete;
    TItemSource& operator=(const TItemSource&) = delete;

    void Borrow(platform::TStream& stream, int64_t start) {
        FSavedPosition = stream.Position();
        FBorrowed = &stream;
        stream.SetPosition(start);
        FStart = start;
    }
    void Open(const std::string& fileName, uint16_t mode) {
        FFile = platform::OpenFileStream(fileName, mode);
        FStart = 0;
    }

    // The stream to read; null for a folder.
    platform::TStream* Stream() const { return FFile ? FFile.get() : FBorrowed; }
    // The bytes the entry takes from the stream.
    int64_t Size() const {
        platform::TStream* stream = Stream();
        return stream != nullptr ? std::max<int64_t>(stream->Size() - FStart, 0) : 0;
    }

    void Release() noexcept {
        FFile.reset();
        if (FBorrowed != nullptr) {
            try {
                FBorrowed->SetPosition(FSavedPosition);
            } catch (const platform::Exception&) {
                // The stream is the caller's; a failed seek there changes nothing in the archive.
            }
            FBorrowed = nullptr;
        }
    }

private:
    std::unique_ptr<platform::TFileStream> FFile;
    platform::TStream* FBorrowed = nullptr;
    int64_t FSavedPosition = 0;
    int64_t FStart = 0;
};

// The local header, name and (when due) the local Zip64 field, as one block.
std::vector<uint8_t> LocalHeaderBlock(const TLocalFileHeader& header, const std::string& name,
                                      bool zip64Field, uint64_t uncompressedSize,
                                      uint64_t compressedSize) {
    std::vector<uint8_t> block;
    block.reserve(kLocalFileHeaderSize + name.size() + kLocalZip64ExtraSize);
    const auto fixed = EncodeLocalFileHeader(header);
    block.insert(block.end(), fixed.begin(), fixed.end());
    block.insert(block.end(), name.begin(), name.end());
    if (zip64Field) {
        const auto extra = EncodeLocalZip64Field(uncompressedSize, compressedSize);
        block.insert(block.end(), extra.begin(), extra.end());
    }
    return block;
}

}  // namespace

int32_t TZFBaseArchiver::BlockBufferSize(uint8_t mode) {
    if (mode >= 1 && mode <= 3) return 0x80000;
    if (mode >= 7 && mode <= 9) return 0x180000;
    return 0x100000;
}

uint16_t TZFBaseArchiver::ShareModeFlags(TZFFileShareMode mode) {
    switch (mode) {
        case smShareExclusive:
            return platform::fmShareExclusive;
        case smShareDenyWrite:
            return platform::fmShareDenyWrite;
        case smShareDenyRead:
            return platform::fmShareDenyRead;
        case smShareDenyNone:
            return platform::fmShareDenyNone;
        case smShareCompat:
            break;
    }
    return platform::fmShareCompat;
}

bool TZFBaseArchiver::FileProgressCancelled(const std::string& fileName, double progress,
                                            TZFProcessOperation operation, TZFProgressPhase phase) {
    bool cancel = FPass.Cancel;
    DoFileProgress(fileName, progress, operation, phase, cancel);
    FPass.Cancel = FPass.Cancel || cancel;
    return FPass.Cancel;
}

bool TZFBaseArchiver::OverallProgressCancelled(double progress, TZFProcessOperation operation,
                                               TZFProgressPhase phase) {
    bool cancel = FPass.Cancel;
    DoOverallProgress(progress, operation, phase, cancel);
    FPass.Cancel = FPass.Cancel || cancel;
    return FPass.Cancel;
}

void TZFBaseArchiver::WriteWithCause(platform::TStream& out, const void* bytes, int64_t count) {
    try {
        if (out.Write(bytes, count) == count) return;
    } catch (const platform::EWriteError& e) {
        throw EZFException::CreateWithCause(neStreamWrite, this, CauseOf(e));
    }
    throw EZFException(neStreamWrite, this);
}

bool TZFBaseArchiver::CompressWithCause(platform::TStream& source, platform::TStream& dest,
                                        TDirItem& item, int64_t size) {
    try {
        return CompressItemData(source, dest, item, size);
    } catch (const platform::EReadError& e) {
        throw EZFException::CreateWithCause(neCannotReadSource, this, CauseOf(e),
                                            {item.SourceFileName});
    } catch (const platform::EWriteError& e) {
        throw EZFException::CreateWithCause(neStreamWrite, this, CauseOf(e));
    }
}

bool TZFBaseArchiver::StoreItem(int index) {
    UpdateCurrentMethod();
    TDirItem& item = FDirManager->Directory().ItemRef(index);
    const auto operation = static_cast<TZFProcessOperation>(item.EntryAction);
    const std::string shownName =
        operation == poAdd || operation == poMove ? item.SourceFileName : item.StoredName;
    if (FileProgressCancelled(shownName, 0, operation, ppStart)) return false;

    const bool spanned = SpanningMode() != smNone;
    // Single file: where the entry's bytes begin, once some have been written.
    int64_t entryStart = -1;
    // Multi-volume: where the volume writer stood before the entry reached it.
    bool handedToVolumes = false;
    int32_t volumeBefore = 0;
    int64_t volumeSizeBefore = 0;
    int64_t bufferSizeBefore = 0;

    try {
        TItemSource source;
        if (item.SourceStream != nullptr) {
            source.Borrow(*item.SourceStream, item.SourceStreamStart);
        } else if (!item.IsDirectory()) {
            try {
                source.Open(item.SourceFileName,
                            platform::fmOpenRead | ShareModeFlags(Options().ShareMode()));
            } catch (const platform::Exception& e) {
                throw EZFException::CreateWithCause(neCannotOpenSource, this, CauseOf(e),
                                                    {item.SourceFileName});
            }
        }
        platform::TStream* data = source.Stream();
        const int64_t sourceSize = source.Size();

        if (ArchiveStream() == nullptr) throw EZFException(neArchiveNotOpen, this);
        platform::TMemoryStream* volumeBuffer = FPass.VolumeBuffer.get();
        const int64_t offset =
            ArchiveStream()->Position() + (volumeBuffer != nullptr ? volumeBuffer->Size() : 0);

        // Every Zip64 value of the entry comes from this attempt.
        item.Zip64 = false;
        item.Zip64UncompressedSize = item.Zip64CompressedSize = item.Zip64LocalHeaderOffset = 0;
        item.Zip64DiskNumberStart = 0;
        item.SetLocalHeaderOffset(offset, Zip64Mode() == zmAlways);

        const TStoredNameBytes stored = StoredNameBytes(item.StoredName, Options().OEMFileNames(),
                                                        (item.Header.Flags & kFlagUtf8) != 0);
        const std::string& name = stored.Bytes;
        if (name.size() > kMaxNameBytes) {
            throw EZFException::CreateFmt(neFileNameTooLong, this, {item.StoredName});
        }
        item.Header.Flags =
            stored.Utf8 ? item.Header.Flags | kFlagUtf8 : item.Header.Flags & ~kFlagUtf8;
        // Under zmAuto a source that deflate could grow to 4 GiB gets its local Zip64 field
        // now: the header cannot grow once the data stands behind it.
        const bool nearLimit =
            Zip64Mode() == zmAuto && sourceSize + WorstCaseGrowth(sourceSize) >= int64_t{kMarked32};
        const bool zip64Field = data != nullptr && (sourceSize >= int64_t{kMarked32} ||
                                                    Zip64Mode() == zmAlways || nearLimit);
        if (zip64Field) item.Zip64 = true;

        const uint16_t version = item.Zip64                 ? kVersionZip64
                                 : Options().OEMFileNames() ? kVersionDefault
                                                            : kVersionAnsiNames;
        item.Header.VersionMadeBy = item.Header.VersionNeeded = version;
        // Info-ZIP's unzip reads every name made on MS-DOS as OEM text, UTF-8 mark or not; a
        // UTF-8 name is marked as made on NTFS, whose names it takes as they are.
        if (stored.Utf8) item.Header.VersionMadeBy = kHostNtfs | (version & 0xFF);
        if (data == nullptr) item.Header.CompressedSize = item.Header.UncompressedSize = 0;

        TLocalFileHeader local;
        local.VersionNeeded = version;
        local.Flags = item.Header.Flags;
        local.Method = item.Header.Method;
        local.Time = item.Header.Time;
        local.Date = item.Header.Date;
        local.Crc32 = data != nullptr ? 0xFFFFFFFF : item.Header.Crc32;
        local.CompressedSize = 0;
        local.UncompressedSize = zip64Field ? kMarked32 : static_cast<uint32_t>(sourceSize);
        local.NameLength = static_cast<uint16_t>(name.size());
        local.ExtraLength = zip64Field ? static_cast<uint16_t>(kLocalZip64ExtraSize) : 0;

        if (item.Zip64 && Zip64Mode() == zmDisabled) {
            throw EZFException::CreateFmt(neZip64NeededBeforeStore, this, {item.SourceFileName});
        }

        // An entry of a single block goes into a single file with one write, not four.
        std::unique_ptr<TZFSpillStream> entry;
        platform::TStream* out = nullptr;
        if (spanned || sourceSize <= static_cast<int64_t>(kDeflateBlockSize)) {
            entry = std::make_unique<TZFSpillStream>(TempDir(), kEntryMemoryLimit);
            out = entry.get();
        } else {
            out = ArchiveStream();
            entryStart = out->Position();
        }
        const int64_t headerAt = out->Position();
        std::vector<uint8_t> head =
            LocalHeaderBlock(local, name, zip64Field, static_cast<uint64_t>(sourceSize), 0);
        const auto headerLength = static_cast<int64_t>(head.size());
        WriteWithCause(*out, head.data(), headerLength);

        if (data != nullptr && CompressWithCause(*data, *out, item, sourceSize)) {
            if (nearLimit) {
                // The reserved field carries both sizes, so both header fields point at it.
                if (item.Header.UncompressedSize != kMarked32) {
                    item.Zip64UncompressedSize = item.Header.UncompressedSize;
                    item.Header.UncompressedSize = kMarked32;
                }
                if (item.Header.CompressedSize != kMarked32) {
                    item.Zip64CompressedSize = item.Header.CompressedSize;
                    item.Header.CompressedSize = kMarked32;
                }
            }
            local.Crc32 = item.Header.Crc32;
            local.CompressedSize =
                item.Header.CompressedSize == kMarked32 || Zip64Mode() == zmAlways
                    ? kMarked32
                    : item.Header.CompressedSize;
            if (sourceSize == 0) local.Method = kMethodStored;
            head = LocalHeaderBlock(local, name, zip64Field, static_cast<uint64_t>(sourceSize),
                                    static_cast<uint64_t>(item.CompressedSize()));
            out->SetPosition(headerAt);
            WriteWithCause(*out, head.data(), headerLength);
        }
        if (FPass.Cancel) return false;
        out->Seek(0, platform::TSeekOrigin::soEnd);

        if (spanned) {
            entry->SetPosition(0);
            volumeBefore = CurrentVolume().Number;
            volumeSizeBefore = ArchiveStream()->Size();
            bufferSizeBefore = volumeBuffer != nullptr ? volumeBuffer->Size() : 0;
            handedToVolumes = true;
            // The header block goes whole into one volume; the data may run across volumes.
            CopyToVolumes(*entry, false, volumeBuffer, 0, headerLength, FPass.Abort,
                          CurrentVolume());
            const int64_t headerEnd = volumeBuffer != nullptr
                                          ? ArchiveStream()->Size() + volumeBuffer->Size()
                                          : ArchiveStream()->Position();
            const int64_t at = headerEnd - headerLength;
            const int32_t disk = std::max(CurrentVolume().Number, 0);
            item.Header.DiskNumberStart = Field16(disk);
            if (item.Header.DiskNumberStart == kMarked16) {
                item.Zip64 = true;
                item.Zip64DiskNumberStart = static_cast<uint32_t>(disk);
            }
            item.SetLocalHeaderOffset(at, Zip64Mode() == zmAlways);
            CopyToVolumes(*entry, true, volumeBuffer, -1, -1, FPass.Abort, CurrentVolume());
            entry.reset();
        } else {
            item.Header.DiskNumberStart = 0;
            if (entry != nullptr) {
                entryStart = offset;
                WriteWithCause(*ArchiveStream(), entry->Memory(), entry->Size());
            }
        }

        source.Release();
        if (item.OwnsSourceStream) {
            // The entry is written; the stream it came from is not needed again.
            item.SourceStream.reset();
            item.OwnsSourceStream = false;
        }
    } catch (const EZFException& failure) {
        // The source and a temporary file are released by now. What the entry left in the
        // archive goes, so that a retry or the next entry starts where this one did.
        bool intact = ArchiveStream() != nullptr;
        try {
            if (intact && entryStart >= 0) {
                ArchiveStream()->SetSize(entryStart);
                ArchiveStream()->SetPosition(entryStart);
            } else if (intact && handedToVolumes) {
                // Only bytes on the volume still open can be taken back.
                intact = CurrentVolume().Number == volumeBefore;
                if (intact && FPass.VolumeBuffer != nullptr) {
                    FPass.VolumeBuffer->SetSize(bufferSizeBefore);
                    FPass.VolumeBuffer->SetPosition(bufferSizeBefore);
                } else if (intact) {
                    ArchiveStream()->SetSize(volumeSizeBefore);
                    ArchiveStream()->SetPosition(volumeSizeBefore);
                }
            }
        } catch (const platform::Exception&) {
            intact = false;
        }
        if (!intact) {
            // Going on would build on a broken archive: the pass ends and reports the failure.
            FPass.PassState = fxaAbort;
            FPass.AbortError = std::current_exception();
            return false;
        }
        auto action = static_cast<TZFAction>(FPass.PassState);
        DoProcessFileFailure(operation == poUpdate ? item.StoredName : item.SourceFileName,
                             operation, failure.NativeError(), failure.ErrorCode(),
                             failure.Message(), action);
        FPass.PassState = action;
        if (action == fxaAbort) FPass.AbortError = std::current_exception();
        return false;
    }

    FileProgressCancelled(shownName, 100, operation, ppEnd);
    if (FPass.Abort) {
        FPass.PassState = fxaAbort;
        return false;
    }
    return true;
}

}  // namespace zipengine
