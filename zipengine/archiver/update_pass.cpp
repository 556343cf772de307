// The update pass: every entry from the first that changes on is stored anew or copied, and the
// directory follows. A committed archive is never changed in place: the pass writes a new one
// beside it (copying what stays) and the new one takes the archive's name only when it is
// complete, so that the name holds a whole archive at every moment. On failure or cancel the new
// one is dropped and the archive is as it was.
#include <algorithm>

#include "platform/file_system.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/format/byte_order.h"
#include "zipengine/format/records.h"
#include "zipengine/format/stored_names.h"
#include "zipengine/format/zip64.h"
#include "zipengine/util/errors.h"
#include "zipengine/util/path_helpers.h"

namespace zipengine {

namespace {

constexpr int neCannotDeleteFile = 27;
constexpr int neCannotDeleteFolder = 60;

bool StoresAnew(const TDirItem& item) {
    return item.Pending != 0 && item.EntryAction != poRename && item.EntryAction != poChangeAttr &&
           item.EntryAction != poChangeComment;
}

// The bytes of an entry's data descriptor behind its data: 12 or 20 (Zip64 sizes), plus 4 when
// it carries its signature.
int64_t DataDescriptorLength(platform::TStream& tail, int64_t at, bool zip64) {
    uint8_t signature[4];
    tail.SetPosition(at);
    bool signed_ = tail.Read(signature, 4) == 4 && GetU32(signature) == kDataDescriptorSignature;
    return (zip64 ? 20 : 12) + (signed_ ? 4 : 0);
}

}  // namespace

int TZFBaseArchiver::FirstChangedIndex() {
    TZFDirArray& working = FDirManager->Directory();
    TZFDirArray& backup = FDirManager->BackupDirectory();
    int common = std::min(working.Count(), backup.Count());
    for (int i = 0; i < common; ++i) {
        const TDirItem& item = working.ItemRef(i);
        if (item.Pending != 0 || item.StoredName != backup.ItemRef(i).StoredName) return i;
    }
    return common;
}

void TZFBaseArchiver::ProcessUpdate() {
    if (FUpdateCount <= 0) return;
    // Every folder is read once for the whole pass, not once per entry.
    platform::TFileSystemOperation fileSystemOperation;
    FUpdateCount = 0;
    FPass = TZFPassState{};
    TZFDirArray& working = FDirManager->Directory();
    TZFDirArray& backup = FDirManager->BackupDirectory();

    int firstPending = -1;
    for (int i = 0; i < working.Count(); ++i) {
        if (working.ItemRef(i).Pending == 0) continue;
        ++FPass.FilesTotal;
        if (firstPending < 0) firstPending = i;
    }
    int firstChanged = FirstChangedIndex();
    auto operation =
        firstPending >= 0
            ? static_cast<TZFProcessOperation>(working.ItemRef(firstPending).EntryAction)
            : poDelete;
    // Until the output is prepared nothing has been written: a cancel or a failure up to there
    // leaves the archive as it is and drops the items of the pass, which are half made.
    try {
        DoOverallProgress(0, operation, ppStart, FPass.Cancel);
        if (FPass.Cancel) {
            working.Assign(backup);
            AbandonUncommitted();
            return;
        }
        // Where the entries written anew begin: the first changed entry; or, when only entries
        // are appended, the start of the old directory (the stub's end for an empty archive).
        int64_t cut;
        if (firstChanged < backup.Count()) {
            cut = backup.ItemRef(firstChanged).LocalHeaderOffset();
            // Entries kept before the cut whose data lies behind it (a directory in another
            // order than the data) would be cut off: then everything is written again.
            for (int i = 0; i < firstChanged; ++i) {
                if (backup.ItemRef(i).LocalHeaderOffset() >= cut) {
                    firstChanged = 0;
                    break;
                }
            }
            if (firstChanged == 0) {
                for (int i = 0; i < backup.Count(); ++i) {
                    cut = std::min(cut, backup.ItemRef(i).LocalHeaderOffset());
                }
            }
        } else if (backup.Count() == 0) {
            cut = FDirManager->StubSize();
        } else {
            cut = FDirManager->DirectoryStart();
        }
        if (cut < 0 || cut > ArchiveStream()->Size()) {
            throw EZFException(neDirectoryExceedsArchive, this);
        }
        FPass.TruncationPoint = cut;
        PrepareOutput(cut);
    } catch (const platform::EWriteError& e) {
        working.Assign(backup);
        AbandonUncommitted();
        throw EZFException::CreateWithCause(neStreamWrite, this, CauseOf(e));
    } catch (...) {
        working.Assign(backup);
        AbandonUncommitted();
        throw;
    }
    CurrentVolume().SetFirst();
    if (SpanningMode() == smSpanning && IsFloppyPath(FileName())) {
        FPass.VolumeBuffer = std::make_unique<platform::TMemoryStream>();
    }

    auto stopped = [&] { return FPass.Cancel || FPass.PassState == 2; };
    try {
        WriteEntries(firstChanged);
        if (FPass.VolumeBuffer != nullptr && !stopped()) {
            WriteToVolumes(FPass.VolumeBuffer->Memory(), FPass.VolumeBuffer->Size(),
                           CurrentVolume(), -1, nullptr);
        }
        FPass.VolumeBuffer.reset();
        // Writing the directory completes the archive, which then takes its name.
        if (!stopped()) FDirManager->WriteDirectory();
    } catch (const platform::EWriteError& e) {
        FPass.VolumeBuffer.reset();
        RollbackUpdate();
        throw EZFException::CreateWithCause(neStreamWrite, this, CauseOf(e));
    } catch (...) {
        FPass.VolumeBuffer.reset();
        RollbackUpdate();
        throw;
    }

    if (stopped()) {
        RollbackUpdate();
        // An abort answered to a failure is a failure of the pass: the caller must hear of it.
        if (FPass.AbortError) std::rethrow_exception(FPass.AbortError);
        return;
    }

    // The archive is complete from here on: nothing below undoes it.
    FPass.OldArchive.reset();
    DeleteMovedSources();
    DoOverallProgress(100, operation, ppEnd, FPass.Cancel);
    if (Options().FlushBuffers()) {
        if (auto* file = dynamic_cast<platform::TFileStream*>(ArchiveStream())) file->Flush();
    }
}

void TZFBaseArchiver::WriteEntries(int firstChanged) {
    TZFDirArray& working = FDirManager->Directory();
    for (int i = firstChanged; i < working.Count() && !FPass.Cancel;) {
        bool stored = true;
        do {
            FPass.PassState = 1;
            if (StoresAnew(working.ItemRef(i))) {
                stored = StoreItem(i);
            } else {
                CopyItemData(i);
                stored = true;
            }
        } while (FPass.PassState == 0);
        if (FPass.Cancel || FPass.PassState == 2) return;
        if (stored) {
            // Only what FilesTotal counted: copies of unchanged entries would take the overall
            // progress beyond 100.
            if (working.ItemRef(i).Pending != 0) ++FPass.FilesDone;
            ++i;
        } else if (working.ItemRef(i).EntryAction == poAdd) {
            working.Delete(i);
        } else {
            CopyItemData(i);  // the entry keeps its old data
            ++i;
        }
    }
}

void TZFBaseArchiver::PrepareOutput(int64_t cut) {
    platform::TStream* archive = ArchiveStream();
    // What no commit has made an archive yet (a new one, under temporary names) is written on
    // in place; it has nothing behind the cut that anyone could lose.
    const bool committed = InMemory() ? cut < archive->Size() : !HasStagedFiles();
    if (!committed) {
        archive->SetPosition(cut);
        archive->SetSize(cut);
        return;
    }
    std::unique_ptr<platform::TStream> old = TakeArchiveStream();
    try {
        if (InMemory()) {
            SetArchiveStream(std::make_unique<platform::TMemoryStream>());
        } else {
            OpenStagedFile(ArchiveTarget());
        }
        old->SetPosition(0);
        ArchiveStream()->CopyFrom(*old, cut);
    } catch (...) {
        DiscardStagedFiles();
        SetArchiveStream(std::move(old));
        throw;
    }
    FPass.OldArchive = std::move(old);
}

void TZFBaseArchiver::AbandonUncommitted() {
    if (HasStagedFiles()) FAbandonNew = true;
}

void TZFBaseArchiver::DeleteMovedSources() {
    TZFDirArray& working = FDirManager->Directory();
    auto deleteWithRetry = [&](const TDirItem& item, auto remove, int nativeError) {
        while (!remove(item.SourceFileName)) {
            EZFException failure =
                EZFException::CreateFmt(nativeError, this, {item.SourceFileName});
            TZFAction action = fxaIgnore;
            DoProcessFileFailure(item.SourceFileName, poMove, failure.NativeError(),
                                 failure.ErrorCode(), failure.Message(), action);
            if (action == fxaAbort) return false;
            if (action != fxaRetry) break;
        }
        return true;
    };
    auto deleteFile = [](const std::string& name) {
        if (platform::DeleteFile(name)) return true;
        platform::FileSetAttr(name, 0);
        return platform::DeleteFile(name);
    };
    auto removeFolder = [](const std::string& name) {
        return RemoveFolderTree(IncludeSeparator(name));
    };
    for (bool folders : {false, true}) {
        for (int i = 0; i < working.Count(); ++i) {
            const TDirItem& item = working.ItemRef(i);
            if (item.Pending == 0 || item.EntryAction != poMove || item.IsDirectory() != folders)
                continue;
            bool goOn = folders ? deleteWithRetry(item, removeFolder, neCannotDeleteFolder)
                                : deleteWithRetry(item, deleteFile, neCannotDeleteFile);
            if (!goOn) return;
        }
    }
}

void TZFBaseArchiver::RollbackUpdate() {
    FDirManager->Directory().Assign(FDirManager->BackupDirectory());
    if (FPass.OldArchive != nullptr) {
        // The archive was never touched: the new copy goes and the archive is taken up again.
        DiscardStagedFiles();
        SetArchiveStream(std::move(FPass.OldArchive));
        return;
    }
    AbandonUncommitted();
    // Volumes already closed cannot be taken back: the whole uncommitted set goes.
    if (SpanningMode() != smNone) {
        DiscardStagedFiles();
        return;
    }
    platform::TStream* archive = ArchiveStream();
    if (archive == nullptr) return;
    try {
        archive->SetPosition(FPass.TruncationPoint);
        archive->SetSize(FPass.TruncationPoint);
    } catch (const std::exception&) {
        // The failure that caused the rollback is the one the caller must see; what is left
        // lies under a temporary name and is never taken for the archive.
    }
}

void TZFBaseArchiver::CopyItemData(int index) {
    TZFDirArray& working = FDirManager->Directory();
    TZFDirArray& backup = FDirManager->BackupDirectory();
    TDirItem& item = working.ItemRef(index);
    bool renamed = item.Pending != 0 && item.EntryAction == poRename;
    const std::string& oldName = renamed ? item.PreviousStoredName : item.StoredName;
    // Unchanged entries keep their positions: the backup item at the same index is the entry's
    // own, also among entries of the same name, which the name lookup cannot tell apart.
    int found = index;
    if (index >= backup.Count() || backup.ItemRef(index).StoredName != oldName) {
        if (!backup.FindName(oldName, found)) throw EZFException(neBackupItemNotFound, this);
    }
    const TDirItem& old = backup.ItemRef(found);
    if (item.EntryAction == poUpdate) item = old;
    if (FPass.OldArchive == nullptr) throw EZFException(neBackupItemNotFound, this);

    platform::TStream& tail = *FPass.OldArchive;
    // An entry copied anew lies behind the cut; one before it is in the copy already, and a
    // directory that says so points where it should not.
    int64_t start = old.LocalHeaderOffset();
    uint8_t headerBytes[kLocalFileHeaderSize];
    TLocalFileHeader local;
    if (start >= FPass.TruncationPoint) tail.SetPosition(start);
    if (start < FPass.TruncationPoint ||
        tail.Read(headerBytes, kLocalFileHeaderSize) != kLocalFileHeaderSize ||
        !DecodeLocalFileHeader(headerBytes, local) ||
        local.Signature != kLocalFileHeaderSignature) {
        throw EZFException(neDirectoryExceedsArchive, this);
    }
    int64_t dataStart =
        start + static_cast<int64_t>(kLocalFileHeaderSize) + local.NameLength + local.ExtraLength;
    int64_t dataEnd = dataStart + old.CompressedSize();
    if (old.Header.Flags & kFlagDataDescriptor) {
        dataEnd += DataDescriptorLength(
            tail, dataEnd,
            old.Header.CompressedSize == kMarked32 || old.Header.UncompressedSize == kMarked32);
    }
    if (dataEnd > tail.Size()) throw EZFException(neDirectoryExceedsArchive, this);

    int64_t offset = (FPass.VolumeBuffer != nullptr ? FPass.VolumeBuffer->Size() : 0) +
                     ArchiveStream()->Position();
    item.Header.DiskNumberStart = Field16(std::max(CurrentVolume().Number, 0));
    item.SetLocalHeaderOffset(offset, Zip64Mode() == zmAlways);

    bool abort = false;
    platform::TMemoryStream* buffer = FPass.VolumeBuffer.get();
    if (renamed) {
        int64_t extraStart = start + static_cast<int64_t>(kLocalFileHeaderSize) + local.NameLength;
        // The local header's name and its UTF-8 mark as the directory will write them.
        const TStoredNameBytes stored = StoredNameBytes(item.StoredName, Options().OEMFileNames(),
                                                        (item.Header.Flags & kFlagUtf8) != 0);
        const std::string& name = stored.Bytes;
        local.Flags = stored.Utf8 ? local.Flags | kFlagUtf8 : local.Flags & ~kFlagUtf8;
        local.NameLength = static_cast<uint16_t>(name.size());
        auto bytes = EncodeLocalFileHeader(local);
        WriteToVolumes(bytes.data(), kLocalFileHeaderSize, CurrentVolume(),
                       static_cast<int64_t>(name.size()) + local.ExtraLength, buffer);
        WriteToVolumes(name.data(), static_cast<int64_t>(name.size()), CurrentVolume(), -1, buffer);
        tail.SetPosition(extraStart);
        CopyToVolumes(tail, false, buffer, -1, local.ExtraLength, abort, CurrentVolume());
    } else if (SpanningMode() == smNone && buffer == nullptr) {
        // One file: the whole record in one copy, which the system makes without us.
        tail.SetPosition(start);
        ArchiveStream()->CopyFrom(tail, dataEnd - start);
        return;
    } else {
        // The local header, name and extra field go whole into one volume; the data runs on.
        tail.SetPosition(start);
        CopyToVolumes(tail, false, buffer, 0, dataStart - start, abort, CurrentVolume());
    }
    CopyToVolumes(tail, false, buffer, -1, dataEnd - dataStart, abort, CurrentVolume());
}

}  // namespace zipengine
