/*
 * Runs the traditional ZIP stream cipher. Three 32-bit keys are seeded from the password and
 * advance by CRC and multiply steps on each plain byte. Each output byte is the plain byte XORed
 * with a key-stream byte taken from Key2.
 */
#include "zipengine/format/encryption.h"

#include "zipengine/format/crc32.h"

namespace zipengine {

TEncryptionKeys InitKeys(std::string_view password) {
    TEncryptionKeys keys{0x12345678, 0x23456789, 0x34567890};
    for (char c : password) UpdateKeys(keys, static_cast<uint8_t>(c));
    return keys;
}

void UpdateKeys(TEncryptionKeys& keys, uint8_t plain) {
    keys.Key0 = CrcByte(plain, keys.Key0);
    keys.Key1 = (keys.Key1 + (keys.Key0 & 0xFF)) * 134775813u + 1;
    keys.Key2 = CrcByte(static_cast<uint8_t>(keys.Key1 >> 24), keys.Key2);
}

uint8_t KeyStreamByte(const TEncryptionKeys& keys) {
    uint32_t t = (keys.Key2 | 2) & 0xFFFF;
    return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

uint8_t EncryptByte(TEncryptionKeys& keys, uint8_t plain) {
    // The key byte comes from the keys as they stand before this plain byte updates them.
    uint8_t key = KeyStreamByte(keys);
    UpdateKeys(keys, plain);
    return key ^ plain;
}

void EncryptBuffer(int64_t count, int64_t start, uint8_t* buffer, TEncryptionKeys& keys) {
    for (int64_t i = start; i < start + count; ++i) buffer[i] = EncryptByte(keys, buffer[i]);
}

}  // namespace zipengine
