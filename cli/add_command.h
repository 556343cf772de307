// `zipengine add`: every option sets one property of the archiver, then the archive is opened
// (created when it does not exist), the files are added in one transaction, and it is closed.
// A split archive is always a new one, and is not made beside the volumes of an older set of
// the same name unless the options ask to replace them. An existing file without a readable
// directory (a volume of a split set, a truncated download) is refused unless Repair is set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zipengine::cli {

struct TAddOptions {
    std::string Archive;             // host path
    std::vector<std::string> Masks;  // host paths or masks relative to the base folder
    std::string BaseDir;             // host path; empty: the current folder
    std::optional<int64_t> Split;    // volume size: smSplitting with vsCustom
    std::optional<int64_t> FirstVolume;
    int Level = 6;
    int Threads = 0;  // compressing threads; 0: one per core
    std::string Password;
    std::vector<std::string> Excludes;
    std::vector<std::string> Stores;  // masks stored without compression
    bool Recurse = true;
    std::string StorePath = "relative";  // none | relative | full | drive
    std::string Zip64 = "auto";          // off | auto | always
    bool AdvancedNaming = false;
    bool ReplaceVolumes = false;  // delete an older set's volumes before splitting
    // Rebuild the directory of an archive that has none (or an unreadable one) from its local
    // headers and write it anew; without it such a file is refused and left as it is.
    bool Repair = false;
};

// Runs the command; answers the exit status (cli/exit_status.h), with the reason of a failure
// or a refusal on standard error.
int RunAdd(const TAddOptions& options);

}  // namespace zipengine::cli
