// The archiver's volume namer.
#include <string>

#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/text.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"

namespace zipengine {

namespace {

// On Windows ".Z01" beside "x.zip" is the same file as ".z01"; here it is not, and readers look
// for the volumes of "x.zip" by the letter case of the name they open. So the extensions the
// namer makes up take the case of the archive's own: lower case unless it has capitals.
bool HasCapitals(const std::string& extension) {
    return platform::AnsiLowerCase(extension) != extension;
}

}  // namespace

bool TZFBaseArchiver::HasSFXExtension(const std::string& name) {
    return platform::AnsiLowerCase(platform::ExtractFileExt(name)).find(".exe") !=
           std::string::npos;
}

void TZFBaseArchiver::MakeVolumeFileName(std::string& name, int32_t volumeNumber,
                                         bool tryOtherNaming) const {
    const std::string path = platform::ExtractFilePath(name);
    const std::string ext = platform::ExtractFileExt(name);
    const std::string fileName = platform::ExtractFileName(name);
    const std::string stem = fileName.substr(0, fileName.size() - ext.size());
    const bool capitals = HasCapitals(ext);
    const bool stub = (FDirManager && FDirManager->StubSize() != 0) || !SFXStub().empty() ||
                      HasSFXExtension(name);

    auto nameFor = [&](bool advanced) -> std::string {
        if (volumeNumber < 0) {
            if (stub && SpanningMode() == smSplitting) {
                return path + stem + (capitals ? ".ZIP" : ".zip");
            }
            return name;
        }
        const std::string numbered = "_" + platform::Format("%.3u", {volumeNumber + 1});
        switch (SpanningMode()) {
            case smNone:
                return name;
            case smSpanning: {
                const std::string spannedExt = stub ? ".exe" : ext;
                return path + stem + (advanced ? numbered : "") + spannedExt;
            }
            case smSplitting:
                if (volumeNumber == 0 && stub) return path + stem + ".exe";
                if (advanced) return path + stem + numbered + ext;
                return path + stem + (capitals ? ".Z" : ".z") +
                       platform::Format("%.2d", {volumeNumber + 1});
        }
        return name;
    };

    const bool advanced = SpanningOptions().AdvancedNaming();
    std::string result = nameFor(advanced);
    if (tryOtherNaming && SpanningMode() == smSpanning && !platform::FileExists(result)) {
        std::string other = nameFor(!advanced);
        if (platform::FileExists(other)) result = std::move(other);
    }
    name = std::move(result);
}

}  // namespace zipengine
