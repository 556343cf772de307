/*
 * Gives TStream generic operations built only on its virtual Read, Write and Seek, and implements
 * TMemoryStream over a byte vector with its own position. ReadBuffer and WriteBuffer turn short
 * transfers into exceptions, and CopyFrom moves data in chunks through those two. OpenFileStream
 * hands file opening to the file system.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exception.h"
#include "platform/file_system.h"

namespace platform {

namespace {

// CopyFrom's buffer never exceeds this 1 MiB, whatever count is.
constexpr int64_t kCopyChunk = 1 << 20;

}  // namespace

// Costs three seeks and restores the position. TMemoryStream overrides it with the vector's size.
int64_t TStream::Size() {
    int64_t position = Seek(0, TSeekOrigin::soCurrent);
    int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count <= 0) return 0;
    // The buffer is sized to the first chunk, so a 10-byte copy allocates 10 bytes and a 3 MiB
    // copy makes three 1 MiB passes through one buffer.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kCopyChunk)));
    for (int64_t left = count; left > 0;) {
        int64_t chunk = std::min(left, kCopyChunk);
        source.ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        left -= chunk;
    }
    return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // The position may lie past the end after a Seek; then nothing is available, and Read returns
    // 0 without moving.
    int64_t available = std::max<int64_t>(0, Size() - FPosition);
    int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Writing past the end grows the data, and resize zero-fills any gap: size 4, position 10,
    // writing 2 bytes gives size 12 with bytes 4 to 9 zero.
    if (FPosition + count > Size()) FData.resize(static_cast<size_t>(FPosition + count));
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0
                   : origin == TSeekOrigin::soCurrent ? FPosition
                                                      : Size();
    // Negative results clamp to 0; positions past the end are allowed.
    FPosition = std::max<int64_t>(0, base + offset);
    return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
    FData.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    FPosition = std::min(FPosition, Size());
}

void TMemoryStream::Clear() {
    FData.clear();
    // Releases the capacity too, not only the bytes.
    FData.shrink_to_fit();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    // Reads source from its start, whatever its position was, with the buffer sized from
    // source.Size(). A short read raises EReadError.
    source.SetPosition(0);
    int64_t size = source.Size();
    FData.assign(static_cast<size_t>(size), 0);
    source.ReadBuffer(FData.data(), size);
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) {
    dest.WriteBuffer(FData.data(), Size());
}

std::unique_ptr<TFileStream> OpenFileStream(const std::string& fileName, uint16_t mode) {
    return FileSystem().OpenFile(fileName, mode);
}

}  // namespace platform
