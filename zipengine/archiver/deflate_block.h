// One block of an entry's data and the work done on it: its CRC-32 and, for a deflated entry,
// its piece of the entry's raw deflate stream. An entry's data is cut into blocks of
// kDeflateBlockSize bytes; each block is deflated in a stream of its own, primed with the 32 KiB
// of data before it, and ends with a sync flush (the last one with the stream's end), so that
// the blocks, written in order, make one ordinary deflate stream. Where the blocks begin depends
// on the data alone, so the stream is the same whichever thread deflates which block.
//
//     TRawDeflater deflater;
//     deflater.Prepare(9);                       // ECompressionError for a level outside 0..9
//     block.Level = 9; block.Deflate = true; block.Last = true;
//     std::memcpy(block.Data(), bytes, length); block.Length = length;
//     CompressDeflateBlock(block, deflater);     // block.Crc, block.Output()
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

struct z_stream_s;

namespace zipengine {

// The data of one entry is deflated in blocks of this many bytes (the last one may be shorter).
constexpr size_t kDeflateBlockSize = 256 * 1024;
// The window of deflate: each block is primed with this much of the data before it.
constexpr size_t kDeflateWindowSize = 32 * 1024;
// How much of an entry's first block decides the deflate strategy of the whole entry.
constexpr size_t kStrategySampleSize = 32 * 1024;

// A raw deflate stream (no zlib header, no Adler-32) that is used again for block after block,
// so that zlib's state is allocated once per thread rather than once per entry. deflateEnd runs
// exactly once.
class TRawDeflater {
public:
    TRawDeflater();
    ~TRawDeflater();
    TRawDeflater(const TRawDeflater&) = delete;
    TRawDeflater& operator=(const TRawDeflater&) = delete;

    // Makes the stream a fresh one of `level` and zlib's `strategy`; raises ECompressionError
    // when zlib refuses them.
    void Prepare(int level, int strategy);
    z_stream_s& Stream() { return *FStream; }

private:
    std::unique_ptr<z_stream_s> FStream;
    bool FOpen = false;
    int FLevel = -1;
    int FStrategy = -1;
};

// A block's buffers and results. The buffers are kept from block to block, so that a run of
// blocks allocates nothing.
struct TDeflateBlock {
    // Set by whoever fills the block.
    int Level = 0;
    int Strategy = 0;     // zlib's strategy: the default one, or filtered data
    bool Deflate = true;  // false: the block is stored as it is (only its CRC is computed)
    bool Last = false;    // the block ends the entry's data: it ends the deflate stream
    size_t Length = 0;    // bytes of data
    size_t DictionaryLength = 0;

    // Set by CompressDeflateBlock.
    uint32_t Crc = 0;  // the CRC-32 of the block's data alone
    size_t OutputLength = 0;
    std::exception_ptr Failure;

    // Posted to a pool and not compressed yet; read and written under the pool's lock only.
    bool Pending = false;

    TDeflateBlock();
    // Where the block's data goes (room for kDeflateBlockSize bytes), and the dictionary right
    // before it (room for kDeflateWindowSize bytes).
    uint8_t* Data() { return FBuffer.data() + kDeflateWindowSize; }
    const uint8_t* Data() const { return FBuffer.data() + kDeflateWindowSize; }
    uint8_t* Dictionary() { return Data() - DictionaryLength; }
    // The bytes that go into the archive: the deflated data, or the data itself when stored.
    uint8_t* Output() { return Deflate ? FOutput.data() : Data(); }
    std::vector<uint8_t>& OutputBuffer() { return FOutput; }

private:
    std::vector<uint8_t> FBuffer;
    std::vector<uint8_t> FOutput;
};

// Computes block.Crc and, when block.Deflate, deflates the block with deflater (primed with its
// dictionary; a sync flush at its end, or the end of the stream for the last block). A failure
// is kept in block.Failure (ECompressionError for a zlib error) rather than raised.
void CompressDeflateBlock(TDeflateBlock& block, TRawDeflater& deflater) noexcept;

// The zlib strategy that deflates `length` bytes of data (the start of an entry) at `level` to
// fewer bytes: the default one, or the one for filtered data, which suits tables of records
// (about 1.4 % smaller on typical database files) but not text or programs (4-8 % larger).
// Deflating the sample both ways costs little beside the entry, and the choice depends on the
// data alone. Levels below 4 do not tell the strategies apart.
int ChooseDeflateStrategy(const uint8_t* data, size_t length, int level, TRawDeflater& deflater);

}  // namespace zipengine
