/*
 * Turns the fixed parts of the ZIP records into fixed-size byte arrays and reads them back, one
 * field at a time in on-disk order through TByteWriter and TByteReader. The encoder and decoder of
 * a record list its fields in the same sequence, so moving or widening a field must be done in
 * both. Decoders check only the total length before reading, and leave the signature to the
 * caller. Names, extra fields and comments that follow a record are not part of these arrays.
 */
#include "zipengine/format/records.h"

#include "zipengine/format/byte_order.h"

namespace zipengine {

std::array<uint8_t, kLocalFileHeaderSize> EncodeLocalFileHeader(const TLocalFileHeader& header) {
    // The array starts at zero; the chained writes fill 4 + 2*5 + 4*3 + 2*2 = 30 bytes, which is
    // exactly kLocalFileHeaderSize.
    std::array<uint8_t, kLocalFileHeaderSize> bytes{};
    // Time precedes Date on disk. As little-endian words, this matches the packed DOS value with
    // time low and date high, so MakeDosDateTime(Date, Time) rebuilds it.
    TByteWriter(bytes)
        .U32(header.Signature)
        .U16(header.VersionNeeded)
        .U16(header.Flags)
        .U16(header.Method)
        .U16(header.Time)
        .U16(header.Date)
        .U32(header.Crc32)
        .U32(header.CompressedSize)
        .U32(header.UncompressedSize)
        .U16(header.NameLength)
        .U16(header.ExtraLength);
    return bytes;
}

std::array<uint8_t, kCentralHeaderSize> EncodeCentralHeader(const TCentralHeader& header) {
    std::array<uint8_t, kCentralHeaderSize> bytes{};
    // The central header adds version made by, comment length, disk start, attributes and the
    // local header offset: 4 + 2*6 + 4*3 + 2*5 + 4*2 = 46 bytes.
    TByteWriter(bytes)
        .U32(header.Signature)
        .U16(header.VersionMadeBy)
        .U16(header.VersionNeeded)
        .U16(header.Flags)
        .U16(header.Method)
        .U16(header.Time)
        .U16(header.Date)
        .U32(header.Crc32)
        .U32(header.CompressedSize)
        .U32(header.UncompressedSize)
        .U16(header.NameLength)
        .U16(header.ExtraLength)
        .U16(header.CommentLength)
        .U16(header.DiskNumberStart)
        .U16(header.InternalAttributes)
        .U32(header.ExternalAttributes)
        .U32(header.LocalHeaderOffset);
    return bytes;
}

std::array<uint8_t, kEndOfCentralDirSize> EncodeEndOfCentralDir(const TEndOfCentralDir& record) {
    std::array<uint8_t, kEndOfCentralDirSize> bytes{};
    // 4 + 2*4 + 4*2 + 2 = 22 bytes. The comment length closes the record, and the comment itself
    // lies after it, outside this array.
    TByteWriter(bytes)
        .U32(record.Signature)
        .U16(record.ThisDisk)
        .U16(record.DirectoryDisk)
        .U16(record.EntriesThisDisk)
        .U16(record.EntriesTotal)
        .U32(record.DirectorySize)
        .U32(record.DirectoryOffset)
        .U16(record.CommentLength);
    return bytes;
}

std::array<uint8_t, kZip64EndOfCentralDirSize> EncodeZip64EndOfCentralDir(
    const TZip64EndOfCentralDir& record) {
    std::array<uint8_t, kZip64EndOfCentralDirSize> bytes{};
    // RecordSize is written as given. Its default, 56 - 12 = 44, counts the bytes after the
    // signature and the size field itself.
    TByteWriter(bytes)
        .U32(record.Signature)
        .U64(record.RecordSize)
        .U16(record.VersionMadeBy)
        .U16(record.VersionNeeded)
        .U32(record.ThisDisk)
        .U32(record.DirectoryDisk)
        .U64(record.EntriesThisDisk)
        .U64(record.EntriesTotal)
        .U64(record.DirectorySize)
        .U64(record.DirectoryOffset);
    return bytes;
}

std::array<uint8_t, kZip64LocatorSize> EncodeZip64Locator(const TZip64Locator& record) {
    std::array<uint8_t, kZip64LocatorSize> bytes{};
    // 4 + 4 + 8 + 4 = 20 bytes.
    TByteWriter(bytes)
        .U32(record.Signature)
        .U32(record.Zip64Disk)
        .U64(record.Zip64Offset)
        .U32(record.TotalDisks);
    return bytes;
}

bool DecodeLocalFileHeader(std::span<const uint8_t> bytes, TLocalFileHeader& header) {
    // A short span is refused before any read, so the header is left unchanged on false. Bytes
    // beyond the first 30 are ignored.
    if (bytes.size() < kLocalFileHeaderSize) return false;
    TByteReader in(bytes);
    header.Signature = in.U32();
    header.VersionNeeded = in.U16();
    header.Flags = in.U16();
    header.Method = in.U16();
    header.Time = in.U16();
    header.Date = in.U16();
    header.Crc32 = in.U32();
    header.CompressedSize = in.U32();
    header.UncompressedSize = in.U32();
    header.NameLength = in.U16();
    header.ExtraLength = in.U16();
    return true;
}

bool DecodeCentralHeader(std::span<const uint8_t> bytes, TCentralHeader& header) {
    if (bytes.size() < kCentralHeaderSize) return false;
    TByteReader in(bytes);
    header.Signature = in.U32();
    header.VersionMadeBy = in.U16();
    header.VersionNeeded = in.U16();
    header.Flags = in.U16();
    header.Method = in.U16();
    header.Time = in.U16();
    header.Date = in.U16();
    header.Crc32 = in.U32();
    header.CompressedSize = in.U32();
    header.UncompressedSize = in.U32();
    header.NameLength = in.U16();
    header.ExtraLength = in.U16();
    header.CommentLength = in.U16();
    header.DiskNumberStart = in.U16();
    header.InternalAttributes = in.U16();
    header.ExternalAttributes = in.U32();
    header.LocalHeaderOffset = in.U32();
    return true;
}

bool DecodeEndOfCentralDir(std::span<const uint8_t> bytes, TEndOfCentralDir& record) {
    if (bytes.size() < kEndOfCentralDirSize) return false;
    TByteReader in(bytes);
    record.Signature = in.U32();
    record.ThisDisk = in.U16();
    record.DirectoryDisk = in.U16();
    record.EntriesThisDisk = in.U16();
    record.EntriesTotal = in.U16();
    record.DirectorySize = in.U32();
    record.DirectoryOffset = in.U32();
    record.CommentLength = in.U16();
    return true;
}

bool DecodeZip64EndOfCentralDir(std::span<const uint8_t> bytes, TZip64EndOfCentralDir& record) {
    // Only the 56 fixed bytes are read. Any further data that a larger RecordSize announces is
    // left to the caller.
    if (bytes.size() < kZip64EndOfCentralDirSize) return false;
    TByteReader in(bytes);
    record.Signature = in.U32();
    record.RecordSize = in.U64();
    record.VersionMadeBy = in.U16();
    record.VersionNeeded = in.U16();
    record.ThisDisk = in.U32();
    record.DirectoryDisk = in.U32();
    record.EntriesThisDisk = in.U64();
    record.EntriesTotal = in.U64();
    record.DirectorySize = in.U64();
    record.DirectoryOffset = in.U64();
    return true;
}

bool DecodeZip64Locator(std::span<const uint8_t> bytes, TZip64Locator& record) {
    if (bytes.size() < kZip64LocatorSize) return false;
    TByteReader in(bytes);
    record.Signature = in.U32();
    record.Zip64Disk = in.U32();
    record.Zip64Offset = in.U64();
    record.TotalDisks = in.U32();
    return true;
}

bool DecodeDataDescriptor(std::span<const uint8_t> bytes, TDataDescriptor& record) {
    // Reads the form with a leading signature and 32-bit sizes. Whether the first word is
    // kDataDescriptorSignature is for the caller to test.
    if (bytes.size() < kDataDescriptorSize) return false;
    TByteReader in(bytes);
    record.Signature = in.U32();
    record.Crc32 = in.U32();
    record.CompressedSize = in.U32();
    record.UncompressedSize = in.U32();
    return true;
}

}  // namespace zipengine
