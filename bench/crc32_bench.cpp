// Our CRC-32 against zlib's crc32() on the same buffers, in one run:
//     build/bench/crc32_bench
// Both must give the same value; ours must be at least as fast.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "zipengine/format/crc32.h"

namespace {

const std::vector<uint8_t>& Buffer(size_t size) {
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(16 << 20);
        std::mt19937 random(7);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        return bytes;
    }();
    static std::vector<uint8_t> view;
    view.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
    return view;
}

void BM_UpdateCrc32(benchmark::State& state) {
    const auto& data = Buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            zipengine::UpdateCrc32(0xFFFFFFFF, data.data(), static_cast<int64_t>(data.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
    const auto& data = Buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The block sizes the engine uses (512 KiB, 1.5 MiB) and small header-sized pieces.
BENCHMARK(BM_UpdateCrc32)->Arg(46)->Arg(4096)->Arg(512 << 10)->Arg(1536 << 10);
BENCHMARK(BM_ZlibCrc32)->Arg(46)->Arg(4096)->Arg(512 << 10)->Arg(1536 << 10);

}  // namespace
