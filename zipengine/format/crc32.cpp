#include "zipengine/format/crc32.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zipengine {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;

// Slicing tables: Tables[k][b] is the CRC of byte b followed by k zero bytes.
struct TSlicingTables {
    uint32_t Table[8][256];

    constexpr TSlicingTables() : Table{} {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t crc = b;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (kPolynomial & (0u - (crc & 1)));
            Table[0][b] = crc;
        }
        for (uint32_t b = 0; b < 256; ++b) {
            for (int k = 1; k < 8; ++k)
                Table[k][b] = (Table[k - 1][b] >> 8) ^ Table[0][Table[k - 1][b] & 0xFF];
        }
    }
};

constexpr TSlicingTables kTables;

uint32_t UpdateBytewise(uint32_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) crc = kTables.Table[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Eight bytes per step through eight tables.
uint32_t UpdateSlicing8(uint32_t crc, const uint8_t* data, size_t length) {
    const auto& t = kTables.Table;
    while (length >= 8) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, data, 4);
        std::memcpy(&high, data + 4, 4);
        if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
            low = __builtin_bswap32(low);
            high = __builtin_bswap32(high);
        }
        low ^= crc;
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
              t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        data += 8;
        length -= 8;
    }
    return UpdateBytewise(crc, data, length);
}

#if defined(__x86_64__)

// x^n mod P in the reflected bit order that carry-less folding works in, shifted to 33 bits.
constexpr uint64_t FoldConstant(int n) {
    // Remainder in the normal (non-reflected) form of P = 0x104C11DB7.
    uint64_t remainder = 1;
    for (int i = 0; i < n; ++i) {
        remainder <<= 1;
        if (remainder & 0x100000000ull) remainder ^= 0x104C11DB7ull;
    }
    uint64_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if (remainder & (1ull << bit)) reflected |= 1ull << (31 - bit);
    }
    return reflected << 1;
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x times the two constants (low and high halves), plus the next block.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i constants,
                                                             __m128i next) {
    __m128i low = _mm_clmulepi64_si128(x, constants, 0x00);
    __m128i high = _mm_clmulepi64_si128(x, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folds 64 bytes at a time with carry-less multiplication, then leaves the last 16-byte
// remainder to the tables; the CRC without pre- and post-inversion is linear, so the folded
// block has the same CRC as the data it stands for.
__attribute__((target("pclmul,sse4.1"))) uint32_t UpdateFolding(uint32_t crc, const uint8_t* data,
                                                                size_t length) {
    static constexpr uint64_t k1 = FoldConstant(4 * 128 + 32), k2 = FoldConstant(4 * 128 - 32);
    static constexpr uint64_t k3 = FoldConstant(128 + 32), k4 = FoldConstant(128 - 32);
    const __m128i fold4 = _mm_set_epi64x(static_cast<long long>(k2), static_cast<long long>(k1));
    const __m128i fold1 = _mm_set_epi64x(static_cast<long long>(k4), static_cast<long long>(k3));

    __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load(data + 16), x2 = Load(data + 32), x3 = Load(data + 48);
    data += 64;
    length -= 64;
    while (length >= 64) {
        x0 = Fold(x0, fold4, Load(data));
        x1 = Fold(x1, fold4, Load(data + 16));
        x2 = Fold(x2, fold4, Load(data + 32));
        x3 = Fold(x3, fold4, Load(data + 48));
        data += 64;
        length -= 64;
    }
    x0 = Fold(x0, fold1, x1);
    x0 = Fold(x0, fold1, x2);
    x0 = Fold(x0, fold1, x3);
    while (length >= 16) {
        x0 = Fold(x0, fold1, Load(data));
        data += 16;
        length -= 16;
    }
    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), x0);
    return UpdateSlicing8(UpdateSlicing8(0, folded, 16), data, length);
}

bool HasCarrylessMultiply() {
    static const bool supported =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

#endif

}  // namespace

const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> copy{};
        std::memcpy(copy.data(), kTables.Table[0], sizeof kTables.Table[0]);
        return copy;
    }();
    return table;
}

uint32_t UpdateCrc32(uint32_t crc, const void* buffer, int64_t length) {
    if (buffer == nullptr || length <= 0) return crc;
    const auto* data = static_cast<const uint8_t*>(buffer);
    auto size = static_cast<size_t>(length);
#if defined(__x86_64__)
    if (size >= 256 && HasCarrylessMultiply()) return UpdateFolding(crc, data, size);
#endif
    return UpdateSlicing8(crc, data, size);
}

}  // namespace zipengine
