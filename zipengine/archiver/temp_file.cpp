#include "zipengine/archiver/temp_file.h"

#include "platform/file_system.h"

namespace zipengine {

std::string MakeTempFileName(const std::string& tempDir) {
    return platform::FileSystem().CreateTempFile(
        tempDir.empty() ? platform::GetTempFolder() : tempDir, "FC");
}

TZFTempFile::TZFTempFile(const std::string& tempDir) : FFileName(MakeTempFileName(tempDir)) {
    try {
        FStream = platform::OpenFileStream(FFileName,
                                           platform::fmOpenReadWrite | platform::fmShareExclusive);
    } catch (...) {
        platform::DeleteFile(FFileName);
        throw;
    }
}

TZFTempFile::~TZFTempFile() {
    Delete();
}

bool TZFTempFile::Delete() {
    if (FDeleted) return true;
    FStream.reset();
    FDeleted = platform::DeleteFile(FFileName) || !platform::FileExists(FFileName);
    return FDeleted;
}

}  // namespace zipengine
