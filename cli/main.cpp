// zipengine: create, update and list ZIP archives from the command line.
//
//     zipengine add --base /srv/data --split 2m --level 9 backup.zip '*.dat'
//     zipengine list --json backup.zip
#include <CLI/CLI.hpp>

#include "cli/add_command.h"
#include "cli/exit_status.h"
#include "cli/list_command.h"
#include "cli/sizes.h"

namespace {

// The least volume size the engine writes; it raises smaller sizes to this one.
constexpr int64_t kLeastVolumeSize = 65536;

// A CLI11 validator for volume sizes such as 65536, 64k or 2m, at least kLeastVolumeSize.
struct TVolumeSizeValidator : CLI::Validator {
    TVolumeSizeValidator() {
        func_ = [](std::string& text) -> std::string {
            const std::optional<int64_t> size = zipengine::cli::ParseSize(text);
            if (!size) return "not a size (bytes, or with k, m or g): " + text;
            if (*size < kLeastVolumeSize) {
                return "a volume holds at least 64 KiB (65,536 bytes), not " + text;
            }
            return {};
        };
    }
};

// An option that takes exactly one value each time it is given, so that it never swallows the
// masks after it; it may be repeated.
CLI::Option* AddMaskOption(CLI::App& command, const std::string& name,
                           std::vector<std::string>& masks, const std::string& description) {
    return command.add_option(name, masks, description)
        ->type_name("MASK")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

}  // namespace

int main(int argc, char** argv) {
    using zipengine::cli::kBadArguments;
    CLI::App app{"Create, update and list ZIP archives; split archives into volumes.", "zipengine"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "zipengine 1.0 (engine 2.72)");
    app.footer(
        "Exit status: 0 done, 1 the engine failed, 2 bad arguments or a refusal.\n"
        "Run 'zipengine add --help' or 'zipengine list --help' for the options of a command.");

    zipengine::cli::TAddOptions add;
    std::string split, firstVolume;
    bool noRecurse = false;
    CLI::App* addCommand =
        app.add_subcommand("add", "Add files to an archive, creating it when it does not exist");
    addCommand->footer(
        "Options may stand anywhere; --exclude and --store take one MASK each and may be "
        "repeated:\n"
        "  zipengine add --base /srv/data --split 2m --exclude '*.log' backup.zip '*.dat' '*.cfg'");
    addCommand->add_option("archive", add.Archive, "The archive (a host path)")
        ->type_name("ARCHIVE")
        ->required();
    addCommand->add_option("masks", add.Masks, "Files to add: names or wildcard masks (* and ?)")
        ->type_name("MASK")
        ->required();
    addCommand
        ->add_option("--base", add.BaseDir,
                     "Folder that relative masks and stored paths start from")
        ->type_name("DIR");
    CLI::Option* splitOption =
        addCommand
            ->add_option(
                "--split", split,
                "Make a new archive split into volumes of SIZE bytes (64k at least; k, m, g)")
            ->type_name("SIZE")
            ->check(TVolumeSizeValidator());
    addCommand
        ->add_option("--first-volume", firstVolume, "Size limit of the first volume (64k at least)")
        ->type_name("SIZE")
        ->check(TVolumeSizeValidator())
        ->needs(splitOption);
    addCommand->add_option("--level", add.Level, "Compression level, 0 (store) to 9 (best)")
        ->check(CLI::Range(0, 9));
    addCommand
        ->add_option("--password", add.Password, "Encrypt new entries (traditional ZIP encryption)")
        ->type_name("PASSWORD");
    AddMaskOption(*addCommand, "--exclude", add.Excludes,
                  "Leave out files matching MASK (repeatable)");
    AddMaskOption(*addCommand, "--store", add.Stores,
                  "Store files matching MASK without compression (repeatable)");
    addCommand->add_flag("--no-recurse", noRecurse, "Do not descend into subfolders");
    addCommand->add_option("--store-path", add.StorePath, "Path stored with each file")
        ->check(CLI::IsMember({"none", "relative", "full", "drive"}));
    addCommand->add_option("--zip64", add.Zip64, "Zip64 extensions for large archives")
        ->check(CLI::IsMember({"off", "auto", "always"}));
    addCommand
        ->add_flag("--advanced-naming", add.AdvancedNaming,
                   "Name volumes NAME_001.zip, ... instead of NAME.z01")
        ->needs(splitOption);
    addCommand
        ->add_flag("--replace-volumes", add.ReplaceVolumes,
                   "Delete the volumes of an older split set of this name first")
        ->needs(splitOption);

    std::string listArchive;
    bool json = false;
    CLI::App* listCommand = app.add_subcommand("list", "List the entries of an archive");
    listCommand->add_option("archive", listArchive, "The archive (a host path)")
        ->type_name("ARCHIVE")
        ->required();
    listCommand->add_flag("--json", json, "Print the directory as one JSON object");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int status = app.exit(e);
        return status == 0 ? 0 : kBadArguments;
    }

    if (*addCommand) {
        if (!split.empty()) add.Split = zipengine::cli::ParseSize(split);
        if (!firstVolume.empty()) add.FirstVolume = zipengine::cli::ParseSize(firstVolume);
        add.Recurse = !noRecurse;
        return zipengine::cli::RunAdd(add);
    }
    return zipengine::cli::RunList(listArchive, json);
}
