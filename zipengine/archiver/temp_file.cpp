/*
 * Keeps temporary files that are deleted when their owner goes, and a stream that holds bytes in
 * memory until a write would pass a limit, then moves them into such a file. TZFSpillStream passes
 * every call to whichever stream is current. Once FFile is set, that is always the file's stream.
 */
#include "zipengine/archiver/temp_file.h"

#include <utility>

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
        // MakeTempFileName has already created the file, so a failed open must remove it before
        // the exception passes on.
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
    // A file that no longer exists counts as deleted.
    FDeleted = platform::DeleteFile(FFileName) || !platform::FileExists(FFileName);
    return FDeleted;
}

TZFSpillStream::TZFSpillStream(std::string tempDir, int64_t memoryLimit)
    : FTempDir(std::move(tempDir)), FMemoryLimit(memoryLimit) {}

platform::TStream& TZFSpillStream::Current() {
    return FFile != nullptr ? static_cast<platform::TStream&>(FFile->Stream()) : FMemory;
}

int64_t TZFSpillStream::Read(void* buffer, int64_t count) {
    return Current().Read(buffer, count);
}

int64_t TZFSpillStream::Write(const void* buffer, int64_t count) {
    // The test uses the position, not the size. With a limit of 100, position 90 and count 20, 110
    // exceeds 100, so the stream spills first. A failed spill reports 0 bytes written.
    if (FFile == nullptr && FMemory.Position() + count > FMemoryLimit && !Spill()) return 0;
    return Current().Write(buffer, count);
}

int64_t TZFSpillStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
    return Current().Seek(offset, origin);
}

void TZFSpillStream::SetSize(int64_t size) {
    Current().SetSize(size);
}

int64_t TZFSpillStream::Size() {
    return Current().Size();
}

bool TZFSpillStream::Spill() {
    auto file = std::make_unique<TZFTempFile>(FTempDir);
    const int64_t size = FMemory.Size();
    // On a short write, `file` goes out of scope and deletes itself, and the memory still holds
    // every byte.
    if (file->Stream().Write(FMemory.Memory(), size) != size) return false;
    // Reads and writes go on at the same offset in the file.
    file->Stream().SetPosition(FMemory.Position());
    FFile = std::move(file);
    FMemory.Clear();
    return true;
}

}  // namespace zipengine
