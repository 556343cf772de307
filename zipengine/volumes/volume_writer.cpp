// The archiver's volume layer: opening and creating volumes, and the writer through which every
// byte of a multi-volume archive passes.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/stream.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/util/errors.h"

namespace zipengine {

namespace {

// A new volume needs more than this many free bytes on its drive.
constexpr int64_t kMinVolumeFree = 65536;
// Entries are copied into the volumes in blocks of this size.
constexpr int64_t kCopyBlockSize = 1000000;
// While more than this stays free beyond a write, the free space is not asked anew for it.
constexpr int64_t kFreeSpaceMargin = int64_t{64} << 20;

// Reads until `count` bytes are in or the source ends; answers the bytes read.
int64_t ReadFully(platform::TStream& source, uint8_t* buffer, int64_t count) {
    int64_t got = 0;
    while (got < count) {
        const int64_t n = source.Read(buffer + got, count - got);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

}  // namespace

int64_t TZFBaseArchiver::FreeDiskSpace(const std::string& name) const {
    // Measured where the volume goes: its folder may be another file system than the drive's
    // root (a mount point below it).
    return platform::DiskFree(platform::ExtractFilePath(platform::ExpandFileName(name)));
}

void TZFBaseArchiver::OpenVolumeFile(const std::string& name) {
    FreeArchiveStream();
    // What is made new lies under a temporary name until the archive is complete.
    if (OpenMode() == platform::fmCreate) {
        OpenStagedFile(SpanningMode() == smNone && name == FileName() ? ArchiveTarget() : name);
        return;
    }
    SetArchiveStream(platform::OpenFileStream(name, OpenMode()));
    FCurrentVolumeName = name;
}

void TZFBaseArchiver::OpenVolume(const TZFVolumeNumberInfo& info) {
    // info is often CurrentVolume itself, which this operation may change.
    const TZFVolumeNumberInfo wanted = info;

    if (SpanningMode() == smNone) {
        if (!ArchiveStream()) OpenVolumeFile(FileName());
        CurrentVolume().Number = wanted.Number;
        CurrentVolume().Kind = wanted.Kind;
        return;
    }

    if (OpenMode() == platform::fmCreate) {
        if (HasStagedFiles() && ArchiveStream() != nullptr) {
            CloseStagedVolume();
        } else {
            FreeArchiveStream();
        }
        const int64_t limit = SpanningOptions().GetVolumeSize(wanted);
        std::string name;
        bool cancel = false;
        for (;;) {
            name = FileName();
            cancel = false;
            DoRequestBlankVolume(wanted.Number, name, cancel);
            if (cancel) break;
            const int64_t free = FreeDiskSpace(name);
            if (free > kMinVolumeFree &&
                (limit <= 0 || SpanningMode() != smSpanning || free >= limit)) {
                break;
            }
            DoDiskFull(wanted.Number, name, cancel);
            if (cancel) break;
        }
        if (cancel) throw EZFException(neVolumeRequestCancelled, this);

        OpenVolumeFile(name);
        if (SpanningMode() == smSpanning) {
            std::string drive = platform::ExtractFileDrive(name);
            if (drive.empty()) drive = platform::ExtractFileDrive(platform::ExpandFileName(name));
            const std::string label =
                "pkback# " + platform::Format("%.3d", {std::max(wanted.Number, 0) + 1});
            try {
                platform::FileSystem().SetVolumeLabel(drive, label);
            } catch (const platform::Exception&) {
                // An unlabelled disk still holds a good volume.
            }
        }
        return;
    }

    if (CurrentVolume().SameVolume(wanted)) return;
    for (;;) {
        std::string name = FileName();
        bool cancel = true;
        if (wanted.IsFirst()) {
            DoRequestFirstVolume(name, cancel);
        } else if (wanted.IsLast()) {
            DoRequestLastVolume(name, cancel);
        } else {
            DoRequestMiddleVolume(wanted.Number, name, cancel);
        }
        if (cancel) break;
        if (name.empty() && SpanningMode() != smSpanning) return;
        if (platform::FileExists(name)) {
            OpenVolumeFile(name);
            CurrentVolume().Number = wanted.Number;
            CurrentVolume().Kind = wanted.Kind;
            return;
        }
    }
    throw EZFException(neVolumeRequestCancelled, this);
}

int64_t TZFBaseArchiver::WriteVolumeData(const void* buffer, int64_t count,
                                         TZFVolumeNumberInfo& info, int64_t minContiguous,
                                         platform::TMemoryStream* volumeBuffer) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (SpanningMode() == smNone) {
        return ArchiveStream() ? ArchiveStream()->Write(bytes, count) : 0;
    }

    int64_t done = 0;
    while (done < count) {
        platform::TStream* stream = ArchiveStream();
        if (!stream) return done;
        const int64_t buffered = volumeBuffer ? volumeBuffer->Size() : 0;
        const int64_t volumeSize = stream->Size();
        const bool emptyVolume = volumeSize == 0 && buffered == 0;

        // Asked anew for every volume and whenever it gets short (others may be writing to the
        // same disk); a write that comes back short forgets it.
        const int64_t left = count - done;
        if (FPass.FreeSpaceVolume != CurrentVolumeName() ||
            FPass.FreeSpace - buffered - left < kFreeSpaceMargin) {
            FPass.FreeSpace = FreeDiskSpace(CurrentVolumeName());
            FPass.FreeSpaceVolume = CurrentVolumeName();
        }
        int64_t free = FPass.FreeSpace - buffered;
        const int64_t limit = SpanningOptions().GetVolumeSize(info);
        const int64_t room = limit - volumeSize - buffered;
        if (limit != TZFSpanningOptions::kNoLimit) free = std::min(room, free);
        if (free < 0) return done;

        int64_t placed = 0;
        bool attempted = false;
        if (minContiguous == -1 || minContiguous + left <= free) {
            const int64_t n = std::min(free, left);
            if (n > 0) {
                attempted = true;
                platform::TStream& target = volumeBuffer ? *volumeBuffer : *stream;
                const int64_t before = target.Position();
                try {
                    placed = std::max<int64_t>(target.Write(bytes + done, n), 0);
                } catch (const platform::EWriteError& e) {
                    // A disk that is full ends the volume; the next one is asked for.
                    if (e.SystemError() != ENOSPC) throw;
                    placed = std::max<int64_t>(target.Position() - before, 0);
                }
                done += placed;
                if (volumeBuffer == nullptr) FPass.FreeSpace -= placed;
                if (placed < n) FPass.FreeSpaceVolume.clear();
            }
        }
        if (done >= count) break;

        // The volume is full. When it holds nothing and took nothing, a new volume only helps
        // if it can offer more room; otherwise the writer would make empty volumes for ever.
        if (emptyVolume && placed == 0) {
            if (attempted) throw EZFException(neStreamWrite, this);  // the medium refuses writes
            const int64_t needed = minContiguous == -1 ? 1 : minContiguous + left;
            bool nextMayHoldMore;
            if (limit != TZFSpanningOptions::kNoLimit && needed > limit) {
                TZFVolumeNumberInfo next = info;
                next.SetNumber(info.Number + 1);
                const int64_t nextLimit = SpanningOptions().GetVolumeSize(next);
                nextMayHoldMore = nextLimit == TZFSpanningOptions::kNoLimit || nextLimit > limit;
            } else {
                // The disk's free space stops it: only another disk can have more.
                nextMayHoldMore = SpanningMode() == smSpanning;
            }
            if (!nextMayHoldMore) throw EZFException(neStreamWrite, this);
        }

        if (volumeBuffer && volumeBuffer->Size() > 0) {
            stream->Seek(0, platform::TSeekOrigin::soEnd);
            const int64_t size = volumeBuffer->Size();
            if (stream->Write(volumeBuffer->Memory(), size) != size) {
                throw EZFException(neStreamWrite, this);
            }
            volumeBuffer->SetSize(0);
        }
        if (SpanningMode() == smSpanning) {
            if (auto* file = dynamic_cast<platform::TFileStream*>(stream)) file->Flush();
        }
        info.SetNumber(info.Number + 1);
        OpenVolume(info);
    }
    return done;
}

void TZFBaseArchiver::WriteToVolumes(const void* buffer, int64_t count, TZFVolumeNumberInfo& info,
                                     int64_t minContiguous, platform::TMemoryStream* volumeBuffer) {
    int64_t placed = 0;
    try {
        placed = WriteVolumeData(buffer, count, info, minContiguous, volumeBuffer);
    } catch (const platform::EWriteError& e) {
        throw EZFException::CreateWithCause(neStreamWrite, this, CauseOf(e));
    }
    if (placed < count) throw EZFException(neStreamWrite, this);
}

void TZFBaseArchiver::CopyToVolumes(platform::TStream& source, bool withProgress,
                                    platform::TMemoryStream* volumeBuffer, int64_t minContiguous,
                                    int64_t count, bool& abort, TZFVolumeNumberInfo& info) {
    const int64_t total = count == -1 ? source.Size() - source.Position() : count;
    if (withProgress) {
        DoCopyTempFileProgress(0, ppStart, abort);
        if (abort) return;
    }

    std::vector<uint8_t> block(static_cast<size_t>(std::clamp<int64_t>(total, 0, kCopyBlockSize)));
    int64_t done = 0;
    bool aborted = false;
    while (done < total) {
        const int64_t wanted = std::min(kCopyBlockSize, total - done);
        // A source that ends early would leave the entry short.
        if (ReadFully(source, block.data(), wanted) < wanted) {
            throw EZFException(neStreamWrite, this);
        }
        WriteToVolumes(block.data(), wanted, info, minContiguous, volumeBuffer);
        done += wanted;
        if (withProgress) {
            DoCopyTempFileProgress(static_cast<double>(done) / static_cast<double>(total) * 100.0,
                                   ppProcess, abort);
            if (abort) {
                aborted = true;
                break;
            }
        }
    }
    if (withProgress) {
        DoCopyTempFileProgress(100, ppEnd, abort);
        // The end event presets its answer afresh; an abort given during the copy must reach
        // the caller all the same, or a cut entry would be taken for a whole one.
        abort = abort || aborted;
    }
}

void TZFBaseArchiver::CreateFirstVolume() {
    if (InMemory()) {
        SetArchiveStream(std::make_unique<platform::TMemoryStream>());
    } else {
        TZFVolumeNumberInfo first;
        first.SetFirst();
        OpenVolume(first);
    }
    FDirManager = std::make_unique<TZFDirManager>(*this, true);
}

}  // namespace zipengine
