// The extra fields of a header, and the Zip64 extended information field that carries the true
// values of marked header fields.
//
//     std::vector<TExtraBlock> blocks = ParseExtraFields(extraBytes);   // never reads past them
//     TZip64Fields values = ParseZip64Field(block.Data, header);       // only the marked fields
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zipengine/format/records.h"

namespace zipengine {

// Splits an extra field area into blocks in file order. A block that claims more data than is
// left is cut to what is left; fewer than 4 bytes left end the area.
std::vector<TExtraBlock> ParseExtraFields(std::span<const uint8_t> bytes);

// Appends a block as it is written: header ID, data size, data.
void AppendExtraBlock(std::vector<uint8_t>& out, const TExtraBlock& block);

// The values a Zip64 field holds, each present only when its header field is marked.
struct TZip64Fields {
    std::optional<uint64_t> UncompressedSize;
    std::optional<uint64_t> CompressedSize;
    std::optional<uint64_t> LocalHeaderOffset;
    std::optional<uint32_t> DiskNumberStart;
};

// Reads the values for the marked fields of header, in the field's fixed order; a value is
// taken only when all of its bytes lie inside data, so a short field gives only what fits.
TZip64Fields ParseZip64Field(std::span<const uint8_t> data, const TCentralHeader& header);

// The size of the central Zip64 field that header's marked fields need: 0 when none is marked,
// else 4 plus 8 per marked size or offset plus 4 for a marked disk number.
uint16_t CentralZip64FieldSize(const TCentralHeader& header);

// The central Zip64 field for header's marked fields, taking the values from `values` (a marked
// field without a value is written as 0). Empty when nothing is marked.
std::vector<uint8_t> EncodeCentralZip64Field(const TCentralHeader& header,
                                             const TZip64Fields& values);

// The 20-byte local Zip64 field: ID 0x0001, size 16, uncompressed and compressed size.
std::array<uint8_t, kLocalZip64ExtraSize> EncodeLocalZip64Field(uint64_t uncompressedSize,
                                                                uint64_t compressedSize);

}  // namespace zipengine
