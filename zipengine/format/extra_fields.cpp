/*
 * Reads and writes the extra-field area of ZIP headers as blocks of ID, size and data. It also
 * builds and reads the Zip64 field, whose values follow the header fields that hold their all-ones
 * mark. ParseZip64Field, CentralZip64FieldSize and EncodeCentralZip64Field all test the same
 * marked fields in the same order. A change to one of these tests must be made in all three, or
 * sizes and contents disagree.
 */
#include "zipengine/format/extra_fields.h"

#include <algorithm>

#include "zipengine/format/byte_order.h"

namespace zipengine {

std::vector<TExtraBlock> ParseExtraFields(std::span<const uint8_t> bytes) {
    std::vector<TExtraBlock> blocks;
    size_t position = 0;
    // The loop ends when fewer than 4 bytes remain, so 1 to 3 trailing bytes are dropped. The
    // subtraction cannot wrap, because the clamp below never lets position pass the size.
    while (bytes.size() - position >= 4) {
        TExtraBlock block;
        block.HeaderId = GetU16(bytes.data() + position);
        // Example: with 10 bytes left and a claimed size of 20, the block keeps 6 bytes of data,
        // and position then reaches the end.
        size_t size =
            std::min<size_t>(GetU16(bytes.data() + position + 2), bytes.size() - position - 4);
        const uint8_t* data = bytes.data() + position + 4;
        block.Data.assign(data, data + size);
        blocks.push_back(std::move(block));
        position += 4 + size;
    }
    return blocks;
}

void AppendExtraBlock(std::vector<uint8_t>& out, const TExtraBlock& block) {
    size_t at = out.size();
    out.resize(at + 4);
    PutU16(out.data() + at, block.HeaderId);
    PutU16(out.data() + at + 2, static_cast<uint16_t>(block.Data.size()));
    out.insert(out.end(), block.Data.begin(), block.Data.end());
}

TZip64Fields ParseZip64Field(std::span<const uint8_t> data, const TCentralHeader& header) {
    TZip64Fields values;
    TByteReader in(data);
    // The values stand in a fixed order: once one is cut short, none after it can be there.
    bool complete = true;
    // Each marked value takes 8 bytes only while every earlier one fit. One short value sets
    // complete to false and stops all later reads, the disk number included.
    auto take64 = [&](bool marked, std::optional<uint64_t>& value) {
        if (!marked || !complete) return;
        complete = in.Has(8);
        if (complete) value = in.U64();
    };
    take64(header.UncompressedSize == kMarked32, values.UncompressedSize);
    take64(header.CompressedSize == kMarked32, values.CompressedSize);
    take64(header.LocalHeaderOffset == kMarked32, values.LocalHeaderOffset);
    if (header.DiskNumberStart == kMarked16 && complete && in.Has(4))
        values.DiskNumberStart = in.U32();
    return values;
}

uint16_t CentralZip64FieldSize(const TCentralHeader& header) {
    uint16_t size = 0;
    if (header.UncompressedSize == kMarked32) size += 8;
    if (header.CompressedSize == kMarked32) size += 8;
    if (header.LocalHeaderOffset == kMarked32) size += 8;
    if (header.DiskNumberStart == kMarked16) size += 4;
    // Example: a marked uncompressed size and a marked offset give 16 data bytes, plus 4 for ID
    // and size, for 20 in all.
    return size > 0 ? size + 4 : 0;
}

std::vector<uint8_t> EncodeCentralZip64Field(const TCentralHeader& header,
                                             const TZip64Fields& values) {
    uint16_t size = CentralZip64FieldSize(header);
    std::vector<uint8_t> out(size);
    if (size == 0) return out;
    TByteWriter writer(out);
    writer.U16(kZip64ExtraId).U16(static_cast<uint16_t>(size - 4));
    if (header.UncompressedSize == kMarked32) writer.U64(values.UncompressedSize.value_or(0));
    if (header.CompressedSize == kMarked32) writer.U64(values.CompressedSize.value_or(0));
    if (header.LocalHeaderOffset == kMarked32) writer.U64(values.LocalHeaderOffset.value_or(0));
    if (header.DiskNumberStart == kMarked16) writer.U32(values.DiskNumberStart.value_or(0));
    return out;
}

std::array<uint8_t, kLocalZip64ExtraSize> EncodeLocalZip64Field(uint64_t uncompressedSize,
                                                                uint64_t compressedSize) {
    std::array<uint8_t, kLocalZip64ExtraSize> out{};
    TByteWriter(out).U16(kZip64ExtraId).U16(16).U64(uncompressedSize).U64(compressedSize);
    return out;
}

}  // namespace zipengine
