// The framework's streams: a seekable 64-bit byte stream, the in-memory stream, and the file
// stream that the file system opens with a Windows file mode.
//
//     auto file = platform::OpenFileStream("C:\\Data\\a.bin", platform::fmCreate);
//     file->WriteBuffer(bytes.data(), bytes.size());   // raises EWriteError on a short write
//     file->SetPosition(0);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// File modes: access in the low two bits, sharing in bits 4 to 6, or fmCreate.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;
// Creates the file, or truncates an existing one, for reading and writing, sharing nothing.
constexpr uint16_t fmCreate = 0xFFFF;

enum class TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; answers how many were read (0 at the end). A file whose read the
    // system refuses raises EReadError with the system's reason.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; answers how many were written. A file whose write the system
    // refuses (a full disk among others) raises EWriteError with the system's reason.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position and answers the new one.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    // Makes the stream exactly `size` bytes long; the position stays unless it lay beyond.
    virtual void SetSize(int64_t size) = 0;
    virtual int64_t Size();

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    // Read and Write that raise EReadError / EWriteError unless every byte moved.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);

    // Copies count bytes from source's position (count 0 copies nothing: a copy of "the rest"
    // that computes 0 must not turn into a copy of everything); answers the bytes copied and
    // raises EReadError / EWriteError on a short transfer. Files on one host file system are
    // copied inside the system, without passing through this process.
    virtual int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream held in memory; it grows as it is written.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }

    // The bytes held; valid until the next write or SetSize.
    uint8_t* Memory() { return FData.data(); }
    const std::vector<uint8_t>& Bytes() const { return FData; }
    void Clear();

    // Replaces the content with the whole of source (from its start); the position becomes 0.
    void LoadFromStream(TStream& source);
    // Writes the whole content to dest at dest's position.
    void SaveToStream(TStream& dest);

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// A file opened through the file system (see file_system.h).
class TFileStream : public TStream {
public:
    // The Windows name the file was opened by.
    virtual const std::string& FileName() const = 0;
    // Writes the operating system's buffers of the file to the disk.
    virtual void Flush() = 0;
};

// Opens or creates a file by its Windows name with a file mode (see above); raises EFOpenError,
// or EFCreateError with fmCreate, when it cannot. A shorthand for FileSystem().OpenFile().
std::unique_ptr<TFileStream> OpenFileStream(const std::string& fileName, uint16_t mode);

}  // namespace platform
