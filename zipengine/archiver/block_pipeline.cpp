/*
 * Runs one entry's blocks over the pool by index. FFree is a stack of free indices and FInFlight a
 * queue in submission order, so NextBlock hands out FFree.back(), Submit moves that index to the
 * queue's back, and Oldest and ReleaseOldest take the queue's front. Each non-last deflate block's
 * data is folded into FTail, which becomes the next block's dictionary.
 */
#include "zipengine/archiver/block_pipeline.h"

#include <algorithm>
#include <cstring>

namespace zipengine {

TZFBlockPipeline::TZFBlockPipeline(TZFDeflatePool& pool, int level, bool deflate, int64_t size)
    : FPool(pool),
      FLevel(level),
      FDeflate(deflate),
      FOnCaller(!deflate || size <= static_cast<int64_t>(kDeflateBlockSize)) {
    // Pushed in reverse so that the first NextBlock hands out block 0.
    for (int i = pool.BlockCount() - 1; i >= 0; --i) FFree.push_back(i);
    FPool.SetInUse(true);
}

TZFBlockPipeline::~TZFBlockPipeline() {
    // A worker may still read a block's buffers: they must outlive its work.
    for (int index : FInFlight) FPool.Wait(FPool.Block(index));
    FPool.SetInUse(false);
}

TDeflateBlock& TZFBlockPipeline::NextBlock() {
    TDeflateBlock& block = FPool.Block(FFree.back());
    block.Level = FLevel;
    block.Deflate = FDeflate;
    block.DictionaryLength = FDeflate ? FTailLength : 0;
    if (block.DictionaryLength > 0) {
        std::memcpy(block.Dictionary(), FTail.data(), block.DictionaryLength);
    }
    return block;
}

void TZFBlockPipeline::Submit(TDeflateBlock& block, size_t length, bool last) {
    block.Length = length;
    block.Last = last;
    // The strategy is chosen once, from the first block's data, and only when blocks go to
    // workers; otherwise it stays 0.
    if (!FStarted && !FOnCaller) FStrategy = FPool.ChooseStrategy(block.Data(), length, FLevel);
    FStarted = true;
    block.Strategy = FStrategy;
    if (FDeflate && !last) KeepTail(block.Data(), length);
    // Uses FFree.back() again, so the block submitted must be the one NextBlock just returned.
    FInFlight.push_back(FFree.back());
    FFree.pop_back();
    if (FOnCaller) {
        FPool.Run(block);
    } else {
        FPool.Post(block);
    }
}

TDeflateBlock* TZFBlockPipeline::Oldest(bool wait) {
    if (FInFlight.empty()) return nullptr;
    TDeflateBlock& block = FPool.Block(FInFlight.front());
    if (wait) {
        FPool.Wait(block);
    } else if (!FPool.IsDone(block)) {
        return nullptr;
    }
    return &block;
}

void TZFBlockPipeline::ReleaseOldest() {
    FFree.push_back(FInFlight.front());
    FInFlight.pop_front();
}

void TZFBlockPipeline::KeepTail(const uint8_t* data, size_t length) {
    FTail.resize(kDeflateWindowSize);  // only an entry of several blocks needs it
    if (length >= kDeflateWindowSize) {
        std::memcpy(FTail.data(), data + length - kDeflateWindowSize, kDeflateWindowSize);
        FTailLength = kDeflateWindowSize;
        return;
    }
    // With a full W-byte tail and a 100-byte block, the newest W-100 old bytes move to the front
    // and the new 100 follow, so the tail ends at W again.
    const size_t keep = std::min(FTailLength, kDeflateWindowSize - length);
    std::memmove(FTail.data(), FTail.data() + FTailLength - keep, keep);
    std::memcpy(FTail.data() + keep, data, length);
    FTailLength = keep + length;
}

}  // namespace zipengine
