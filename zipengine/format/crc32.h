// CRC-32 of ZIP (ISO 3309, the reflected polynomial 0xEDB88320). The caller starts the running
// value at 0xFFFFFFFF and inverts it after the last byte; the update does neither:
//
//     uint32_t crc = 0xFFFFFFFF;
//     crc = zipengine::UpdateCrc32(crc, block.data(), block.size());   // once per block
//     uint32_t final = ~crc;
#pragma once

#include <array>
#include <cstdint>

namespace zipengine {

// The standard table: entry 1 is 0x77073096, entry 255 is 0x2D02EF8D.
const std::array<uint32_t, 256>& CrcTable();

// Runs crc over length bytes of buffer; a null buffer or a length of 0 or less returns crc.
uint32_t UpdateCrc32(uint32_t crc, const void* buffer, int64_t length);

// The same step for one byte.
inline uint32_t CrcByte(uint8_t byte, uint32_t crc) {
    return CrcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace zipengine
