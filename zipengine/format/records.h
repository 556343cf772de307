// The on-disk records of the ZIP format as the engine writes and reads them: plain value
// structs, serialised field by field, little-endian. Decoding never reads past the bytes it is
// given; a record with too few bytes is refused.
//
//     std::array<uint8_t, kLocalFileHeaderSize> bytes = EncodeLocalFileHeader(header);
//     TCentralHeader central;
//     if (!DecodeCentralHeader(block, central)) ...   // fewer than 46 bytes
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zipengine {

constexpr uint32_t kLocalFileHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndOfCentralDirSignature = 0x06054B50;
constexpr uint32_t kZip64EndOfCentralDirSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kDataDescriptorSignature = 0x08074B50;

constexpr size_t kLocalFileHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndOfCentralDirSize = 22;
constexpr size_t kZip64EndOfCentralDirSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kDataDescriptorSize = 16;
constexpr size_t kLocalZip64ExtraSize = 20;

// Version needed / made by.
constexpr uint16_t kVersionDefault = 20;        // names in the OEM code page
constexpr uint16_t kVersionAnsiNames = 0x0B14;  // names in the ANSI code page (NTFS host)
constexpr uint16_t kVersionZip64 = 45;
// The host system in the high byte of version made by: NTFS.
constexpr uint16_t kHostNtfs = 0x0B00;

// General purpose flags.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagsDirectory = 0x0002;  // the whole flag word of a directory entry
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;  // the name and comment are UTF-8

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kFileAttrDirectory = 0x10;
constexpr uint32_t kFileAttrArchive = 0x20;

// A field that holds its all-ones value: its true value is in the Zip64 extra field.
constexpr uint32_t kMarked32 = 0xFFFFFFFF;
constexpr uint16_t kMarked16 = 0xFFFF;

struct TLocalFileHeader {
    uint32_t Signature = kLocalFileHeaderSignature;
    uint16_t VersionNeeded = 0;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint16_t Time = 0;
    uint16_t Date = 0;
    uint32_t Crc32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;
};

// The fixed 46 bytes of a central directory file header.
struct TCentralHeader {
    uint32_t Signature = kCentralHeaderSignature;
    uint16_t VersionMadeBy = 0;
    uint16_t VersionNeeded = 0;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint16_t Time = 0;
    uint16_t Date = 0;
    uint32_t Crc32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;
    uint16_t CommentLength = 0;
    uint16_t DiskNumberStart = 0;
    uint16_t InternalAttributes = 0;
    uint32_t ExternalAttributes = 0;
    uint32_t LocalHeaderOffset = 0;

    bool operator==(const TCentralHeader&) const = default;
};

struct TEndOfCentralDir {
    uint32_t Signature = kEndOfCentralDirSignature;
    uint16_t ThisDisk = 0;
    uint16_t DirectoryDisk = 0;
    uint16_t EntriesThisDisk = 0;
    uint16_t EntriesTotal = 0;
    uint32_t DirectorySize = 0;
    uint32_t DirectoryOffset = 0;
    uint16_t CommentLength = 0;
};

struct TZip64EndOfCentralDir {
    uint32_t Signature = kZip64EndOfCentralDirSignature;
    uint64_t RecordSize = kZip64EndOfCentralDirSize - 12;
    uint16_t VersionMadeBy = kVersionZip64;
    uint16_t VersionNeeded = kVersionZip64;
    uint32_t ThisDisk = 0;
    uint32_t DirectoryDisk = 0;
    uint64_t EntriesThisDisk = 0;
    uint64_t EntriesTotal = 0;
    uint64_t DirectorySize = 0;
    uint64_t DirectoryOffset = 0;
};

struct TZip64Locator {
    uint32_t Signature = kZip64LocatorSignature;
    uint32_t Zip64Disk = 0;
    uint64_t Zip64Offset = 0;
    uint32_t TotalDisks = 1;
};

struct TDataDescriptor {
    uint32_t Signature = kDataDescriptorSignature;
    uint32_t Crc32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
};

// One extra field of an entry; its data size is Data.size() (at most 65535).
struct TExtraBlock {
    uint16_t HeaderId = 0;
    std::vector<uint8_t> Data;

    bool operator==(const TExtraBlock&) const = default;
};

std::array<uint8_t, kLocalFileHeaderSize> EncodeLocalFileHeader(const TLocalFileHeader& header);
std::array<uint8_t, kCentralHeaderSize> EncodeCentralHeader(const TCentralHeader& header);
std::array<uint8_t, kEndOfCentralDirSize> EncodeEndOfCentralDir(const TEndOfCentralDir& record);
std::array<uint8_t, kZip64EndOfCentralDirSize> EncodeZip64EndOfCentralDir(
    const TZip64EndOfCentralDir& record);
std::array<uint8_t, kZip64LocatorSize> EncodeZip64Locator(const TZip64Locator& record);

// Each decoder reads its record from the start of bytes; false when bytes is too short.
// Signatures are read, not checked: the caller decides what a wrong one means.
bool DecodeLocalFileHeader(std::span<const uint8_t> bytes, TLocalFileHeader& header);
bool DecodeCentralHeader(std::span<const uint8_t> bytes, TCentralHeader& header);
bool DecodeEndOfCentralDir(std::span<const uint8_t> bytes, TEndOfCentralDir& record);
bool DecodeZip64EndOfCentralDir(std::span<const uint8_t> bytes, TZip64EndOfCentralDir& record);
bool DecodeZip64Locator(std::span<const uint8_t> bytes, TZip64Locator& record);
bool DecodeDataDescriptor(std::span<const uint8_t> bytes, TDataDescriptor& record);

}  // namespace zipengine
