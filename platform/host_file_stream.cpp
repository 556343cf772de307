/*
 * Opens host files as streams and enforces Windows share modes between opens with
 * open-file-description locks on four bytes near the top of the offset range. OpenHostFile turns
 * the mode into a share request and opens and checks the file. It then takes the locks on a
 * separate read-only descriptor, or on the data descriptor when that one reads. Conflict checks
 * and locking happen under one whole-file flock(), so two opens cannot both pass the check. The
 * returned stream owns both descriptors and keeps its locks while it lives, and IsHostFileOpen
 * probes the same bytes.
 */
#include "platform/host_file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/exception.h"
#include "platform/format.h"

namespace platform {

namespace {

// Share state lives in lock bytes far beyond any real data: one byte each for "open for
// reading", "open for writing", "denies reading" and "denies writing". Every open holds shared
// locks on the bytes that describe it and first checks that no other open holds a conflicting
// byte; a whole-file flock() makes the check and the locking one step across processes.
constexpr off_t kLockBase = LLONG_MAX - 16;
// Offsets from kLockBase. Each access byte is checked against its matching deny byte, and each
// deny byte against its access byte.
enum TLockByte : off_t { lbAccessRead = 0, lbAccessWrite = 1, lbDenyRead = 2, lbDenyWrite = 3 };

struct TShareRequest {
    bool Read = false;
    bool Write = false;
    bool DenyRead = false;
    bool DenyWrite = false;
};

// The low two bits give the access and bits 4 to 7 the sharing. fmOpenRead reads only, fmOpenWrite
// writes only, and other values do both. For example, fmOpenWrite | fmShareDenyWrite gives Write
// and DenyWrite. fmCreate, compared as a whole value, asks for all four bytes, and sharing values
// not named in the switch deny both.
TShareRequest RequestOf(uint16_t mode) {
    TShareRequest request;
    if (mode == fmCreate) return {true, true, true, true};
    uint16_t access = mode & 0x3;
    request.Read = access != fmOpenWrite;
    request.Write = access != fmOpenRead;
    switch (mode & 0xF0) {
        case fmShareDenyWrite:
            request.DenyWrite = true;
            break;
        case fmShareDenyRead:
            request.DenyRead = true;
            break;
        case fmShareDenyNone:
            break;
        default:
            request.DenyRead = request.DenyWrite = true;
            break;  // compat and exclusive
    }
    return request;
}

// What taking the share locks came to.
enum class TShareResult : uint8_t { srTaken, srConflict, srFailed };

// Whether another open holds a lock on the bytes; errno is set when the system cannot tell.
std::optional<bool> OtherHolds(int fd, off_t byte, off_t length = 1) {
    // A write-lock probe is blocked by any lock, shared or not, that another open file description
    // holds. The probing description's own locks never block it, so an open never conflicts with
    // itself.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kLockBase + byte;
    probe.l_len = length;
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return std::nullopt;
    return probe.l_type != F_UNLCK;
}

// A shared lock, so many opens can hold a byte at once while each still shows up to the others'
// probes.
bool Hold(int fd, off_t byte) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBase + byte;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Takes the share locks on lockFd. A lock the system refuses (a file system without locks)
// fails the open: an open that went on unlocked would let others overwrite what it writes.
TShareResult AcquireShare(int lockFd, const TShareRequest& request) {
    // The exclusive flock waits for any other open that is between its check and its locking, so
    // checking and locking act as one step.
    if (flock(lockFd, LOCK_EX) != 0) return TShareResult::srFailed;
    TShareResult result = TShareResult::srTaken;
    // Wanted access is checked against others denying it, and a wanted denial against others
    // already holding that access. With an earlier open holding lbDenyWrite, a new fmOpenWrite
    // open finds that byte at the second entry and gets srConflict.
    const std::pair<bool, TLockByte> checks[] = {{request.Read, lbDenyRead},
                                                 {request.Write, lbDenyWrite},
                                                 {request.DenyRead, lbAccessRead},
                                                 {request.DenyWrite, lbAccessWrite}};
    for (const auto& [wanted, byte] : checks) {
        if (!wanted) continue;
        std::optional<bool> held = OtherHolds(lockFd, byte);
        if (!held) result = TShareResult::srFailed;
        if (held && *held) result = TShareResult::srConflict;
        if (result != TShareResult::srTaken) break;
    }
    const std::pair<bool, TLockByte> holds[] = {{request.Read, lbAccessRead},
                                                {request.Write, lbAccessWrite},
                                                {request.DenyRead, lbDenyRead},
                                                {request.DenyWrite, lbDenyWrite}};
    // Locks are taken only when every check passed. A refused lock gives srFailed and stops the
    // rest, and the locks already taken stay until the descriptor closes.
    for (const auto& [wanted, byte] : holds) {
        if (result == TShareResult::srTaken && wanted && !Hold(lockFd, byte)) {
            result = TShareResult::srFailed;
        }
    }
    // Keeps the errno of a failed probe or lock across the unlock, because OpenHostFile reports it
    // for srFailed.
    const int savedErrno = errno;
    flock(lockFd, LOCK_UN);
    errno = savedErrno;
    return result;
}

// Move-only owner of a descriptor, with -1 meaning none. It closes the descriptor on destruction
// and on Reset.
class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd&& other) noexcept : FFd(other.Release()) {}
    TFd& operator=(TFd&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }
    void Reset(int fd = -1) {
        if (FFd >= 0) close(FFd);
        FFd = fd;
    }

private:
    int FFd;
};

