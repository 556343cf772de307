// The blocks of one entry on their way through a TZFDeflatePool: handed out in data order,
// compressed on whichever thread is free, and given back in the same order, so that the caller
// writes the entry's stream as one. At most the pool's BlockCount() blocks are in flight.
//
//     TZFBlockPipeline pipeline(pool, 9, /*deflate=*/true, size);
//     while (more) {
//         while (!pipeline.HasFreeBlock()) Write(*pipeline.Oldest(true)), pipeline.ReleaseOldest();
//         TDeflateBlock& block = pipeline.NextBlock();
//         read into block.Data() ...
//         pipeline.Submit(block, length, last);
//     }
//     while (TDeflateBlock* done = pipeline.Oldest(true)) Write(*done), pipeline.ReleaseOldest();
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "zipengine/archiver/deflate_pool.h"

namespace zipengine {

class TZFBlockPipeline {
public:
    // One entry of `size` bytes at deflate `level` (stored when deflate is false). An entry of a
    // single block, and a stored one, is compressed on the calling thread: handing it over would
    // gain nothing.
    TZFBlockPipeline(TZFDeflatePool& pool, int level, bool deflate, int64_t size);
    // Waits for the blocks still in flight; what they made is dropped.
    ~TZFBlockPipeline();
    TZFBlockPipeline(const TZFBlockPipeline&) = delete;
    TZFBlockPipeline& operator=(const TZFBlockPipeline&) = delete;

    bool HasFreeBlock() const { return !FFree.empty(); }
    // The block to fill next (only while HasFreeBlock()), primed with the data before it. It
    // stays free until it is submitted.
    TDeflateBlock& NextBlock();
    // Sends the block from NextBlock, holding `length` bytes of data, to be compressed; `last`
    // when it ends the entry. The first block of an entry of several blocks decides the
    // entry's deflate strategy (ChooseDeflateStrategy).
    void Submit(TDeflateBlock& block, size_t length, bool last);

    // The oldest block in flight once it is compressed, waiting for it when `wait` is set;
    // nullptr when no block is in flight, or when it is not finished and `wait` is not set.
    TDeflateBlock* Oldest(bool wait);
    // Frees the oldest block once its output is written.
    void ReleaseOldest();

private:
    // Keeps the last kDeflateWindowSize bytes of the data so far: the next block's dictionary.
    void KeepTail(const uint8_t* data, size_t length);

    TZFDeflatePool& FPool;
    int FLevel;
    bool FDeflate;
    bool FOnCaller;
    int FStrategy = 0;  // zlib's default strategy until the first block chooses
    bool FStarted = false;
    std::deque<int> FInFlight;
    std::vector<int> FFree;
    std::vector<uint8_t> FTail;
    size_t FTailLength = 0;
};

}  // namespace zipengine
