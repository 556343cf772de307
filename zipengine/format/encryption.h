// Traditional PKWARE encryption of ZIP entries (encryption only: the engine has no decryption).
// One set of keys per entry; the 12-byte header is encrypted first with the same keys:
//
//     zipengine::TEncryptionKeys keys = zipengine::InitKeys(password);
//     zipengine::EncryptBuffer(12, 0, header, keys);
//     zipengine::EncryptBuffer(count, 0, data, keys);   // the key state carries on
#pragma once

#include <cstdint>
#include <string_view>

namespace zipengine {

struct TEncryptionKeys {
    uint32_t Key0;
    uint32_t Key1;
    uint32_t Key2;
};

// The keys after the password's bytes (as stored, no conversion) have passed through UpdateKeys.
TEncryptionKeys InitKeys(std::string_view password);

// Advances the keys by one plain byte.
void UpdateKeys(TEncryptionKeys& keys, uint8_t plain);

// The next byte of the key stream.
uint8_t KeyStreamByte(const TEncryptionKeys& keys);

// Encrypts one byte; the keys advance with the plain byte.
uint8_t EncryptByte(TEncryptionKeys& keys, uint8_t plain);

// Encrypts buffer[start .. start + count - 1] in place, in ascending order.
void EncryptBuffer(int64_t count, int64_t start, uint8_t* buffer, TEncryptionKeys& keys);

}  // namespace zipengine