class THostFileStream : public TFileStream {
public:
    THostFileStream(std::string name, TFd fd, TFd lockFd)
        : FName(std::move(name)), FFd(std::move(fd)), FLockFd(std::move(lockFd)) {}

    // Loops until count bytes arrive or the file ends, retrying reads cut short by a signal. For
    // count 100 with 30 bytes left, the reads give 30 and then 0, and 30 is returned.
    int64_t Read(void* buffer, int64_t count) override {
        int64_t done = 0;
        auto* bytes = static_cast<uint8_t*>(buffer);
        while (done < count) {
            ssize_t n = read(FFd.Get(), bytes + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EReadError(Failure("Cannot read", errno), errno);
            if (n == 0) break;
            done += n;
        }
        return done;
    }

    // Continues partial writes from where they stopped. A zero-byte write ends the loop and
    // returns the short total.
    int64_t Write(const void* buffer, int64_t count) override {
        int64_t done = 0;
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        while (done < count) {
            ssize_t n = write(FFd.Get(), bytes + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            // A full disk takes what fits, then refuses with ENOSPC: the reason goes up.
            if (n < 0) throw EWriteError(Failure("Cannot write", errno), errno);
            if (n == 0) break;
            done += n;
        }
        return done;
    }

    // Between two host streams the kernel copies from the source's current offset to this one's,
    // and moves both offsets. Other sources and non-positive counts use the TStream copy.
    int64_t CopyFrom(TStream& source, int64_t count) override {
        auto* from = dynamic_cast<THostFileStream*>(&source);
        if (from == nullptr || count <= 0) return TStream::CopyFrom(source, count);
        int64_t left = count;
        while (left > 0) {
            ssize_t n = copy_file_range(from->FFd.Get(), nullptr, FFd.Get(), nullptr,
                                        static_cast<size_t>(left), 0);
            if (n < 0 && errno == EINTR) continue;
            // Between file systems, or where the system cannot copy: the bytes pass through here.
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) &&
                left == count) {
                // The generic copy is used only while nothing has been copied. After a partial
                // kernel copy both offsets have moved, so a later failure is raised instead.
                return TStream::CopyFrom(source, count);
            }
            if (n < 0) throw EWriteError(Failure("Cannot write", errno), errno);
            if (n == 0) throw EReadError("Stream read error");
            left -= n;
        }
        return count;
    }

    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
        off_t position = lseek(FFd.Get(), static_cast<off_t>(offset), whence);
        if (position < 0) throw EStreamError(Failure("Cannot seek in", errno), errno);
        return position;
    }

    // fstat also sees writes made through other descriptors.
    int64_t Size() override {
        struct stat st {};
        if (fstat(FFd.Get(), &st) != 0) return TStream::Size();
        return st.st_size;
    }

    // A position past the new end is brought back to it. Position 500 after SetSize(100) becomes
    // 100.
    void SetSize(int64_t size) override {
        if (ftruncate(FFd.Get(), static_cast<off_t>(size)) != 0) {
            throw EWriteError(Failure("Cannot set the size of", errno), errno);
        }
        if (Position() > size) Seek(size, TSeekOrigin::soBeginning);
    }

    const std::string& FileName() const override { return FName; }

    void Flush() override {
        if (fsync(FFd.Get()) != 0) throw EWriteError(Failure("Cannot flush", errno), errno);
    }

