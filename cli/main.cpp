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
    // In CLI11 an empty answer accepts the text and any other string is the error shown. The text
    // is not changed here; it is parsed again in TAddArguments::Parsed.
    TVolumeSizeValidator() {
        func_ = [](std::string& text) -> std::string {
            const std::optional<int64_t> size = zipengine::cli::ParseSize(text);
            if (!size) return "not a size (bytes, or with k, m or g): " + text;
            // With a minimum of 65536, an input of 65535 bytes is refused and 65536 is accepted.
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
    // With expected(1) and no extra arguments, "--exclude '*.log' backup.zip" gives the option
    // only '*.log', so backup.zip stays positional. TakeAll keeps every repetition in masks.
    return command.add_option(name, masks, description)
        ->type_name("MASK")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// What `add` takes from the command line; sizes are checked by the parser and read after it.
struct TAddArguments {
    zipengine::cli::TAddOptions Options;
    // The raw text of --split; empty when the option is not given.
    std::string Split;
    std::string FirstVolume;
    // Stored inverted because the flag turns recursion off, while TAddOptions::Recurse defaults to
    // on.
    bool NoRecurse = false;

    // The validator already refused any text that ParseSize rejects, so every non-empty size given
    // here yields a value.
    zipengine::cli::TAddOptions Parsed() const {
        zipengine::cli::TAddOptions options = Options;
        if (!Split.empty()) options.Split = zipengine::cli::ParseSize(Split);
        if (!FirstVolume.empty()) options.FirstVolume = zipengine::cli::ParseSize(FirstVolume);
        options.Recurse = !NoRecurse;
        return options;
    }
};

// The volume options: sizes of at least 64 KiB, and nothing that only a split archive can
// honour without --split.
void DefineVolumeOptions(CLI::App& command, TAddArguments& add) {
    // Kept so that the options below can require --split through needs.
    CLI::Option* split =
        command
            .add_option(
                "--split", add.Split,
                "Make a new archive split into volumes of SIZE bytes (64k at least; k, m, g)")
            ->type_name("SIZE")
            ->check(TVolumeSizeValidator());
    // needs(split) makes CLI11 raise a parse error when --split is missing, and main turns that
    // into exit status 2.
    command
        .add_option("--first-volume", add.FirstVolume,
                    "Size limit of the first volume (64k at least)")
        ->type_name("SIZE")
        ->check(TVolumeSizeValidator())
        ->needs(split);
    command
        .add_flag("--advanced-naming", add.Options.AdvancedNaming,
                  "Name volumes NAME_001.zip, ... instead of NAME.z01")
        ->needs(split);
    command
        .add_flag("--replace-volumes", add.Options.ReplaceVolumes,
                  "Delete the volumes of an older split set of this name first")
        ->needs(split);
}

CLI::App* DefineAdd(CLI::App& app, TAddArguments& add) {
    CLI::App* command =
        app.add_subcommand("add", "Add files to an archive, creating it when it does not exist");
    command->footer(
        "Options may stand anywhere; --exclude and --store take one MASK each and may be "
        "repeated:\n"
        "  zipengine add --base /srv/data --split 2m --exclude '*.log' backup.zip '*.dat' '*.cfg'");
    // Positionals are matched in the order they are defined: the archive first, then every
    // remaining value into masks. Both are required, so at least one mask is needed.
    command->add_option("archive", add.Options.Archive, "The archive (a host path)")
        ->type_name("ARCHIVE")
        ->required();
    command
        ->add_option("masks", add.Options.Masks,
                     "Files to add: names or wildcard masks (* and ?). A mask without a folder "
                     "(notes.txt, *.txt) matches in the base folder and in every folder below "
                     "it (with --no-recurse in the base folder only); one with a folder and no "
                     "wildcard (./notes.txt, sub/notes.txt) names that one file")
        ->type_name("MASK")
        ->required();
    command
        ->add_option("--base", add.Options.BaseDir,
                     "Folder that relative masks and stored paths start from")
        ->type_name("DIR");
    DefineVolumeOptions(*command, add);
    // The range is checked at parse time, so RunAdd receives only levels 0 to 9.
    command->add_option("--level", add.Options.Level, "Compression level, 0 (store) to 9 (best)")
        ->check(CLI::Range(0, 9));
    command
        ->add_option("--threads", add.Options.Threads,
                     "Threads that compress, 1 to 256; 0 (the default) one per core. The "
                     "archive is the same whatever the number")
        ->type_name("N")
        ->check(CLI::Range(0, 256));
    command
        ->add_option("--password", add.Options.Password,
                     "Encrypt new entries (traditional ZIP encryption)")
        ->type_name("PASSWORD");
    AddMaskOption(*command, "--exclude", add.Options.Excludes,
                  "Leave out files matching MASK (repeatable)");
    AddMaskOption(*command, "--store", add.Options.Stores,
                  "Store files matching MASK without compression (repeatable)");
    command->add_flag("--no-recurse", add.NoRecurse,
                      "Add only the files of the base folder (or of a mask's own folder): no "
                      "subfolders, also none that a mask such as * matches");
    // These sets must equal the keys of the maps in Configure, which looks values up with at; a
    // value outside the maps would raise std::out_of_range there.
    command->add_option("--store-path", add.Options.StorePath, "Path stored with each file")
        ->check(CLI::IsMember({"none", "relative", "full", "drive"}));
    command->add_option("--zip64", add.Options.Zip64, "Zip64 extensions for large archives")
        ->check(CLI::IsMember({"off", "auto", "always"}));
    command->add_flag("--repair", add.Options.Repair,
                      "Rebuild the directory of an archive that has none, or an unreadable one, "
                      "from its local headers (refused without it)");
    return command;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Create, update and list ZIP archives; split archives into volumes.", "zipengine"};
    // Exactly one subcommand, so after parsing either add or list was chosen.
    app.require_subcommand(1);
    app.set_version_flag("--version", "zipengine 1.0 (engine 2.72)");
    app.footer(
        "Exit status: 0 done, 1 the engine failed or a file or mask was left out, 2 bad "
        "arguments or a refusal, 130/143/129 stopped by SIGINT/SIGTERM/SIGHUP (the archive is "
        "left as it was).\n"
        "Run 'zipengine add --help' or 'zipengine list --help' for the options of a command.");

    TAddArguments add;
    CLI::App* addCommand = DefineAdd(app, add);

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
        // app.exit prints the message or the help, and answers 0 for --help and --version. Every
        // other parse error becomes kBadArguments, whatever status CLI11 answers.
        int status = app.exit(e);
        return status == 0 ? 0 : zipengine::cli::kBadArguments;
    }
    // A subcommand tests true when it was parsed; since exactly one is required, the fallthrough
    // is list.
    if (*addCommand) return zipengine::cli::RunAdd(add.Parsed());
    return zipengine::cli::RunList(listArchive, json);
}
