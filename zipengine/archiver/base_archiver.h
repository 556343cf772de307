// The archive component. A host places a DEduReded on a window (or makes one in code),
// configures it through its properties and listens to it through its OnXxx events:
//
//     platform::TComponent form(nullptr);
//     auto& zip = form.CreateOwned<DEduReded>();   // freed with the form
//     zip.SetName("VidAzove");
//     zip.SetCompressionLevel(clMax);              // CompressionMode 9, deflate
//     zip.SetSpanningMode(smSplitting);
//     zip.Options().SetStorePath(spNoPath);
//     zip.FileMasks().Add("*.dat");
//     zip.OnRequestBlankVolume = [&](platform::TComponent*, int32_t number, std::string&,
//                                    bool&) { volumes = number; };
//
// Every event is raised through a virtual trigger DoXxx, which the engine's own parts call; a
// trigger calls the host's handler when one is set and otherwise gives the default answer.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/stream.h"
#include "platform/string_list.h"
#include "zipengine/archiver/events.h"
#include "zipengine/archiver/options.h"
#include "zipengine/archiver/temp_file.h"
#include "zipengine/archiver/types.h"
#include "zipengine/volumes/spanning_options.h"
#include "zipengine/volumes/volume_info.h"

namespace zipengine {

class TZFDirManager;
class TZFDeflatePool;
struct TDirItem;

class TZFBaseArchiver : public platform::TComponent {
public:
    // Compression level clFastest (mode 1, deflate), no spanning, Zip64 automatic, default
    // options, empty mask lists, no archive open.
    explicit TZFBaseArchiver(platform::TComponent* owner);
    // Commits and closes an archive still open, as CloseArchive does.
    ~TZFBaseArchiver() override;

    std::string ClassName() const override { return "TZFBaseArchiver"; }

    // --- Properties, in the order a form description lists them. ---

    // Stored for hosts and form descriptions; nothing in the engine reads it.
    bool ExtractCorruptedFiles() const { return FExtractCorruptedFiles; }
    void SetExtractCorruptedFiles(bool value) { FExtractCorruptedFiles = value; }

    // Sets CompressionMode 0, 1, 6 or 9 for clNone, clFastest, clNormal, clMax.
    TZFCompressionLevel CompressionLevel() const { return FCompressionLevel; }
    void SetCompressionLevel(TZFCompressionLevel level);

    // The deflate level 0 (stored) to 9. Setting it picks the level that covers it (0 clNone,
    // 1-3 clFastest, 4-6 clNormal, 7-9 clMax); a mode outside 0..9 raises EZFException
    // (native error 5) and changes nothing.
    uint8_t CompressionMode() const { return FCompressionMode; }
    void SetCompressionMode(int mode);

    // "2.72 " whatever the user's decimal separator; setting it does nothing (form descriptions
    // carry the value).
    std::string CurrentVersion() const;
    void SetCurrentVersion(const std::string& value);

