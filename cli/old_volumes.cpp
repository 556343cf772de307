/*
 * Lists files that look like volumes of an earlier split set beside an archive. FindOldVolumes
 * splits the archive path into folder, stem and extension and lists the folder with a wildcard. It
 * then re-checks each non-folder hit with IsClassicVolume or IsAdvancedVolume, because the
 * wildcard accepts more than the naming rules do. Names are compared with SameText, and each match
 * is returned joined to the folder.
 */
#include "cli/old_volumes.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace zipengine::cli {

namespace {

// At least `least` characters, all decimal digits.
bool AllDigits(std::string_view text, size_t least) {
    return text.size() >= least && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// NAME.z01, NAME.Z123, ...
bool IsClassicVolume(const std::string& found, const std::string& stem) {
    const std::string ext = platform::ExtractFileExt(found);
    // ext[0] is the dot and ext[1] the letter, and at least two digits must follow: ".z01" and
    // ".Z123" pass, while ".z1", ".zip" and ".zx" fail.
    if (ext.size() < 2 || (ext[1] != 'z' && ext[1] != 'Z') || !AllDigits(ext.substr(2), 2)) {
        return false;
    }
    return platform::SameText(found.substr(0, found.size() - ext.size()), stem);
}

// NAME_001.EXT, NAME_1234.EXT, ...
bool IsAdvancedVolume(const std::string& found, const std::string& stem, const std::string& ext) {
    const std::string foundExt = platform::ExtractFileExt(found);
    if (!platform::SameText(foundExt, ext)) return false;
    const std::string base = found.substr(0, found.size() - foundExt.size());
    // The last underscore is used, so a stem that holds underscores still matches:
    // "my_set_001.zip" has stem "my_set". At least three digits must follow it.
    const size_t underscore = base.rfind('_');
    if (underscore == std::string::npos || !AllDigits(base.substr(underscore + 1), 3)) {
        return false;
    }
    return platform::SameText(base.substr(0, underscore), stem);
}

}  // namespace

std::vector<std::string> FindOldVolumes(const std::string& archive, bool advancedNaming) {
    const std::string folder = platform::ExtractFilePath(archive);
    const std::string ext = platform::ExtractFileExt(archive);
    const std::string fileName = platform::ExtractFileName(archive);
    const std::string stem = fileName.substr(0, fileName.size() - ext.size());
    // The wildcard only narrows the listing; the checks below decide, since ".z*" also matches the
    // archive's own ".zip".
    const std::string pattern = folder + stem + (advancedNaming ? "_*" + ext : ".z*");

    std::vector<std::string> volumes;
    for (const platform::TSearchRec& found : platform::FindFiles(pattern, platform::faAnyFile)) {
        // A folder named like a volume is skipped.
        if ((found.Attr & platform::faDirectory) != 0) continue;
        if (advancedNaming ? IsAdvancedVolume(found.Name, stem, ext)
                           : IsClassicVolume(found.Name, stem)) {
            volumes.push_back(folder + found.Name);
        }
    }
    return volumes;
}

}  // namespace zipengine::cli