private:
    // "<what> "<file>": <the system's reason>".
    std::string Failure(const char* what, int error) const {
        return Format("%s \"%s\": %s", {what, FName, strerror(error)});
    }

    std::string FName;
    TFd FFd;
    TFd FLockFd;  // holds the share locks for as long as the stream lives
};

[[noreturn]] void RaiseOpenError(uint16_t mode, const std::string& name, const std::string& reason,
                                 int error = 0) {
    if (mode == fmCreate)
        throw EFCreateError(Format("Cannot create file \"%s\". %s", {name, reason}), error, reason);
    throw EFOpenError(Format("Cannot open file \"%s\". %s", {name, reason}), error, reason);
}

std::string ErrnoText(int error) {
    switch (error) {
        case ENOENT:
            return "The system cannot find the file specified";
        case EACCES:
        case EPERM:
        case EROFS:
            return "Access is denied";
        case EISDIR:
            return "The file is a folder";
        default:
            return strerror(error);
    }
}

}  // namespace

// Truncation waits until the share locks are held, so a refused create leaves another open's data
// untouched.
std::unique_ptr<TFileStream> OpenHostFile(const std::string& windowsName,
                                          const std::string& hostPath, uint16_t mode) {
    TShareRequest request = RequestOf(mode);
    int flags = O_CLOEXEC | (request.Read && request.Write ? O_RDWR
                             : request.Write               ? O_WRONLY
                                                           : O_RDONLY);
    if (mode == fmCreate) flags |= O_CREAT;
    TFd fd(open(hostPath.c_str(), flags, 0666));
    if (fd.Get() < 0) RaiseOpenError(mode, windowsName, ErrnoText(errno), errno);
    struct stat st {};
    // A failed fstat leaves st zeroed, which reads as not a regular file. A folder opened for
    // reading passes open(), so it is caught here.
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) RaiseOpenError(mode, windowsName, ErrnoText(EISDIR), EISDIR);
        RaiseOpenError(mode, windowsName, "Not a regular file");
    }
    // Read locks need a descriptor open for reading; the data descriptor may be write-only.
    TFd lockFd(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
    // Without a lock descriptor (for example, with no read permission), a data descriptor opened
    // for reading takes the locks. A write-only open of an unreadable file is refused.
    const int lockOn = lockFd.Get() >= 0 ? lockFd.Get() : request.Read ? fd.Get() : -1;
    if (lockOn < 0) {
        RaiseOpenError(mode, windowsName, "The file cannot be locked: " + ErrnoText(EACCES),
                       EACCES);
    }
    switch (AcquireShare(lockOn, request)) {
        case TShareResult::srTaken:
            break;
        case TShareResult::srConflict:
            RaiseOpenError(
                mode, windowsName,
                "The process cannot access the file because it is being used by another process");
        case TShareResult::srFailed: {
            const int error = errno;
            RaiseOpenError(mode, windowsName,
                           std::string("The file cannot be locked: ") + strerror(error), error);
        }
    }
    if (mode == fmCreate && ftruncate(fd.Get(), 0) != 0)
        RaiseOpenError(mode, windowsName, ErrnoText(errno), errno);
    // Otherwise the locks sit on the data descriptor, which the stream owns anyway.
    return std::make_unique<THostFileStream>(windowsName, std::move(fd),
                                             lockFd.Get() >= 0 ? std::move(lockFd) : TFd());
}

// A fresh open has its own description, so the probe sees the locks of every other open. A file
// that cannot be opened for reading counts as not open.
bool IsHostFileOpen(const std::string& hostPath) {
    TFd probe(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
    // Where the system keeps no locks, no open of ours can hold the file.
    return probe.Get() >= 0 && OtherHolds(probe.Get(), 0, 4).value_or(false);
}

}  // namespace platform
