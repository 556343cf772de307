// Opening, updating and closing an archive.
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/util/errors.h"
#include "zipengine/util/path_helpers.h"

namespace zipengine {

namespace {

constexpr uint16_t kOpenExistingForWriting = platform::fmOpenReadWrite | platform::fmShareDenyWrite;
constexpr uint16_t kOpenExistingReadOnly = platform::fmOpenRead | platform::fmShareDenyNone;

// True when the file can be opened for writing while others are kept from writing it.
bool CanOpenForWriting(const std::string& fileName) {
    try {
        platform::OpenFileStream(fileName, kOpenExistingForWriting);
        return true;
    } catch (const platform::Exception&) {
        return false;
    }
}

}  // namespace

void TZFBaseArchiver::OpenArchive() {
    FUpdateCommitted = false;
    if (!InMemory() && platform::ExtractFileName(FileName()).empty()) {
        throw EZFException(neBlankFileNameAutoOpen, this);
    }
    uint16_t mode = platform::fmCreate;
    if (!InMemory() && platform::FileExists(FileName())) {
        mode = CanOpenForWriting(FileName()) ? kOpenExistingForWriting : kOpenExistingReadOnly;
    }
    OpenArchive(mode);
}

void TZFBaseArchiver::OpenArchive(uint16_t mode) {
    if (!InMemory() && platform::ExtractFileName(FileName()).empty())
        throw EZFException(neBlankFileNameOpen, this);
    bool reachable = mode == platform::fmCreate || platform::FileExists(FileName()) ||
                     SpanningMode() == smSpanning || IsRemovablePath(FileName());
    if (!reachable) throw EZFException::CreateFmt(neArchiveFileNotFound, this, {FileName()});
    if (mode != platform::fmCreate && InMemory()) throw EZFException(neInMemoryCreateOnly, this);
    // Volumes of a memory stream have no names: the last one would be "renamed" from the empty
    // name, which stands for the current folder.
    if (InMemory() && SpanningMode() != smNone) throw EZFException(neMultiVolumeInMemory, this);

    CloseArchive();
    // What a killed run left beside the archive goes; a run still at work keeps its files.
    if (!InMemory()) ClearStagedLeftovers(mode == platform::fmCreate);
    FExternalStream = false;
    FAbandonNew = false;
    FOpenMode = mode;
    if (mode == platform::fmCreate || InMemory()) {
        CreateFirstVolume();
    } else {
        OpenExistingArchive();
    }
    FIsOpen = true;
    DoAfterOpen();
}

void TZFBaseArchiver::OpenExistingArchive() {
    SetSpanningMode(smNone);
    CurrentVolume().Reset();
    if (HasSFXExtension(FileName())) {
        OpenSFXVolumes();
    } else {
        OpenVolumes();
    }
    if (!FDirManager->HasEndRecord()) {
        FreeArchiveStream();
        throw EZFException(neNoEndRecord, this);
    }
    FDirManager->ReadDirectory();
}

void TZFBaseArchiver::CloseArchive() {
    if (!FIsOpen) {
        DiscardStagedFiles();
        FreeArchiveStream();
        FDirManager.reset();
        return;
    }
    try {
        ProcessUpdate();
        // A new archive whose transaction failed or was cancelled is not made at all.
        if (FAbandonNew) DiscardStagedFiles();
        if (LacksDirectory()) FDirManager->WriteDirectory();
    } catch (const std::exception&) {
        // Closing never fails; a host that needs the commit's errors calls EndUpdate first.
    }
    // What no commit completed never takes the archive's name.
    DiscardStagedFiles();
    FIsOpen = false;
    FUpdateCount = 0;
    FreeArchiveStream();
    FDirManager.reset();
}

bool TZFBaseArchiver::LacksDirectory() const {
    // A new archive holds nothing but its stub until a directory is written.
    return ArchiveStream() != nullptr && ArchiveStream()->Size() <= FDirManager->StubSize();
}

bool TZFBaseArchiver::DirectoryRecovered() const {
    return FDirManager != nullptr && FDirManager->Recovered();
}

void TZFBaseArchiver::SetActive(bool value) {
    if (value == FIsOpen) return;
    if (value) {
        OpenArchive();
    } else {
        CloseArchive();
    }
}

void TZFBaseArchiver::CheckOpen() const {
    if (!FIsOpen) throw EZFException(neArchiveNotOpen, this);
}

void TZFBaseArchiver::BeginUpdate() {
    if (SpanningMode() != smNone && FUpdateCommitted)
        throw EZFException(neMultipleTransactions, nullptr);
    if (FUpdateCount == 0) {
        SetActive(true);
        // Writing new entries into the volumes of an existing multi-volume archive would
        // corrupt them.
        if (SpanningMode() != smNone && FOpenMode != platform::fmCreate) {
            throw EZFException(neMultiVolumeModification, this);
        }
        if ((FOpenMode & 0x3) == platform::fmOpenRead && !FExternalStream)
            throw EZFException(neReadOnlyArchive, this);
        TZFDirArray& working = FDirManager->Directory();
        for (int i = 0; i < working.Count(); ++i) working.ItemRef(i).Pending = 0;
        FDirManager->BackupDirectory().Assign(working);
    }
    ++FUpdateCount;
}

void TZFBaseArchiver::EndUpdate() {
    if (FUpdateCount <= 0) return;
    if (FUpdateCount > 1) {
        --FUpdateCount;
        return;
    }
    FUpdateCommitted = true;
    ProcessUpdate();
    if (SpanningMode() != smNone && FOpenMode == platform::fmCreate)
        FOpenMode = kOpenExistingForWriting;
}

void TZFBaseArchiver::CancelUpdate() {
    if (FUpdateCount <= 0) return;
    FUpdateCount = 0;
    AbandonUncommitted();
    // Items the transaction added are half made (no data, offset 0): a later commit or the
    // close must not write them.
    if (FDirManager != nullptr) FDirManager->Directory().Assign(FDirManager->BackupDirectory());
}

void TZFBaseArchiver::AddFiles() {
    CheckOpen();
    if (FUpdateCount == 0 && FDirManager->Directory().Count() > 0 && SpanningMode() != smNone) {
        throw EZFException(neMultiVolumeModification, this);
    }
    BeginUpdate();
    platform::TStringList exclusions;
    exclusions.Assign(ExclusionMasks());
    exclusions.Add(ResolvePath("", FileName(), ""));
    // Nor the files it is written into under temporary names beside it.
    exclusions.Add(ResolvePath("", StagedFilesMask(), ""));
    try {
        CollectFiles(FileMasks(), Options().SearchAttr(), Options().Recurse(), false, exclusions);
        EndUpdate();
    } catch (...) {
        CancelUpdate();
        throw;
    }
}

void TZFBaseArchiver::SaveToFileName() {
    // Written under a temporary name and renamed: an archive of that name stays whole.
    std::unique_ptr<platform::TStream> memory = TakeArchiveStream();
    try {
        const std::string target = ArchiveTarget();
        OpenStagedFile(target);
        memory->SetPosition(0);
        ArchiveStream()->CopyFrom(*memory, memory->Size());
        CommitStagedFiles(target, kOpenExistingForWriting);
    } catch (...) {
        DiscardStagedFiles();
        SetArchiveStream(std::move(memory));
        throw;
    }
}

void TZFBaseArchiver::SetInMemory(bool value) {
    if (value == FInMemory) return;
    if (!FIsOpen) {
        FInMemory = value;
        return;
    }
    if (FInMemory) {
        if (FileName().empty()) throw EZFException(neBlankFileNameSave, this);
        // Commit first, as closing would, so that the file gets a complete archive.
        ProcessUpdate();
        if (LacksDirectory()) FDirManager->WriteDirectory();
        SaveToFileName();
        CloseArchive();
        FInMemory = false;
    } else {
        if (SpanningMode() != smNone) throw EZFException(neMultiVolumeInMemory, this);
        CloseArchive();
        FInMemory = true;
    }
    OpenArchive();
}

}  // namespace zipengine
