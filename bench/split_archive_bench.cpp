// Creating a split archive with the utility's settings (level 9, 2,097,152-byte volumes), side
// by side in one run with Info-ZIP's `zip -9 -s 2m` on the same files and with a bare zlib loop
// over the same blocks (no I/O, no CRC, no volumes):
//
//     build/bench/split_archive_bench [--benchmark_repetitions=3]
//
// The data folder (about 120 MB made by the project's own generator, scripts/gen_data.py) is
// generated once into bench-data/ in the current folder; ZIP_BENCH_DATA names another folder.
// Counters: output bytes and the process's peak resident memory after the engine ran.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "zipengine/archiver/base_archiver.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kMasks = {"TermList.cfg", "FileList.cfg", "*.bad", "*.dat"};

std::string DataFolder() {
    static const std::string folder = [] {
        if (const char* given = std::getenv("ZIP_BENCH_DATA")) return std::string(given);
        std::string made = fs::absolute("bench-data").string();
        if (!fs::exists(made + "/TermList.cfg")) {
            std::string script = std::string(ZIP_SOURCE_DIR) + "/scripts/gen_data.py";
            std::string command = "python3 '" + script + "' '" + made + "' > /dev/null";
            if (std::system(command.c_str()) != 0)
                throw std::runtime_error("cannot make the data: " + command);
        }
        return made;
    }();
    return folder;
}

std::string OutputFolder(const std::string& name) {
    std::string folder = fs::absolute("bench-out-" + name).string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

int64_t FolderBytes(const std::string& folder) {
    int64_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        total += static_cast<int64_t>(entry.file_size());
    return total;
}

int64_t PeakMemoryBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

void BM_EngineSplitArchive(benchmark::State& state) {
    std::string data = DataFolder();
    std::string out;
    for (auto _ : state) {
        state.PauseTiming();
        out = OutputFolder("engine");
        state.ResumeTiming();
        zipengine::DEduReded zip(nullptr);
        zip.SetCompressionLevel(zipengine::clMax);
        zip.SetSpanningMode(zipengine::smSplitting);
        zip.SpanningOptions().SetAdvancedNaming(false);
        zip.SpanningOptions().SetVolumeSize(zipengine::vsCustom);
        zip.SpanningOptions().SetCustomVolumeSize(2097152);
        zip.Options().SetRecurse(false);
        zip.Options().SetStorePath(zipengine::spNoPath);
        std::string dataName = *platform::FileSystem().WindowsPath(data) + "\\";
        zip.SetFileName(*platform::FileSystem().WindowsPath(out + "/TlyData.zip"));
        zip.SetBaseDir(dataName);
        for (const std::string& mask : kMasks) zip.FileMasks().Add(dataName + mask);
        zip.OpenArchive(platform::fmCreate);
        zip.AddFiles();
        zip.CloseArchive();
    }
    state.counters["output_bytes"] = static_cast<double>(FolderBytes(out));
    state.counters["peak_rss_bytes"] = static_cast<double>(PeakMemoryBytes());
}

void BM_InfoZipSplitArchive(benchmark::State& state) {
    std::string data = DataFolder();
    std::string out;
    for (auto _ : state) {
        state.PauseTiming();
        out = OutputFolder("infozip");
        state.ResumeTiming();
        std::string command = "cd '" + data + "' && zip -q -9 -s 2m '" + out +
                              "/TlyData.zip' TermList.cfg FileList.cfg *.bad *.dat";
        if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
    }
    state.counters["output_bytes"] = static_cast<double>(FolderBytes(out));
}

// What the data costs to deflate alone: the same level, blocks and sync flushes as the engine.
void BM_BareZlibLoop(benchmark::State& state) {
    std::string data = DataFolder();
    const size_t blockSize = 0x180000;
    std::vector<char> input(blockSize);
    std::vector<unsigned char> output(blockSize + blockSize / 10 + 1024);
    int64_t produced = 0;
    for (auto _ : state) {
        produced = 0;
        for (const auto& entry : fs::directory_iterator(data)) {
            std::ifstream in(entry.path(), std::ios::binary);
            z_stream stream{};
            deflateInit(&stream, 9);
            int64_t left = static_cast<int64_t>(entry.file_size());
            while (left > 0) {
                in.read(input.data(),
                        static_cast<std::streamsize>(std::min<int64_t>(left, blockSize)));
                auto got = static_cast<uInt>(in.gcount());
                left -= got;
                stream.next_in = reinterpret_cast<Bytef*>(input.data());
                stream.avail_in = got;
                stream.next_out = output.data();
                stream.avail_out = static_cast<uInt>(output.size());
                deflate(&stream, left > 0 ? Z_SYNC_FLUSH : Z_FINISH);
                produced += static_cast<int64_t>(output.size() - stream.avail_out);
            }
            deflateEnd(&stream);
        }
    }
    state.counters["output_bytes"] = static_cast<double>(produced);
}

BENCHMARK(BM_EngineSplitArchive)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_InfoZipSplitArchive)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BareZlibLoop)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