    // Encrypts new entries when not empty.
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& value) { FPassword = value; }

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& value) { FFileName = value; }

    // The folder that relative masks and stored relative paths start from.
    const std::string& BaseDir() const { return FBaseDir; }
    void SetBaseDir(const std::string& value) { FBaseDir = value; }

    // How many threads deflate an entry's data: 0 (the default) one per core this process may
    // run on, 1 the calling thread alone, N that many worker threads (at most 256). Large
    // entries are cut into blocks of 256 KiB that are compressed at once; the archive's bytes
    // are the same whatever the count. A count outside 0..256 raises platform::Exception and
    // changes nothing. The events still come from the thread that called the operation.
    int CompressionThreads() const;
    void SetCompressionThreads(int threads);

    // Folder of temporary files; empty for the system's.
    const std::string& TempDir() const { return FTempDir; }
    void SetTempDir(const std::string& value) { FTempDir = value; }

    // Raises platform::Exception "Cannot set spanning mode on open archive" while an archive is
    // open.
    TZFSpanningMode SpanningMode() const { return FSpanningMode; }
    void SetSpanningMode(TZFSpanningMode mode);

    TZFSpanningOptions& SpanningOptions() { return *FSpanningOptions; }
    const TZFSpanningOptions& SpanningOptions() const { return *FSpanningOptions; }

    // A self-extractor program placed in front of the archive when not empty.
    const std::string& SFXStub() const { return FSFXStub; }
    void SetSFXStub(const std::string& value) { FSFXStub = value; }

    TZFOptions& Options() { return *FOptions; }
    const TZFOptions& Options() const { return *FOptions; }

    // The owned mask lists; each setter copies the lines of the given list.
    platform::TStringList& FileMasks() { return *FFileMasks; }
    const platform::TStringList& FileMasks() const { return *FFileMasks; }
    void SetFileMasks(const platform::TStringList& masks) { FFileMasks->Assign(masks); }
    platform::TStringList& ExclusionMasks() { return *FExclusionMasks; }
    const platform::TStringList& ExclusionMasks() const { return *FExclusionMasks; }
    void SetExclusionMasks(const platform::TStringList& masks) { FExclusionMasks->Assign(masks); }
    platform::TStringList& NoCompressionMasks() { return *FNoCompressionMasks; }
    const platform::TStringList& NoCompressionMasks() const { return *FNoCompressionMasks; }
    void SetNoCompressionMasks(const platform::TStringList& masks) {
        FNoCompressionMasks->Assign(masks);
    }

    // Keep the archive in memory instead of in FileName. Switching an open archive to a file
    // saves it to FileName (native error 29 without one) and reopens it from there; switching
    // to memory closes it and opens a new empty archive in memory. An archive in memory has no
    // volumes: opening one with a SpanningMode other than smNone raises native error 51.
    bool InMemory() const { return FInMemory; }
    void SetInMemory(bool value);

    // --- Events: set a handler to hear of them or to answer them. ---

    TZFFileProgressEvent OnFileProgress;
    TZFProgressEvent OnOverallProgress;
    TZFCopyTempFileProgressEvent OnCopyTempFileProgress;
    TZFConfirmOverwriteEvent OnConfirmOverwrite;
    TZFConfirmProcessFileEvent OnConfirmProcessFile;
    TNotifyEvent AfterOpen;
    TZFOnPasswordEvent OnPassword;
    TZFProcessFileFailureEvent OnProcessFileFailure;
    TZFOnRequestBlankVolumeEvent OnRequestBlankVolume;
    TZFOnRequestFirstVolumeEvent OnRequestFirstVolume;
    TZFOnRequestLastVolumeEvent OnRequestLastVolume;
    TZFOnRequestMiddleVolumeEvent OnRequestMiddleVolume;
    TZFOnDiskFullEvent OnDiskFull;
    TZFOnStoreFileEvent OnStoreFile;
    TZFOnExtractFileEvent OnExtractFile;

    // --- State the engine's parts read. ---

    // The ZIP compression method of new entries: 0 (stored) for CompressionMode 0, else 8
    // (deflate).
    uint16_t CurrentMethod() const { return FCurrentMethod; }

    // When the Zip64 extensions are written; DEduReded lets hosts set it.
    TZip64Mode Zip64Mode() const { return FZip64Mode; }

    // The volume the archive stream is on.
    TZFVolumeNumberInfo& CurrentVolume() { return *FCurrentVolume; }
    const TZFVolumeNumberInfo& CurrentVolume() const { return *FCurrentVolume; }

    // --- Opening, updating and closing the archive. ---

    // Opens FileName (or a new archive in memory): an existing writable file for reading and
    // writing, an existing file that cannot be written read only, otherwise a new archive.
    void OpenArchive();
    // Opens with an explicit file mode; platform::fmCreate makes a new archive. An open archive
    // is committed and closed first.
    void OpenArchive(uint16_t mode);
    // Commits an update still open and closes the archive; errors of that commit are not
    // reported (end the update with EndUpdate first to hear of them). Safe when nothing is open.
    void CloseArchive();
    // Starts a transaction (they nest); opens the archive when needed.
    void BeginUpdate();
    // Ends a transaction; the outermost one writes every pending item and the directory.
    void EndUpdate();
    // Drops the open transactions (all nesting levels) and the items they added.
    void CancelUpdate();
    // Adds every file that FileMasks select and ExclusionMasks do not, as one transaction unless
    // the host has one open. A mask without a folder ("notes.txt", "*.dat") selects in BaseDir
    // and, with Options.Recurse, in every folder below it; one with a folder and no wildcard
    // ("Sub\notes.txt", ".\notes.txt") names that one file. Masks that select nothing are no
    // error: UnmatchedMasks() names them afterwards. A BaseDir that names no folder raises
    // native error 65. What cannot be collected (a folder that cannot be read, a link to
    // nothing, a second file under a stored name already given) goes to OnProcessFileFailure.
    void AddFiles();
    // The masks of the last AddFiles (or CollectFiles), in list order, whose search found no
    // file or folder; empty when every mask found something. A host that must not make an
    // archive of nothing checks this and the directory before closing:
    //
    //     zip.AddFiles();
    //     for (const std::string& mask : zip.UnmatchedMasks()) Warn(mask + ": no such file");
    const std::vector<std::string>& UnmatchedMasks() const { return FUnmatchedMasks; }
    // Whether an archive is open; setting it opens or closes.
    bool Active() const { return FIsOpen; }
    void SetActive(bool value);
    // Whether a transaction is open.
    bool InUpdate() const { return FUpdateCount > 0; }

    // --- Storing one file (the update pass calls it for every pending item). ---

    // Stores working-directory item `index`; true when the entry was written completely.
    bool StoreItem(int index);
    // Reads source in blocks, compresses (or copies) and encrypts them into dest, updating the
    // CRC and sizes of item; false when cancelled. Takes the bytes from source's position to
    // its end, as long as the source is when the call starts. The data is deflated as one raw
    // deflate stream made of 256 KiB blocks, each primed with the 32 KiB before it, on
    // CompressionThreads() threads; the reads, the writes and the events stay on the caller.
    bool CompressItemData(platform::TStream& source, platform::TStream& dest, TDirItem& item);
    // The same for exactly `size` bytes from source's position: a file that grows meanwhile
    // gives no more, one that shrinks fails (native error 34). StoreItem measures its source
    // once and passes that size, so the local and central headers tell the same size.
    bool CompressItemData(platform::TStream& source, platform::TStream& dest, TDirItem& item,
                          int64_t size);
    // Writes count bytes to out; a write that fails raises native error 46 with its cause.
    void WriteWithCause(platform::TStream& out, const void* bytes, int64_t count);
    // CompressItemData whose failing reads raise native error 66 and failing writes native error
    // 46, each with its cause.
    bool CompressWithCause(platform::TStream& source, platform::TStream& dest, TDirItem& item,
                           int64_t size);
    // The read-block size for a compression mode: 512 KiB (1-3), 1.5 MiB (7-9), else 1 MiB.
    static int32_t BlockBufferSize(uint8_t mode);
    // The platform's share-mode bits for opening source files.
    static uint16_t ShareModeFlags(TZFFileShareMode mode);

    // --- The open archive, as opening and closing leave it. ---

    // The mode the archive was opened with: platform::fmCreate for a new archive.
    uint16_t OpenMode() const { return FOpenMode; }
    // Rebuild a damaged directory instead of failing while reading it (on by default).
    bool TryRepair() const { return FTryRepair; }
    void SetTryRepair(bool value) { FTryRepair = value; }
    // Read only: the open archive's directory was rebuilt from its local headers by the recovery
    // scan (it had no end record, or its central directory could not be read, while TryRepair
    // was on) instead of being read. Such a directory may lack entries, comments and extra
    // fields, and the first update writes it over the old one: a host that must not repair
    // silently checks this after opening, or turns TryRepair off. False while nothing is open.
    bool DirectoryRecovered() const;
    // The open archive's bytes (the open volume file, the archive file or a memory stream);
    // nullptr while there is none. Replaced whenever the volume changes, so callers never keep it.
    platform::TStream* ArchiveStream() const { return FArchiveStream; }
    // The stream belongs to the host and is never freed by the archiver.
    bool ExternalStream() const { return FExternalStream; }
    // The file name of the open volume file.
    const std::string& CurrentVolumeName() const { return FCurrentVolumeName; }
    // The directory of the open archive; nullptr while there is none.
    TZFDirManager* DirManager() const { return FDirManager.get(); }

    // --- Multi-volume output: every byte of the archive passes through here. ---

    // The name of volume `volumeNumber` (0-based; -1: the name the last volume takes when the
    // archive is finished) of the archive `name`, by the spanning mode and naming in force.
    // tryOtherNaming: under spanning, fall back to the other naming when no file of the first
    // name exists.
    void MakeVolumeFileName(std::string& name, int32_t volumeNumber, bool tryOtherNaming) const;
    // Bytes available to the caller on the file system that holds the folder of `name`; -1 when
    // unknown (no room).
    int64_t FreeDiskSpace(const std::string& name) const;
    // Frees the archive stream, then opens or creates `name` with OpenMode() as the new one.
    void OpenVolumeFile(const std::string& name);
    // Makes the volume `info` names the open one, asking for it through the volume events.
    void OpenVolume(const TZFVolumeNumberInfo& info);
    // Writes count bytes of buffer into the volumes, starting new volumes as they fill; answers
    // the bytes placed. minContiguous 0 keeps the bytes whole in one volume, -1 lets them run
    // on; volumeBuffer (may be null) collects a volume's bytes before they reach its file.
    int64_t WriteVolumeData(const void* buffer, int64_t count, TZFVolumeNumberInfo& info,
                            int64_t minContiguous, platform::TMemoryStream* volumeBuffer);
    // WriteVolumeData that raises EZFException (native error 46) unless every byte was placed.
    void WriteToVolumes(const void* buffer, int64_t count, TZFVolumeNumberInfo& info,
                        int64_t minContiguous, platform::TMemoryStream* volumeBuffer);
    // Copies count bytes of source (-1: from its position to its end) through the volume
    // writer, in blocks of 1,000,000 bytes, with copy progress when withProgress; abort is set
    // when the host cancels the copy.
    void CopyToVolumes(platform::TStream& source, bool withProgress,
                       platform::TMemoryStream* volumeBuffer, int64_t minContiguous, int64_t count,
                       bool& abort, TZFVolumeNumberInfo& info);
    // The extension of name, lower-cased, contains ".exe".
    static bool HasSFXExtension(const std::string& name);
    // Opens the first volume of a new archive (or a memory stream) and a directory manager over
    // it.
    void CreateFirstVolume();
    // Opens the last volume of an existing archive and a directory manager over it, working out
    // the spanning mode it was written in.
    void OpenVolumes();
    // The same for a self-extracting archive (FileName ends in ".exe"), whose executable may hold
    // the stub and the first part of a split archive.
    void OpenSFXVolumes();
    // Sets SpanningMode (and AdvancedNaming) from the end record the directory manager found and
    // the volume files present.
    void DetectSpanningMode();

    // --- Collecting files to add. ---

    // Adds a pending item to the working directory for every file or folder that a mask of
    // `masks` selects below BaseDir and no mask of `exclusions` excludes (the add pipeline's
    // search; items are stored later by the update pass). Serialised across all archivers of
    // the process.
    void CollectFiles(const platform::TStringList& masks, int32_t searchAttr, bool recurse,
                      bool move, const platform::TStringList& exclusions);

    // --- Triggers, raised by the engine's parts. Volume numbers are 0-based here; handlers
    // get them 1-based. Exceptions of a handler pass through unchanged. ---

    // Progress of the whole pass; without a handler cancel := false.
    virtual void DoOverallProgress(double progress, TZFProcessOperation operation,
                                   TZFProgressPhase progressPhase, bool& cancel);
    // Progress within one file; the handler gets fileName with "\" separators; without a
    // handler cancel := false.
    virtual void DoFileProgress(const std::string& fileName, double progress,
                                TZFProcessOperation operation, TZFProgressPhase progressPhase,
                                bool& cancel);
    // Progress of copying an entry; cancel := false before the handler.
    virtual void DoCopyTempFileProgress(double progress, TZFProgressPhase progressPhase,
                                        bool& cancel);
    // Whether the entry destFileName may be replaced by sourceFileName.
    virtual void DoConfirmOverwrite(const std::string& sourceFileName, std::string& destFileName,
                                    bool& confirm);
    // Whether fileName takes part; confirm := true before the handler.
    virtual void DoConfirmProcessFile(const std::string& fileName, TZFProcessOperation operation,
                                      bool& confirm);
    // A password for fileName, or skip it.
    virtual void DoPassword(const std::string& fileName, std::string& newPassword, bool& skipFile);
    // The failure hook: action := fxaIgnore before the handler.
    virtual void DoProcessFileFailure(const std::string& fileName, TZFProcessOperation operation,
                                      int32_t nativeError, int32_t errorCode,
                                      const std::string& errorMessage, TZFAction& action);
    // A new volume is about to be created (a negative number counts as 0); cancel := false
    // before the handler.
    virtual void DoRequestBlankVolume(int32_t volumeNumber, std::string& volumeFileName,
                                      bool& cancel);
    // The first volume of an existing archive; cancel := false before the handler.
    virtual void DoRequestFirstVolume(std::string& volumeFileName, bool& cancel);
    // The last volume of an existing archive; cancel := false before the handler.
    virtual void DoRequestLastVolume(std::string& volumeFileName, bool& cancel);
    // A volume between the first and the last; cancel := false before the handler.
    virtual void DoRequestMiddleVolume(int32_t volumeNumber, std::string& volumeFileName,
                                       bool& cancel);
    // A new volume's drive lacks room; cancel := false before the handler.
    virtual void DoDiskFull(int32_t volumeNumber, const std::string& volumeFileName, bool& cancel);
    // A notification that no event publishes; nothing happens unless a derived class acts.
    virtual void DoNotify();
    // A file is about to be stored. With a handler, fileName goes to it with "\" separators
    // and comes back with "/" ones.
    virtual void DoStoreFile(std::string& fileName, uint32_t& fileAttr, std::string& comment,
                             const std::string& originalFileName);
    // An entry is about to be extracted; fileName gets "\" separators, handler or not.
    virtual void DoExtractFile(std::string& fileName, uint32_t& fileAttr,
                               const std::string& comment);
    // The archive has been opened: calls AfterOpen when set.
    void DoAfterOpen();

