// Little-endian reads and writes of the ZIP format's integer fields, one field at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zipengine {

inline void PutU16(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32(uint8_t* out, uint32_t value) {
    PutU16(out, static_cast<uint16_t>(value));
    PutU16(out + 2, static_cast<uint16_t>(value >> 16));
}

inline void PutU64(uint8_t* out, uint64_t value) {
    PutU32(out, static_cast<uint32_t>(value));
    PutU32(out + 4, static_cast<uint32_t>(value >> 32));
}

inline uint16_t GetU16(const uint8_t* in) {
    return static_cast<uint16_t>(in[0] | in[1] << 8);
}

inline uint32_t GetU32(const uint8_t* in) {
    return GetU16(in) | static_cast<uint32_t>(GetU16(in + 2)) << 16;
}

inline uint64_t GetU64(const uint8_t* in) {
    return GetU32(in) | static_cast<uint64_t>(GetU32(in + 4)) << 32;
}

// Writes fields one after the other into a fixed buffer.
class TByteWriter {
public:
    explicit TByteWriter(std::span<uint8_t> out) : FOut(out) {}
    TByteWriter& U16(uint16_t value) {
        PutU16(Take(2), value);
        return *this;
    }
    TByteWriter& U32(uint32_t value) {
        PutU32(Take(4), value);
        return *this;
    }
    TByteWriter& U64(uint64_t value) {
        PutU64(Take(8), value);
        return *this;
    }
    size_t Written() const { return FPos; }

private:
    // The caller sizes the buffer for its record; overrunning it is a programming error.
    uint8_t* Take(size_t n) {
        if (FPos + n > FOut.size()) __builtin_trap();
        uint8_t* at = FOut.data() + FPos;
        FPos += n;
        return at;
    }
    std::span<uint8_t> FOut;
    size_t FPos = 0;
};

// Reads fields one after the other from bytes that may be short or hostile: a read that would
// pass the end yields 0 and marks the reader as exhausted instead.
class TByteReader {
public:
    explicit TByteReader(std::span<const uint8_t> in) : FIn(in) {}
    uint16_t U16() { return Has(2) ? GetU16(Take(2)) : Fail<uint16_t>(); }
    uint32_t U32() { return Has(4) ? GetU32(Take(4)) : Fail<uint32_t>(); }
    uint64_t U64() { return Has(8) ? GetU64(Take(8)) : Fail<uint64_t>(); }
    bool Has(size_t n) const { return n <= FIn.size() - FPos; }
    size_t Position() const { return FPos; }
    size_t Remaining() const { return FIn.size() - FPos; }
    // False once any read has run past the end.
    bool Ok() const { return FOk; }

private:
    const uint8_t* Take(size_t n) {
        const uint8_t* at = FIn.data() + FPos;
        FPos += n;
        return at;
    }
    template <typename T>
    T Fail() {
        FOk = false;
        FPos = FIn.size();
        return 0;
    }
    std::span<const uint8_t> FIn;
    size_t FPos = 0;
    bool FOk = true;
};

}  // namespace zipengine
