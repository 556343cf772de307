/*
 * Wraps another file system and injects the faults that the setters record in its tables; calls
 * with no matching fault pass straight to the inner object. OpenFile wraps each inner stream in a
 * TFaultStream, which asks its owner on every Read and Write how many bytes to allow. Because of
 * this, faults that are set or reset after a file is opened still apply to that file.
 */
#include "platform/testing/fault_file_system.h"

#include <algorithm>
#include <cstring>

#include "platform/exception.h"
#include "platform/file_names.h"
#include "platform/format.h"
#include "platform/text.h"

namespace platform::testing {

// Forwards to the real stream and cuts writes short where a fault says so.
class TFaultFileSystem::TFaultStream : public TFileStream {
public:
    // The stream holds a reference to its owner, so the owner must outlive every stream it opened;
    // the constructor and destructor keep OpenStreamCount in step.
    TFaultStream(TFaultFileSystem& owner, std::unique_ptr<TFileStream> inner)
        : FOwner(owner), FInner(std::move(inner)) {
        ++FOwner.FOpenStreams;
    }
    ~TFaultStream() override { --FOwner.FOpenStreams; }

    int64_t Read(void* buffer, int64_t count) override {
        if (FOwner.FReadHook) FOwner.FReadHook(FileName(), FInner->Position());
        int64_t allowed = count;
        const TReadFailure* failure = FOwner.ReadFailureOf(FileName());
        // FRead counts the bytes read through this stream, not its position, so a Seek does not
        // restore the budget. With Bytes 100 and two reads of 64, the first allows min(100, 64) =
        // 64 and the second allows 100 - 64 = 36.
        if (failure != nullptr) allowed = std::clamp<int64_t>(failure->Bytes - FRead, 0, count);
        int64_t got = allowed > 0 ? FInner->Read(buffer, allowed) : 0;
        FRead += got;
        // Only a read that the fault cut short raises; the bytes it did read are already in the
        // buffer and counted. A short read from the inner stream itself is returned as it is.
        if (failure != nullptr && got == allowed && allowed < count) {
            throw EReadError(SystemFailure("Cannot read", failure->Error), failure->Error);
        }
        return got;
    }

    int64_t Write(const void* buffer, int64_t count) override {
        // WritableBytes gives the least of the shared capacity and every matching limit, so the
        // first write that would pass either one stops at that point.
        int64_t allowed = FOwner.WritableBytes(FileName(), FWritten, count);
        int64_t written = allowed > 0 ? FInner->Write(buffer, allowed) : 0;
        FWritten += written;
        if (FOwner.FWriteCapacity) *FOwner.FWriteCapacity -= written;
        // A partial write still lands in the file and uses up capacity before ENOSPC is raised; a
        // zero count never raises.
        if (written < count) throw EWriteError(SystemFailure("Cannot write", ENOSPC), ENOSPC);
        return written;
    }

    int64_t CopyFrom(TStream& source, int64_t count) override {
        // Through Read and Write, where the faults are.
        return TStream::CopyFrom(source, count);
    }

    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        return FInner->Seek(offset, origin);
    }
    void SetSize(int64_t size) override { FInner->SetSize(size); }
    int64_t Size() override { return FInner->Size(); }
    const std::string& FileName() const override { return FInner->FileName(); }
    void Flush() override { FInner->Flush(); }

private:
    std::string SystemFailure(const char* what, int error) const {
        return Format("%s \"%s\": %s", {what, FileName(), std::strerror(error)});
    }

    TFaultFileSystem& FOwner;
    std::unique_ptr<TFileStream> FInner;
    int64_t FWritten = 0;
    int64_t FRead = 0;
};

TFaultFileSystem::TFaultFileSystem(TFileSystem& inner) : FInner(inner) {}

// Clears only the fault tables and the hook. FOpenStreams counts live streams and is left alone,
// and those streams see the cleared tables on their next call.
void TFaultFileSystem::Reset() {
    FDiskFree.reset();
    FDiskFreeIn.clear();
    FWriteCapacity.reset();
    FWriteLimits.clear();
    FOpenFailures.clear();
    FReadFailures.clear();
    FDeleteFailures.clear();
    FRenameFailures.clear();
    FListingFailures.clear();
    FReadHook = nullptr;
}

void TFaultFileSystem::SetDiskFreeIn(const std::string& folder, int64_t bytes) {
    FDiskFreeIn[AnsiUpperCase(IncludeTrailingPathDelimiter(ExpandFileName(folder)))] = bytes;
}

