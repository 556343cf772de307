// A temporary "FC" file of the engine (a partial compressed copy of a customer's file, or the
// tail of an archive kept for a rollback): created new in the archiver's TempDir (or the
// system's temporary folder), open for reading and writing, and closed and deleted whenever the
// object goes, on every way out.
//
//     TZFTempFile temp(archiver.TempDir());
//     temp.Stream().WriteBuffer(bytes, count);
//     ...                                   // leaves no file behind, whatever happens
//
// TZFSpillStream holds bytes in memory and moves them into such a file only when they outgrow
// a limit, so that a small entry costs no file at all:
//
//     TZFSpillStream entry(archiver.TempDir(), 8 << 20);
//     entry.WriteBuffer(bytes, count);      // a file "FC....tmp" appears beyond 8 MiB only
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/stream.h"

namespace zipengine {

class TZFTempFile {
public:
    // Creates the file; raises platform::EFCreateError when it cannot.
    explicit TZFTempFile(const std::string& tempDir);
    ~TZFTempFile();
    TZFTempFile(const TZFTempFile&) = delete;
    TZFTempFile& operator=(const TZFTempFile&) = delete;

    const std::string& FileName() const { return FFileName; }
    platform::TFileStream& Stream() { return *FStream; }

    // Closes and deletes the file now; answers whether it is gone.
    bool Delete();

private:
    std::string FFileName;
    std::unique_ptr<platform::TFileStream> FStream;
    bool FDeleted = false;
};

// A stream in memory up to memoryLimit bytes; a write that would take it beyond moves what it
// holds into a new TZFTempFile in tempDir and goes on there. The file is deleted with the
// stream. A file that cannot be made raises platform::EFCreateError from that write; one that
// takes fewer bytes than offered makes the write come back short, as a full disk does.
class TZFSpillStream : public platform::TStream {
public:
    TZFSpillStream(std::string tempDir, int64_t memoryLimit);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t Size() override;

    // The bytes are in a temporary file now.
    bool Spilled() const { return FFile != nullptr; }
    // While not spilled: the bytes held (valid until the next write).
    const uint8_t* Memory() { return FMemory.Memory(); }

private:
    platform::TStream& Current();
    // Moves the bytes into a new temporary file at the same position; false when the file took
    // fewer of them.
    bool Spill();

    std::string FTempDir;
    int64_t FMemoryLimit;
    platform::TMemoryStream FMemory;
    std::unique_ptr<TZFTempFile> FFile;
};

// A new unique temporary file name with the prefix "FC" in tempDir, or in the system's
// temporary folder when tempDir is empty; the file exists, empty, when this returns.
std::string MakeTempFileName(const std::string& tempDir);

}  // namespace zipengine
