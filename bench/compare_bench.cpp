// The engine's tool against Info-ZIP's zip on the jobs that matter, each run as a child process
// so that its wall time, CPU time and peak memory are its own (wait4):
//
//   split  about 120 MB of generated database files (scripts/gen_data.py), level 9, volumes of
//          2 MiB: the utility's job; ours also with --threads 1
//   small  20,000 files of 10 to 60 bytes in 50 folders, level 6, one archive file
//   large  one file of 5 GiB (sparse, made for the run and removed after it), level 9, volumes
//          of 2 MiB: ours alone, for its peak memory
//
//     build/bench/compare_bench [--benchmark_repetitions=3] [--benchmark_filter=small]
//
// A table follows the runs: per job and tool the best wall time, its CPU time, the output's
// size and the highest peak memory, and ours divided by Info-ZIP's, with the targets. The data
// is made once in the current folder (bench-data/, bench-small/); ZIP_BENCH_DATA names another
// folder for the first. The machine may be shared: the load average is shown before and after.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSmallFolders = 50;
constexpr int kSmallFilesPerFolder = 400;
constexpr int64_t kLargeFileSize = int64_t{5} << 30;
constexpr double kMiB = 1024.0 * 1024.0;

// One run of a tool, as wait4 and the clock saw it.
struct TRun {
    double Wall = 0;
    double Cpu = 0;
    int64_t Bytes = 0;
    int64_t PeakRss = 0;
};

// The best run of each job and tool: the shortest wall time, the highest peak memory.
std::map<std::string, std::map<std::string, TRun>>& Results() {
    static std::map<std::string, std::map<std::string, TRun>> results;
    return results;
}

void Record(const std::string& job, const std::string& tool, const TRun& run) {
    auto [entry, first] = Results()[job].try_emplace(tool, run);
    if (first) return;
    TRun& best = entry->second;
    const int64_t peak = std::max(best.PeakRss, run.PeakRss);
    if (run.Wall < best.Wall) best = run;
    best.PeakRss = peak;
}

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs argv in folder with its output discarded; throws unless it exits with status 0.
TRun RunChild(const std::vector<std::string>& argv, const std::string& folder) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (chdir(folder.c_str()) == 0) execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
    TRun run;
    run.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.Cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.PeakRss = static_cast<int64_t>(usage.ru_maxrss) * 1024;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv[0] + " failed (status " + std::to_string(status) + ")");
    }
    return run;
}

int64_t FolderBytes(const std::string& folder) {
    int64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) total += static_cast<int64_t>(entry.file_size());
    }
    return total;
}

// Reads every file below folder, so that each tool finds the same warm page cache.
void Warm(const std::string& folder) {
    std::vector<char> buffer(1 << 20);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
    }
}

