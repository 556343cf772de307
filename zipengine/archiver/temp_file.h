// A temporary "FC" file of the engine (a partial compressed copy of a customer's file, or the
// tail of an archive kept for a rollback): created new in the archiver's TempDir (or the
// system's temporary folder), open for reading and writing, and closed and deleted whenever the
// object goes, on every way out.
//
//     TZFTempFile temp(archiver.TempDir());
//     temp.Stream().WriteBuffer(bytes, count);
//     ...                                   // leaves no file behind, whatever happens
#pragma once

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

// A new unique temporary file name with the prefix "FC" in tempDir, or in the system's
// temporary folder when tempDir is empty; the file exists, empty, when this returns.
std::string MakeTempFileName(const std::string& tempDir);

}  // namespace zipengine
