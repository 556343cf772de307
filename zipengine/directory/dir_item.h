// One entry of the archive's directory as the engine keeps it in memory: the fixed 46 bytes of
// its central directory header, its name, comment and extra fields as read or to be written, and
// the engine's own bookkeeping for the running operation (pending mark, source, password, level).
//
// A plain value: copying an item copies its strings and extra blocks, so a copy never shares a
// buffer with the item it came from. Only the source stream is shared, by reference count.
//
//     TDirItem item;
//     item.StoredName = "data/a.dat";
//     item.Header.ExternalAttributes = kFileAttrArchive;
//     item.SourceFileName = "C:\\Tallyport\\Data\\a.dat";
//     item.Pending = 1;
//     int64_t size = item.UncompressedSize();   // the Zip64 value when the field is marked
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/stream.h"
#include "zipengine/format/records.h"

namespace zipengine {

struct TDirItem {
    // The central header as it stands in, or will be written to, the directory. Marked values
    // (0xFFFF, 0xFFFFFFFF) stay marked here; their true values are in the Zip64 fields below.
    TCentralHeader Header;
    // The name inside the archive in the ANSI code page; a folder's name ends in "/".
    std::string StoredName;
    // The name the entry had before a rename, by which its old data is found; else empty.
    std::string PreviousStoredName;
    std::string Comment;
    // Every extra field read with the entry, in file order (a Zip64 block included).
    std::vector<TExtraBlock> ExtraFields;
    // The entry carries Zip64 values (a Zip64 block was read, or the add pipeline marked it).
    bool Zip64 = false;
    int64_t Zip64UncompressedSize = 0;   // valid when Header.UncompressedSize is marked
    int64_t Zip64CompressedSize = 0;     // valid when Header.CompressedSize is marked
    int64_t Zip64LocalHeaderOffset = 0;  // valid when Header.LocalHeaderOffset is marked
    uint32_t Zip64DiskNumberStart = 0;   // valid when Header.DiskNumberStart is marked
    // 1 while the item waits to be processed by the running operation.
    uint8_t Pending = 0;
    // The password to encrypt the entry with; empty: not encrypted.
    std::string Password;
    // The caller's stream that holds the entry's data instead of a file, or null. When
    // OwnsSourceStream is set the item (with its copies) owns the stream and releases it when
    // the last of them goes. A stream the item does not own must be handed in as a non-owning
    // pointer (see BorrowSourceStream) and must outlive the item and every copy of it.
    std::shared_ptr<platform::TStream> SourceStream;
    bool OwnsSourceStream = false;
    // Where the entry's data begins in the source stream (64-bit: streams are 64-bit).
    int64_t SourceStreamStart = 0;
    // The path on disk of the file to be stored.
    std::string SourceFileName;
    // The deflate level for this entry, 0 to 9; 0 stores.
    uint8_t CompressionMode = 0;
    // What the update pass does with the item: a TZFProcessOperation value (poAdd 0, poMove 1,
    // poUpdate 3, poRename 6, poChangeAttr 7, poChangeComment 8).
    uint8_t EntryAction = 0;

    // Gives the item a stream of its own: released with the last copy of the item.
    void TakeSourceStream(std::unique_ptr<platform::TStream> stream, int64_t start) {
        SourceStream = std::move(stream);
        OwnsSourceStream = true;
        SourceStreamStart = start;
    }
    // Lends the item a caller's stream, which the caller keeps alive and frees.
    void BorrowSourceStream(platform::TStream& stream, int64_t start) {
        SourceStream =
            std::shared_ptr<platform::TStream>(std::shared_ptr<platform::TStream>(), &stream);
        OwnsSourceStream = false;
        SourceStreamStart = start;
    }

    // True when the external attributes carry the folder bit.
    bool IsDirectory() const { return (Header.ExternalAttributes & kFileAttrDirectory) != 0; }

    // The sizes, offset and disk number with the Zip64 value where the header field is marked.
    int64_t UncompressedSize() const {
        return Header.UncompressedSize == kMarked32 ? Zip64UncompressedSize
                                                    : Header.UncompressedSize;
    }
    int64_t CompressedSize() const {
        return Header.CompressedSize == kMarked32 ? Zip64CompressedSize : Header.CompressedSize;
    }
    int64_t LocalHeaderOffset() const {
        return Header.LocalHeaderOffset == kMarked32 ? Zip64LocalHeaderOffset
                                                     : Header.LocalHeaderOffset;
    }
    uint32_t DiskNumberStart() const {
        return Header.DiskNumberStart == kMarked16 ? Zip64DiskNumberStart : Header.DiskNumberStart;
    }

    // Records where the local header lies: in the 32-bit field, or marked with the true value
    // in the Zip64 field at 4 GiB or beyond, or whenever marked is true.
    void SetLocalHeaderOffset(int64_t offset, bool marked = false) {
        if (marked || offset >= int64_t{kMarked32}) {
            Zip64 = true;
            Header.LocalHeaderOffset = kMarked32;
            Zip64LocalHeaderOffset = offset;
        } else {
            Header.LocalHeaderOffset = static_cast<uint32_t>(offset);
        }
    }

    bool operator==(const TDirItem&) const = default;
};

}  // namespace zipengine
