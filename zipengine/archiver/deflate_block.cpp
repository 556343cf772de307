#include "zipengine/archiver/deflate_block.h"

#include <zlib.h>

#include <cstdlib>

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

voidpf ZeroedAlloc(voidpf, uInt items, uInt size) {
    return std::calloc(items, size);
}
void FreeZeroed(voidpf, voidpf address) {
    std::free(address);
}

// Deflates the block's data into its output buffer.
void DeflateInto(TDeflateBlock& block, z_stream& stream) {
    if (block.DictionaryLength > 0 &&
        deflateSetDictionary(&stream, block.Dictionary(),
                             static_cast<uInt>(block.DictionaryLength)) != Z_OK) {
        throw ECompressionError();
    }
    std::vector<uint8_t>& output = block.OutputBuffer();
    stream.next_in = block.Data();
    stream.avail_in = static_cast<uInt>(block.Length);
    const int flush = block.Last ? Z_FINISH : Z_SYNC_FLUSH;
    size_t produced = 0;
    for (;;) {
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(output.size() - produced);
        const int result = deflate(&stream, flush);
        if (result < 0 && result != Z_BUF_ERROR) throw ECompressionError();
        produced = output.size() - stream.avail_out;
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

void TRawDeflater::Prepare(int level) {
    if (FOpen && level == FLevel) {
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
    if (deflateInit2(FStream.get(), level, Z_DEFLATED, kRawWindowBits, kMemLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        // A failed initialisation has freed what it allocated.
        throw ECompressionError();
    }
    FOpen = true;
    FLevel = level;
}

TDeflateBlock::TDeflateBlock()
    : FBuffer(kDeflateWindowSize + kDeflateBlockSize), FOutput(kOutputRoom) {}

void CompressDeflateBlock(TDeflateBlock& block, TRawDeflater& deflater) noexcept {
    block.Failure = nullptr;
    block.OutputLength = block.Length;
    try {
        block.Crc = ~UpdateCrc32(0xFFFFFFFF, block.Data(), static_cast<int64_t>(block.Length));
        if (!block.Deflate) return;
        deflater.Prepare(block.Level);
        DeflateInto(block, deflater.Stream());
    } catch (...) {
        block.Failure = std::current_exception();
    }
}

}  // namespace zipengine
