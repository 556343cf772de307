#include "cli/add_command.h"

#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/host_paths.h"
#include "cli/interrupt.h"
#include "cli/old_volumes.h"
#include "cli/progress_bar.h"
#include "cli/prompts.h"
#include "cli/reporter.h"
#include "cli/tool_console.h"
#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/gui.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/util/errors.h"

namespace zipengine::cli {

namespace {

void Configure(DEduReded& zip, const TAddOptions& options, TReporter& reporter) {
    static const std::map<std::string, TZFStorePathMode> storePaths = {
        {"none", spNoPath},
        {"relative", spRelativePath},
        {"full", spFullPath},
        {"drive", spFullPathWithDrive}};
    static const std::map<std::string, TZip64Mode> zip64Modes = {
        {"off", zmDisabled}, {"auto", zmAuto}, {"always", zmAlways}};

    zip.SetName("zipengine");
    zip.SetFileName(reporter.Learn(ToWindowsName(options.Archive)));
    if (!options.BaseDir.empty()) zip.SetBaseDir(reporter.Learn(ToWindowsName(options.BaseDir)));
    zip.SetCompressionMode(options.Level);
    zip.SetCompressionThreads(options.Threads);
    zip.SetPassword(options.Password);
    zip.SetZip64Mode(zip64Modes.at(options.Zip64));
    zip.SetTryRepair(options.Repair);
    zip.Options().SetStorePath(storePaths.at(options.StorePath));
    zip.Options().SetRecurse(options.Recurse);
    // Without recursion no folder is entered, also none that a mask such as "*" selects.
    if (!options.Recurse) {
        zip.Options().SetSearchAttr(zip.Options().SearchAttr() &
                                    ~static_cast<int32_t>(platform::faDirectory));
    }
    zip.SpanningOptions().SetAdvancedNaming(options.AdvancedNaming);
    if (options.Split) {
        zip.SetSpanningMode(smSplitting);
        zip.SpanningOptions().SetVolumeSize(vsCustom);
        zip.SpanningOptions().SetCustomVolumeSize(*options.Split);
    }
    if (options.FirstVolume) zip.SpanningOptions().SetFirstVolumeSize(*options.FirstVolume);
    for (const std::string& mask : options.Masks) zip.FileMasks().Add(ToEngineMask(mask));
    for (const std::string& mask : options.Excludes) zip.ExclusionMasks().Add(ToEngineMask(mask));
    for (const std::string& mask : options.Stores) zip.NoCompressionMasks().Add(ToEngineMask(mask));
}

// A split set is only ever made new, and never beside the volumes of an older one: answers
// kDone when the way is clear (old volumes deleted when the options ask for it).
int PrepareSplitSet(const std::string& archive, const TAddOptions& options, TReporter& reporter) {
    if (platform::FileExists(archive)) {
        reporter.Error("--split makes a new archive, and " + reporter.HostName(archive) +
                       " exists already");
        return kBadArguments;
    }
    const std::vector<std::string> oldVolumes = FindOldVolumes(archive, options.AdvancedNaming);
    if (oldVolumes.empty()) return kDone;
    if (!options.ReplaceVolumes) {
        std::string names;
        for (const std::string& volume : oldVolumes) {
            names += (names.empty() ? "" : ", ") + reporter.HostName(volume);
        }
        reporter.Error("volumes of an older set would stay beside the new one: " + names +
                       " (remove them, or replace them with --replace-volumes)");
        return kBadArguments;
    }
    for (const std::string& volume : oldVolumes) {
        if (!platform::DeleteFile(volume)) {
            reporter.Error("cannot delete the old volume " + reporter.HostName(volume));
            return kEngineFailed;
        }
    }
    return kDone;
}

// The base folder must be one: searching a missing folder would find nothing.
int CheckBaseFolder(const DEduReded& zip, const TAddOptions& options, TReporter& reporter) {
    if (options.BaseDir.empty() || platform::DirectoryExists(zip.BaseDir())) return kDone;
    const bool exists = platform::FileExists(zip.BaseDir());
    reporter.Error("--base " + options.BaseDir +
                   (exists ? " is not a folder" : ": no such folder"));
    return kBadArguments;
}

// Names each mask that selected nothing, as the user gave it; answers how many there were.
int ReportUnmatchedMasks(const DEduReded& zip, const TAddOptions& options, TReporter& reporter) {
    int unmatched = 0;
    for (const std::string& engineMask : zip.UnmatchedMasks()) {
        std::string shown = engineMask;
        for (const std::string& mask : options.Masks) {
            if (ToEngineMask(mask) == engineMask) shown = mask;
        }
        reporter.Error(shown + ": no file matches");
        ++unmatched;
    }
    return unmatched;
}

// A new archive to which no file could be added was made all the same (its transaction
// committed): it is not left behind. Nothing of that name existed before.
void RemoveEmptyNewArchive(DEduReded& zip) {
    zip.CloseArchive();
    if (platform::FileExists(zip.FileName())) platform::DeleteFile(zip.FileName());
}

// Opens the archive, adds in one transaction, closes; answers the exit status. leftOut counts
// the files that the user chose to go on without. A new archive whose transaction fails or is
// cancelled is never made: the engine writes it under a temporary name until it is complete.
int AddToArchive(DEduReded& zip, const TAddOptions& options, TReporter& reporter,
                 const int& leftOut, const TInterruptGuard& interrupt) {
    const bool isNew = !platform::FileExists(zip.FileName());
    zip.OpenArchive();
    if (zip.DirectoryRecovered()) {
        reporter.Warning(options.Archive +
                         " has no readable central directory: it is rebuilt from the local "
                         "headers and written anew");
    }
    try {
        zip.BeginUpdate();
        zip.AddFiles();
        const int unmatched = ReportUnmatchedMasks(zip, options, reporter);
        if (isNew && zip.DirManager()->Directory().Count() == 0 && interrupt.Signal() == 0) {
            reporter.Error("nothing to add, so " + reporter.HostName(zip.FileName()) +
                           " was not made");
            zip.CancelUpdate();
            zip.CloseArchive();
            return kEngineFailed;
        }
        zip.EndUpdate();
        if (interrupt.Signal() != 0 && !interrupt.Completed()) {
            zip.CloseArchive();
            reporter.Error("interrupted: " + reporter.HostName(zip.FileName()) +
                           (isNew ? " was not made" : " is left as it was"));
            return 128 + interrupt.Signal();
        }
        if (isNew && zip.DirManager()->Directory().Count() == 0) {
            reporter.Error("no file could be added, so " + reporter.HostName(zip.FileName()) +
                           " was not made");
            RemoveEmptyNewArchive(zip);
            return kEngineFailed;
        }
        zip.CloseArchive();
        if (leftOut > 0) {
            reporter.Error(std::to_string(leftOut) + (leftOut == 1 ? " file was" : " files were") +
                           " left out of " + reporter.HostName(zip.FileName()));
        }
        if (interrupt.Signal() != 0) return 128 + interrupt.Signal();
        return unmatched > 0 || leftOut > 0 ? kEngineFailed : kDone;
    } catch (...) {
        // The pass has put the archive back as it was, or left no new one.
        zip.CancelUpdate();
        zip.CloseArchive();
        throw;
    }
}

}  // namespace

int RunAdd(const TAddOptions& options) {
    TProgressBar progress(stderr);
    TReporter reporter(stderr, &progress);
    TToolConsole console(reporter);
    platform::TScopedGui scopedGui(console);
    TInterruptGuard interrupt;
    DEduReded zip(nullptr);
    try {
        Configure(zip, options, reporter);
        if (int status = CheckBaseFolder(zip, options, reporter); status != kDone) return status;
        if (options.Split) {
            if (int status = PrepareSplitSet(zip.FileName(), options, reporter); status != kDone) {
                return status;
            }
        }
        AttachPrompts(zip, reporter);
        int leftOut = 0;
        zip.OnProcessFileFailure = [&leftOut, ask = zip.OnProcessFileFailure](
                                       platform::TComponent* sender, const std::string& fileName,
                                       TZFProcessOperation operation, int32_t nativeError,
                                       int32_t errorCode, const std::string& errorMessage,
                                       TZFAction& action) {
            ask(sender, fileName, operation, nativeError, errorCode, errorMessage, action);
            if (action == fxaIgnore) ++leftOut;
        };
        progress.Attach(zip);
        interrupt.Attach(zip);
        const int status = AddToArchive(zip, options, reporter, leftOut, interrupt);
        progress.Finish();
        return status;
    } catch (const EZFException& e) {
        // The engine's message begins with the component's name, the tool's own.
        reporter.EngineError(e.Message());
        if (!options.Repair &&
            (e.NativeError() == neNoEndRecord || e.NativeError() == neDirectoryExceedsArchive)) {
            reporter.Error(
                "the file is left as it is; --repair rebuilds its directory from the local "
                "headers");
        }
    } catch (const platform::Exception& e) {
        reporter.Error(reporter.InHostTerms(e.Message()));
    } catch (const std::exception& e) {
        reporter.Error(e.what());
    }
    // A failure that a signal brought about (a prompt answered Abort after Ctrl+C) ends as the
    // signal asked.
    return interrupt.Signal() != 0 ? 128 + interrupt.Signal() : kEngineFailed;
}

}  // namespace zipengine::cli
