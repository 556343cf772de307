#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>

namespace zipengine::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr size_t kNameWidth = 36;

}  // namespace

TProgressBar::TProgressBar(std::FILE* out) : FOut(out), FEnabled(isatty(fileno(out)) != 0) {}

TProgressBar::~TProgressBar() { Finish(); }

void TProgressBar::Attach(TZFBaseArchiver& archiver) {
    if (!FEnabled) return;
    archiver.OnOverallProgress = [this](platform::TComponent*, double progress, TZFProcessOperation,
                                        TZFProgressPhase, bool&) {
        FOverall = progress;
        Draw();
    };
    archiver.OnFileProgress = [this](platform::TComponent*, const std::string& fileName, double progress,
                                     TZFProcessOperation, TZFProgressPhase, bool&) {
        FFileName = fileName;
        FFile = progress;
        Draw();
    };
}

void TProgressBar::Draw() {
    int filled = std::clamp(static_cast<int>(FOverall / 100.0 * kBarWidth + 0.5), 0, kBarWidth);
    std::string name = FFileName.size() > kNameWidth ? "..." + FFileName.substr(FFileName.size() - kNameWidth + 3)
                                                     : FFileName;
    std::fprintf(FOut, "\r[%s%s] %3.0f%%  %-*s %3.0f%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kBarWidth - filled), ' ').c_str(), FOverall,
                 static_cast<int>(kNameWidth), name.c_str(), FFile);
    std::fflush(FOut);
    FDrawn = true;
}

void TProgressBar::Finish() {
    if (!FDrawn) return;
    std::fprintf(FOut, "\r%*s\r", kBarWidth + static_cast<int>(kNameWidth) + 16, "");
    std::fflush(FOut);
    FDrawn = false;
}

}  // namespace zipengine::cli
