// How fast a mask is matched, in the worst case the matcher is built for: many stars against a
// long name that almost matches. The time must grow with the name's length times the mask's, not
// with the ways of placing the stars (about C(2000, 29) for the longest case here):
//     build/bench/mask_bench
#include <benchmark/benchmark.h>

#include <string>

#include "zipengine/util/mask.h"

namespace {

std::string Repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// 29 star-led items ("*a*a...*ab") against a name of N letters "a" that lacks the final "b".
void BM_ManyStarsNoMatch(benchmark::State& state) {
    const std::string name(static_cast<size_t>(state.range(0)), 'a');
    const std::string mask = Repeat("*a", 29) + "b";
    for (auto _ : state) benchmark::DoNotOptimize(zipengine::MatchesMask(name, mask));
    state.SetComplexityN(state.range(0));
}

// The same with the "b" at the end of the name: a match found after the longest search.
void BM_ManyStarsMatch(benchmark::State& state) {
    const std::string name = std::string(static_cast<size_t>(state.range(0)), 'a') + "b";
    const std::string mask = Repeat("*a", 29) + "b";
    for (auto _ : state) benchmark::DoNotOptimize(zipengine::MatchesMask(name, mask));
    state.SetComplexityN(state.range(0));
}

// A compiled mask as the collector uses it, against an ordinary file name.
void BM_CompiledMaskOnAFileName(benchmark::State& state) {
    const zipengine::TMask mask("*.dat");
    for (auto _ : state) benchmark::DoNotOptimize(mask.Matches("Kundenstamm_2024.DAT"));
}

BENCHMARK(BM_ManyStarsNoMatch)->RangeMultiplier(2)->Range(250, 2000)->Complexity(benchmark::oN);
BENCHMARK(BM_ManyStarsMatch)->RangeMultiplier(2)->Range(250, 2000)->Complexity(benchmark::oN);
BENCHMARK(BM_CompiledMaskOnAFileName);

}  // namespace