int64_t TFaultFileSystem::DiskFree(const std::string& path) {
    const std::string full = AnsiUpperCase(IncludeTrailingPathDelimiter(ExpandFileName(path)));
    std::optional<int64_t> answer = FDiskFree;
    size_t matched = 0;
    // The longest stored folder that prefixes the path wins. Both sides keep a trailing "\", so
    // "C:\A\" does not match "C:\AB\x". With C:\A at 10 and C:\A\B at 5, the path C:\A\B\f answers
    // 5.
    for (const auto& [folder, bytes] : FDiskFreeIn) {
        if (folder.size() > matched && full.compare(0, folder.size(), folder) == 0) {
            answer = bytes;
            matched = folder.size();
        }
    }
    return answer ? *answer : FInner.DiskFree(path);
}

bool TFaultFileSystem::DeleteFile(const std::string& name) {
    return !MatchesAny(name, FDeleteFailures) && FInner.DeleteFile(name);
}

bool TFaultFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
    return !MatchesAny(oldName, FRenameFailures) && FInner.RenameFile(oldName, newName);
}

void TFaultFileSystem::FailReadsFrom(const std::string& pattern, int64_t bytes, int error) {
    FReadFailures[pattern] = {bytes, error};
}

void TFaultFileSystem::FailOpen(const std::string& pattern, int error) {
    FOpenFailures[pattern] = error;
}

const TFaultFileSystem::TReadFailure* TFaultFileSystem::ReadFailureOf(const std::string& name) {
    for (const auto& [pattern, failure] : FReadFailures) {
        if (Matches(name, pattern)) return &failure;
    }
    return nullptr;
}

std::unique_ptr<TFileStream> TFaultFileSystem::OpenFile(const std::string& name, uint16_t mode) {
    // FOpenFailures is ordered by pattern, so when several patterns match, the first in that order
    // decides the error.
    for (const auto& [pattern, error] : FOpenFailures) {
        if (!Matches(name, pattern)) continue;
        const std::string reason = std::strerror(error);
        if (mode == fmCreate)
            throw EFCreateError(Format("Cannot create file \"%s\". %s", {name, reason}), error);
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {name, reason}), error);
    }
    return std::make_unique<TFaultStream>(*this, FInner.OpenFile(name, mode));
}

std::string TFaultFileSystem::CreateTempFileLike(const std::string& model,
                                                 const std::string& prefix) {
    return FInner.CreateTempFileLike(model, prefix);
}

TFolderListing TFaultFileSystem::ListFolder(const std::string& pattern, uint32_t attr) {
    if (ListingFails(pattern)) return TFolderListing{{}, true, {}};
    return FInner.ListFolder(pattern, attr);
}

TFolderListing TFaultFileSystem::ListSubfolders(const std::string& pattern, uint32_t attr) {
    if (ListingFails(pattern)) return TFolderListing{{}, true, {}};
    return FInner.ListSubfolders(pattern, attr);
}

bool TFaultFileSystem::ListingFails(const std::string& pattern) {
    // Both sides are expanded against the inner current directory and compared without their
    // trailing "\" and without regard to case, so a relative name and a full name of the same
    // folder agree.
    const std::string folder = ExcludeTrailingPathDelimiter(ExtractFilePath(pattern));
    for (const std::string& failing : FListingFailures) {
        if (SameText(
                ExpandFileNameIn(folder, FInner.CurrentDir()),
                ExcludeTrailingPathDelimiter(ExpandFileNameIn(failing, FInner.CurrentDir())))) {
            return true;
        }
    }
    return false;
}

bool TFaultFileSystem::Matches(const std::string& name, const std::string& pattern) {
    if (pattern.find('\\') != std::string::npos) {
        return SameText(ExpandFileNameIn(name, FInner.CurrentDir()),
                        ExpandFileNameIn(pattern, FInner.CurrentDir()));
    }
    return MatchesSearchPattern(ExtractFileName(name), pattern);
}

bool TFaultFileSystem::MatchesAny(const std::string& name, const std::set<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return Matches(name, pattern); });
}

int64_t TFaultFileSystem::WritableBytes(const std::string& name, int64_t written, int64_t count) {
    int64_t allowed = count;
    // A negative remaining capacity counts as 0. Each limit is checked against this stream's own
    // total, so two streams on the same name each get the full limit. With a limit of 1000, 900
    // bytes already written and a 300-byte write, 100 bytes are allowed.
    if (FWriteCapacity) allowed = std::min(allowed, std::max<int64_t>(0, *FWriteCapacity));
    for (const auto& [pattern, limit] : FWriteLimits) {
        if (Matches(name, pattern))
            allowed = std::min(allowed, std::max<int64_t>(0, limit - written));
    }
    return allowed;
}

}  // namespace platform::testing
