/*
 * Computes each block's CRC-32 and, for a deflated block, its piece of raw deflate output.
 * TRawDeflater keeps one zlib stream alive and only resets it while level and strategy stay the
 * same. CompressDeflateBlock stores results and failures in the block instead of raising.
 * ChooseDeflateStrategy deflates a sample with both strategies through the same deflater and keeps
 * the smaller result.
 */
#include "zipengine/archiver/deflate_block.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zipengine/archiver/compression_error.h"
#include "zipengine/format/crc32.h"

namespace zipengine {

namespace {

// Raw deflate: negative window bits leave out zlib's header and Adler-32 trailer.
constexpr int kRawWindowBits = -15;
constexpr int kMemLevel = 8;
// Room for a block's deflated form: deflate's worst case for stored data, the sync flush and
// some to spare; CompressDeflateBlock grows it should deflate still ask for more.
constexpr size_t kOutputRoom = kDeflateBlockSize + kDeflateBlockSize / 8 + 64;

// zlib's allocation hooks: calloc hands zlib zeroed memory, and the opaque argument is ignored.
voidpf ZeroedAlloc(voidpf, uInt items, uInt size) {
    return std::calloc(items, size);
}
void FreeZeroed(voidpf, voidpf address) {
    std::free(address);
}

// Deflates the block's data into its output buffer.
void DeflateInto(TDeflateBlock& block, z_stream& stream) {
    // The bytes right before Data() fill the window, so matches can reach back into the previous
    // block. The first block has no dictionary.
    if (block.DictionaryLength > 0 &&
        deflateSetDictionary(&stream, block.Dictionary(),
                             static_cast<uInt>(block.DictionaryLength)) != Z_OK) {
        throw ECompressionError();
    }
    std::vector<uint8_t>& output = block.OutputBuffer();
    stream.next_in = block.Data();
    stream.avail_in = static_cast<uInt>(block.Length);
    // A sync flush ends the output on a byte boundary, so the next block's output can follow it
    // directly. Only the last block ends the stream.
    const int flush = block.Last ? Z_FINISH : Z_SYNC_FLUSH;
    size_t produced = 0;
    for (;;) {
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(output.size() - produced);
        const int result = deflate(&stream, flush);
        // Z_BUF_ERROR only means no progress was possible, such as when the output is full, so the
        // loop grows the buffer and tries again.
        if (result < 0 && result != Z_BUF_ERROR) throw ECompressionError();
        produced = output.size() - stream.avail_out;
        // A full buffer may still hold back flushed bytes, so only room left over proves a sync
        // flush is done. Each retry doubles the buffer, for example 294976 to 589952 bytes.
        if (block.Last ? result == Z_STREAM_END : stream.avail_out != 0) break;
        output.resize(output.size() * 2);
    }
    block.OutputLength = produced;
}

}  // namespace

TRawDeflater::TRawDeflater() = default;

TRawDeflater::~TRawDeflater() {
    if (FOpen) deflateEnd(FStream.get());
}

// Ending and re-initialising the stream happens only when the level or strategy changes.
void TRawDeflater::Prepare(int level, int strategy) {
    if (FOpen && level == FLevel && strategy == FStrategy) {
        if (deflateReset(FStream.get()) != Z_OK) throw ECompressionError();
        return;
    }
    if (FOpen) deflateEnd(FStream.get());
    FOpen = false;
    if (FStream == nullptr) FStream = std::make_unique<z_stream>();
    *FStream = z_stream{};
    FStream->zalloc = ZeroedAlloc;
    FStream->zfree = FreeZeroed;
    FStream->opaque = nullptr;
    if (deflateInit2(FStream.get(), level, Z_DEFLATED, kRawWindowBits, kMemLevel, strategy) !=
        Z_OK) {
        // A failed initialisation has freed what it allocated.
        throw ECompressionError();
    }
    FOpen = true;
    FLevel = level;
    FStrategy = strategy;
}

TDeflateBlock::TDeflateBlock()
    : FBuffer(kDeflateWindowSize + kDeflateBlockSize), FOutput(kOutputRoom) {}

void CompressDeflateBlock(TDeflateBlock& block, TRawDeflater& deflater) noexcept {
    block.Failure = nullptr;
    // A stored block's output is its data, so the output length starts at Length. DeflateInto
    // replaces it.
    block.OutputLength = block.Length;
    try {
        block.Crc = ~UpdateCrc32(0xFFFFFFFF, block.Data(), static_cast<int64_t>(block.Length));
        if (!block.Deflate) return;
        deflater.Prepare(block.Level, block.Strategy);
        DeflateInto(block, deflater.Stream());
    } catch (...) {
        block.Failure = std::current_exception();
    }
}

int ChooseDeflateStrategy(const uint8_t* data, size_t length, int level, TRawDeflater& deflater) {
    constexpr int kMinLevelTellingApart = 4;
    // Below level 4 the default strategy is returned without deflating anything.
    if (level < kMinLevelTellingApart) return Z_DEFAULT_STRATEGY;
    TDeflateBlock sample;
    sample.Level = level;
    // Last makes each trial a complete stream ending with Z_FINISH, so the two lengths compare
    // like for like.
    sample.Last = true;
    sample.Length = std::min(length, kStrategySampleSize);
    std::memcpy(sample.Data(), data, sample.Length);
    size_t lengths[2] = {};
    const int strategies[2] = {Z_DEFAULT_STRATEGY, Z_FILTERED};
    for (int i = 0; i < 2; ++i) {
        sample.Strategy = strategies[i];
        CompressDeflateBlock(sample, deflater);
        if (sample.Failure) std::rethrow_exception(sample.Failure);
        lengths[i] = sample.OutputLength;
    }
    // On a tie, the default strategy is kept.
    return lengths[1] < lengths[0] ? Z_FILTERED : Z_DEFAULT_STRATEGY;
}

}  // namespace zipengine