std::string EmptyFolder(const std::string& name) {
    const std::string folder = fs::absolute(name).string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string SplitData() {
    static const std::string folder = [] {
        if (const char* given = std::getenv("ZIP_BENCH_DATA")) return std::string(given);
        const std::string made = fs::absolute("bench-data").string();
        if (!fs::exists(made + "/TermList.cfg")) {
            const std::string command = "python3 '" + std::string(ZIP_SOURCE_DIR) +
                                        "/scripts/gen_data.py' '" + made + "' > /dev/null";
            if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make " + made);
        }
        return made;
    }();
    return folder;
}

// Short lines of text, as small configuration and note files hold, the same on every run.
std::string SmallData() {
    static const std::string folder = [] {
        const std::string made = fs::absolute("bench-small").string();
        if (fs::exists(made + "/complete")) return made;
        fs::remove_all(made);
        const char* words[] = {"id", "name", "=", "on", "off", "42", "path", "user", "\n", " "};
        std::mt19937 random(16);
        for (int f = 0; f < kSmallFolders; ++f) {
            const std::string sub = made + "/dir" + std::to_string(f);
            fs::create_directories(sub);
            for (int i = 0; i < kSmallFilesPerFolder; ++i) {
                const size_t size = 10 + random() % 51;
                std::string text;
                while (text.size() < size) text += words[random() % std::size(words)];
                text.resize(size);
                std::ofstream(sub + "/f" + std::to_string(i) + ".txt", std::ios::binary) << text;
            }
        }
        std::ofstream(made + "/complete");
        return made;
    }();
    return folder;
}

std::vector<std::string> SplitMasks() {
    return {"TermList.cfg", "FileList.cfg", "*.bad", "*.dat"};
}

// The data files in the order Info-ZIP is given them (what the shell makes of the masks).
std::vector<std::string> SplitFiles(const std::string& data) {
    std::vector<std::string> files = {"TermList.cfg", "FileList.cfg"};
    for (const char* extension : {".bad", ".dat"}) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(data)) {
            if (entry.path().extension() == extension) found.push_back(entry.path().filename());
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

std::vector<std::string> Ours(const std::string& base, const std::string& archive) {
    return {ZIP_TOOL_PATH, "add", "--base", base, archive};
}

// Removes a folder whatever way the run ends.
class TRemoved {
public:
    explicit TRemoved(std::string folder) : FFolder(std::move(folder)) {}
    ~TRemoved() {
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }
    TRemoved(const TRemoved&) = delete;
    TRemoved& operator=(const TRemoved&) = delete;

private:
    std::string FFolder;
};

TRun RunJob(const std::string& job, const std::string& tool) {
    const std::string out = EmptyFolder("bench-out-" + job + "-" + tool);
    const TRemoved outRemoved(out);
    const std::string large = fs::absolute("bench-large").string();
    const TRemoved largeRemoved(large);
    std::vector<std::string> argv;
    std::string folder = out;
    if (job == "split") {
        const std::string data = SplitData();
        if (tool == "infozip") {
            argv = {"zip", "-q", "-9", "-s", "2m", out + "/TlyData.zip"};
            for (const std::string& file : SplitFiles(data)) argv.push_back(file);
            folder = data;
        } else {
            argv = Ours(data, out + "/TlyData.zip");
            for (const std::string& mask : SplitMasks()) argv.push_back(mask);
            for (const char* option : {"--level", "9", "--split", "2m", "--no-recurse"}) {
                argv.push_back(option);
            }
            if (tool == "ours-1-thread") argv.insert(argv.end(), {"--threads", "1"});
        }
    } else if (job == "small") {
        const std::string data = SmallData();
        if (tool == "infozip") {
            argv = {"zip", "-q", "-r", "-6", out + "/small.zip", "."};
            folder = data;
        } else {
            argv = Ours(data, out + "/small.zip");
            argv.insert(argv.end(), {"*", "--level", "6"});
        }
    } else {
        EmptyFolder(large);
        struct statvfs disk {};
        if (statvfs(large.c_str(), &disk) != 0 ||
            static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize) < (1 << 30)) {
            throw std::runtime_error("less than 1 GiB free for the large job's output");
        }
        // Sparse: it takes no room on the disk, and reads as zeros.
        std::ofstream(large + "/large.dat").close();
        fs::resize_file(large + "/large.dat", static_cast<uintmax_t>(kLargeFileSize));
        argv = Ours(large, out + "/Large.zip");
        argv.insert(argv.end(), {"large.dat", "--level", "9", "--split", "2m"});
    }
    if (job != "large") Warm(job == "split" ? SplitData() : SmallData());
    TRun run = RunChild(argv, folder);
    run.Bytes = FolderBytes(out);
    return run;
}

void BM_Job(benchmark::State& state, const std::string& job, const std::string& tool) {
    for (auto _ : state) {
        try {
            const TRun run = RunJob(job, tool);
            state.SetIterationTime(run.Wall);
            state.counters["cpu_s"] = run.Cpu;
            state.counters["output_bytes"] = static_cast<double>(run.Bytes);
            state.counters["peak_rss_MiB"] = static_cast<double>(run.PeakRss) / kMiB;
            Record(job, tool, run);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

std::string LoadAverage() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

void PrintTool(const std::string& tool, const TRun& run) {
    std::printf("  %-14s wall %7.2f s  cpu %7.2f s  output %12lld bytes  peak %6.1f MiB\n",
                tool.c_str(), run.Wall, run.Cpu, static_cast<long long>(run.Bytes),
                static_cast<double>(run.PeakRss) / kMiB);
}

// Ours against Info-ZIP per job, with the targets: split at most 0.50 of the wall time and
// 1.00 of the size, small at most 1.5 of the wall time, every peak under 64 MiB.
void PrintSummary(const std::string& loadBefore) {
    const std::map<std::string, double> wallTarget = {{"split", 0.50}, {"small", 1.5}};
    std::printf("\n%ld cores online; load average %s before, %s after\n",
                sysconf(_SC_NPROCESSORS_ONLN), loadBefore.c_str(), LoadAverage().c_str());
    for (const auto& [job, tools] : Results()) {
        std::printf("%s\n", job.c_str());
        for (const auto& [tool, run] : tools) PrintTool(tool, run);
        for (const auto& [tool, run] : tools) {
            const bool fits = run.PeakRss < 64 * kMiB;
            std::printf("  %-14s peak memory %s 64 MiB\n", tool.c_str(),
                        fits ? "under" : "NOT under");
        }
        auto ours = tools.find("ours");
        auto theirs = tools.find("infozip");
        if (ours == tools.end() || theirs == tools.end()) continue;
        const double wall = ours->second.Wall / theirs->second.Wall;
        const double cpu = ours->second.Cpu / theirs->second.Cpu;
        const double size =
            static_cast<double>(ours->second.Bytes) / static_cast<double>(theirs->second.Bytes);
        std::printf("  ours/infozip   wall %.3fx (target <= %.2fx)  cpu %.3fx  size %.4fx\n", wall,
                    wallTarget.count(job) ? wallTarget.at(job) : 0.0, cpu, size);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string loadBefore = LoadAverage();
    const std::pair<const char*, const char*> runs[] = {
        {"split", "ours"}, {"split", "ours-1-thread"}, {"split", "infozip"},
        {"small", "ours"}, {"small", "infozip"},       {"large", "ours"}};
    for (const auto& [job, tool] : runs) {
        benchmark::RegisterBenchmark((std::string(job) + "/" + tool).c_str(), BM_Job, job, tool)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary(loadBefore);
    return 0;
}
