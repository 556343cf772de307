// zipengine: create, update and list ZIP archives from the command line.
//
//     zipengine add backup.zip '*.dat' --base /srv/data --split 2m --level 9
//     zipengine list backup.zip --json
#include <CLI/CLI.hpp>

#include "cli/add_command.h"
#include "cli/list_command.h"
#include "cli/sizes.h"

namespace {

constexpr int kBadArguments = 2;

// A CLI11 validator for sizes such as 65536, 64k or 2m.
struct TSizeValidator : CLI::Validator {
    TSizeValidator() : CLI::Validator("SIZE") {
        func_ = [](std::string& text) {
            return zipengine::cli::ParseSize(text) ? std::string() : "not a size (bytes, or with k, m or g): " + text;
        };
    }
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Create, update and list ZIP archives; split archives into volumes."};
    app.require_subcommand(1);
    app.set_version_flag("--version", "zipengine 1.0 (engine 2.72)");

    zipengine::cli::TAddOptions add;
    std::string split, firstVolume;
    bool noRecurse = false;
    CLI::App* addCommand = app.add_subcommand("add", "Add files to an archive, creating it when it does not exist");
    addCommand->add_option("archive", add.Archive, "The archive (a host path)")->required();
    addCommand->add_option("masks", add.Masks, "Files to add: names or wildcard masks (* and ?)")->required();
    addCommand->add_option("--base", add.BaseDir, "Folder that relative masks and stored paths start from");
    addCommand->add_option("--split", split, "Split into volumes of SIZE bytes (64k at least; k, m, g)")
        ->check(TSizeValidator());
    addCommand->add_option("--first-volume", firstVolume, "Size limit of the first volume")->check(TSizeValidator());
    addCommand->add_option("--level", add.Level, "Compression level, 0 (store) to 9 (best)")
        ->check(CLI::Range(0, 9));
    addCommand->add_option("--password", add.Password, "Encrypt new entries (traditional ZIP encryption)");
    addCommand->add_option("--exclude", add.Excludes, "Leave out files matching MASK (repeatable)");
    addCommand->add_option("--store", add.Stores, "Store files matching MASK without compression (repeatable)");
    addCommand->add_flag("--no-recurse", noRecurse, "Do not descend into subfolders");
    addCommand->add_option("--store-path", add.StorePath, "Path stored with each file")
        ->check(CLI::IsMember({"none", "relative", "full", "drive"}));
    addCommand->add_option("--zip64", add.Zip64, "Zip64 extensions for large archives")
        ->check(CLI::IsMember({"off", "auto", "always"}));
    addCommand->add_flag("--advanced-naming", add.AdvancedNaming, "Name volumes NAME_001.zip, ... instead of NAME.z01");

    std::string listArchive;
    bool json = false;
    CLI::App* listCommand = app.add_subcommand("list", "List the entries of an archive");
    listCommand->add_option("archive", listArchive, "The archive (a host path)")->required();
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
