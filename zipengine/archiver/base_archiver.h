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
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/string_list.h"
#include "zipengine/archiver/events.h"
#include "zipengine/archiver/options.h"
#include "zipengine/archiver/types.h"
#include "zipengine/volumes/spanning_options.h"
#include "zipengine/volumes/volume_info.h"

namespace zipengine {

class TZFBaseArchiver : public platform::TComponent {
public:
    // Compression level clFastest (mode 1, deflate), no spanning, Zip64 automatic, default
    // options, empty mask lists, no archive open.
    explicit TZFBaseArchiver(platform::TComponent* owner);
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

    // Keep the archive in memory instead of in FileName; takes effect at the next open.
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
    // Sets CurrentMethod from CompressionMode; called whenever the mode changes.
    virtual void UpdateCurrentMethod();
    void SetCurrentMethod(uint16_t method) { FCurrentMethod = method; }

    void SetZip64Mode(TZip64Mode mode) { FZip64Mode = mode; }

    // An archive is open. Opening and closing set it; property setters check it.
    bool FIsOpen = false;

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
    bool FInMemory = false;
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
