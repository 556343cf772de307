#include "cli/add_command.h"

#include <cstdio>
#include <exception>
#include <map>

#include "cli/exit_status.h"
#include "cli/host_paths.h"
#include "cli/old_volumes.h"
#include "cli/progress_bar.h"
#include "cli/prompts.h"
#include "cli/reporter.h"
#include "cli/tool_console.h"
#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/gui.h"
#include "zipengine/archiver/base_archiver.h"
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
    zip.SetPassword(options.Password);
    zip.SetZip64Mode(zip64Modes.at(options.Zip64));
    zip.SetTryRepair(options.Repair);
    zip.Options().SetStorePath(storePaths.at(options.StorePath));
    zip.Options().SetRecurse(options.Recurse);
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

}  // namespace

int RunAdd(const TAddOptions& options) {
    TProgressBar progress(stderr);
    TReporter reporter(stderr, &progress);
    TToolConsole console(reporter);
    platform::TScopedGui scopedGui(console);
    DEduReded zip(nullptr);
    try {
        Configure(zip, options, reporter);
        if (options.Split) {
            if (int status = PrepareSplitSet(zip.FileName(), options, reporter); status != kDone) {
                return status;
            }
        }
        AttachPrompts(zip, reporter);
        progress.Attach(zip);
        zip.OpenArchive();
        if (zip.DirectoryRecovered()) {
            reporter.Warning(options.Archive +
                             " has no readable central directory: it is rebuilt from the local "
                             "headers and written anew");
        }
        zip.AddFiles();
        zip.CloseArchive();
        progress.Finish();
        return kDone;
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
    return kEngineFailed;
}

}  // namespace zipengine::cli