protected:
    // The directory manager reopens the last volume under the archive's final name.
    friend class TZFDirManager;

    // Sets CurrentMethod from CompressionMode; called whenever the mode changes.
    virtual void UpdateCurrentMethod();
    void SetCurrentMethod(uint16_t method) { FCurrentMethod = method; }

    void SetZip64Mode(TZip64Mode mode) { FZip64Mode = mode; }

    // Makes stream the archive stream, owned by the archiver (it frees the previous one).
    void SetArchiveStream(std::unique_ptr<platform::TStream> stream);
    // Frees the archive stream unless it is the host's; none is open afterwards.
    void FreeArchiveStream();

    // Fire OnFileProgress / OnOverallProgress with the pass's Cancel flag, which stays set once
    // a handler has set it; answer whether the pass is cancelled.
    bool FileProgressCancelled(const std::string& fileName, double progress,
                               TZFProcessOperation operation, TZFProgressPhase phase);
    bool OverallProgressCancelled(double progress, TZFProcessOperation operation,
                                  TZFProgressPhase phase);

    // The state of one update pass, reset at its start.
    struct TZFPassState {
        int32_t FilesDone = 0;
        int32_t FilesTotal = 0;
        // The Cancel of every progress event of the pass; once set it stays set.
        bool Cancel = false;
        double FileBytesDone = 0;
        double FileBytesTotal = 0;
        // The highest overall progress reported: a file retried or skipped does not take the
        // overall progress back.
        double OverallProgress = 0;
        // Of the item being stored: 0 retry, 1 go on, 2 abort the pass.
        int PassState = 1;
        // Set when a copy's progress handler cancelled it.
        bool Abort = false;
        // The failure that made the failure hook abort the pass; raised again after the rollback.
        std::exception_ptr AbortError;
        // Collects a spanned floppy volume's bytes before they reach the disk.
        std::unique_ptr<platform::TMemoryStream> VolumeBuffer;
        // Where the entries written anew begin: everything before it is kept as it was.
        int64_t TruncationPoint = 0;
        // The archive as it was before the pass, which the pass never changes: its entries are
        // copied from it into the new archive, and a rollback takes it up again.
        std::unique_ptr<platform::TStream> OldArchive;
        // The free space last asked for the volume of this name, less what was written since.
        std::string FreeSpaceVolume;
        int64_t FreeSpace = 0;
    };

    // A file of the archive written under a temporary name beside its final one until the
    // archive is complete; then it takes its final name.
    struct TZFStagedFile {
        std::string TempName;
        std::string FinalName;
    };
    // Creates the temporary file for finalName beside it and makes it the archive stream.
    void OpenStagedFile(const std::string& finalName);
    // The archive stream's volume is complete: it is made durable and closed; under spanning it
    // takes its final name at once, as its disk is about to be changed.
    void CloseStagedVolume();
    // The archive is complete: every staged file takes its final name, the last one lastName,
    // which is opened again with reopenMode as the archive stream.
    void CommitStagedFiles(std::string lastName, uint16_t reopenMode);
    // Closes and deletes every staged file.
    void DiscardStagedFiles();
    // Deletes the staged files of FileName that processes now gone left behind; when creating,
    // raises native error 36 if another archiver is writing the same archive now.
    void ClearStagedLeftovers(bool creating);
    // The file that FileName names, through a symbolic link: the file that a new archive
    // replaces, beside which it is written.
    std::string ArchiveTarget() const;
    // A mask that selects every temporary file of this archive and its volumes.
    std::string StagedFilesMask() const;
    // Files of the archive lie under temporary names that no commit has given their names yet.
    bool HasStagedFiles() const { return !FStaged.empty(); }
    // Hands the archive stream to the caller; the archiver has none afterwards.
    std::unique_ptr<platform::TStream> TakeArchiveStream();

    // The threads and blocks that compress entries, made for the CompressionThreads in force.
    TZFDeflatePool& DeflatePool();

    // The update pass: writes the pending items and the directory; rolls back on failure.
    void ProcessUpdate();
    // Makes the stream the pass writes to: the uncommitted archive itself from `cut` on, or a
    // new copy of the committed archive up to `cut` (which then stays as it is).
    void PrepareOutput(int64_t cut);
    // Marks a new archive that no commit has made yet as not to be made.
    void AbandonUncommitted();
    // Stores or copies every working item from firstChanged on, until the pass stops.
    void WriteEntries(int firstChanged);
    // Puts the archive and the working directory back as they were before the pass.
    void RollbackUpdate();
    // Copies the old entry of working item `index` from the archive as it was into the new one.
    void CopyItemData(int index);
    // The first working item that differs from the backup (or is pending).
    int FirstChangedIndex();
    // Opens the last volume and a directory manager over it until its end record is found or
    // the archive turns out to be a single file; a missing FileName on a removable drive means
    // spanned disks when the flag is set.
    void OpenLastVolumeUntilFound(bool missingOnRemovableMeansSpanning);
    // After a committed pass: deletes the source files and folders of moved items.
    void DeleteMovedSources();
    // Opens an existing archive (its volumes, then its directory).
    void OpenExistingArchive();
    // Writes the archive held in memory to FileName (an archive of that name is replaced whole).
    void SaveToFileName();
    // Raises native error 13 unless an archive is open.
    void CheckOpen() const;
    // The open archive is new and has no directory yet (nothing but its stub, if any).
    bool LacksDirectory() const;

    TZFPassState FPass;
    std::vector<TZFStagedFile> FStaged;
    // A new archive whose transaction failed or was cancelled before any commit: closing deletes
    // what it wrote instead of completing it.
    bool FAbandonNew = false;
    int32_t FUpdateCount = 0;
    bool FUpdateCommitted = false;

    // An archive is open. Opening and closing set it; property setters check it.
    bool FIsOpen = false;
    uint16_t FOpenMode = 0;
    bool FTryRepair = true;
    bool FExternalStream = false;
    std::string FCurrentVolumeName;
    std::unique_ptr<TZFDirManager> FDirManager;

