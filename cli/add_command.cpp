#include "cli/add_command.h"

#include <cstdio>
#include <exception>
#include <map>

#include "cli/host_paths.h"
#include "cli/progress_bar.h"
#include "platform/exception.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/util/errors.h"

namespace zipengine::cli {

namespace {

void Configure(DEduReded& zip, const TAddOptions& options) {
    static const std::map<std::string, TZFStorePathMode> storePaths = {
        {"none", spNoPath}, {"relative", spRelativePath}, {"full", spFullPath}, {"drive", spFullPathWithDrive}};
    static const std::map<std::string, TZip64Mode> zip64Modes = {
        {"off", zmDisabled}, {"auto", zmAuto}, {"always", zmAlways}};

    zip.SetName("zipengine");
    zip.SetFileName(ToWindowsName(options.Archive));
    if (!options.BaseDir.empty()) zip.SetBaseDir(ToWindowsName(options.BaseDir));
    zip.SetCompressionMode(options.Level);
    zip.SetPassword(options.Password);
    zip.SetZip64Mode(zip64Modes.at(options.Zip64));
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

}  // namespace

int RunAdd(const TAddOptions& options) {
    DEduReded zip(nullptr);
    TProgressBar progress(stderr);
    try {
        Configure(zip, options);
        progress.Attach(zip);
        zip.OpenArchive();
        zip.AddFiles();
        zip.CloseArchive();
        progress.Finish();
        return 0;
    } catch (const EZFException& e) {
        // The engine's message begins with the component's name, the tool's own.
        std::fprintf(stderr, "%s\n", e.Message().c_str());
    } catch (const platform::Exception& e) {
        progress.Finish();
        std::fprintf(stderr, "zipengine: %s\n", e.Message().c_str());
    } catch (const std::exception& e) {
        progress.Finish();
        std::fprintf(stderr, "zipengine: %s\n", e.what());
    }
    return 1;
}

}  // namespace zipengine::cli