private:
    std::unique_ptr<TZFOptions> FOptions;
    TZFCompressionLevel FCompressionLevel = clFastest;
    uint8_t FCompressionMode = 1;
    uint16_t FCurrentMethod = 0;
    std::unique_ptr<platform::TStringList> FFileMasks;
    std::unique_ptr<platform::TStringList> FExclusionMasks;
    std::unique_ptr<platform::TStringList> FNoCompressionMasks;
    bool FExtractCorruptedFiles = false;
    TZFSpanningMode FSpanningMode = smNone;
    std::unique_ptr<TZFSpanningOptions> FSpanningOptions;
    TZip64Mode FZip64Mode = zmAuto;
    std::unique_ptr<TZFVolumeNumberInfo> FCurrentVolume;
    std::string FPassword;
    std::string FFileName;
    std::string FBaseDir;
    std::string FTempDir;
    std::string FSFXStub;
    std::vector<std::string> FUnmatchedMasks;
    bool FInMemory = false;
    platform::TStream* FArchiveStream = nullptr;  // FOwnedStream, or the host's stream
    std::unique_ptr<platform::TStream> FOwnedStream;
    int FCompressionThreads = 0;
    std::unique_ptr<TZFDeflatePool> FDeflatePool;
};

// The component hosts use: the archiver with the Zip64 mode published, off by default.
class DEduReded : public TZFBaseArchiver {
public:
    // As TZFBaseArchiver, with Zip64Mode zmDisabled.
    explicit DEduReded(platform::TComponent* owner);

    std::string ClassName() const override { return "DEduReded"; }

    using TZFBaseArchiver::SetZip64Mode;

protected:
    // Deflate (8) unless CompressionMode is 0, then stored (0).
    void UpdateCurrentMethod() override;
};

}  // namespace zipengine
