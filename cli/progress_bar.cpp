/*
 * Draws a one-line progress display. Attach installs two archiver callbacks that store the overall
 * and per-file percentages and redraw. Draw rewrites the line after a carriage return, and Finish
 * blanks it; the destructor calls Finish so that no partial line is left. When the stream is not a
 * terminal nothing is attached, so Draw never runs and Finish does nothing. The file name is
 * escaped once per file and cut from the left to fit its column.
 */
#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "cli/name_escaping.h"
#include "platform/file_system.h"

namespace zipengine::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr size_t kNameWidth = 36;

// The name as the user knows it: a file added is named by its host path; an entry of the
// archive by its stored name.
std::string ShownName(const std::string& fileName, TZFProcessOperation operation) {
    std::optional<std::string> host;
    // Other operations show the name as reported, and so does an add whose name has no host path.
    if (operation == poAdd || operation == poMove) host = platform::FileSystem().HostPath(fileName);
    return EscapeForTerminal(host ? *host : fileName);
}

// The end of name in at most `width` bytes, led by "..." when cut, never inside a character.
std::string Tail(const std::string& name, size_t width) {
    if (name.size() <= width) return name;
    // Three bytes are kept for "...", so a long name keeps its last 33 bytes. Continuation bytes
    // are skipped forward so the cut lands on a lead byte, which can make the tail shorter.
    size_t start = name.size() - (width - 3);
    while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) ++start;
    return "..." + name.substr(start);
}

}  // namespace

TProgressBar::TProgressBar(std::FILE* out) : FOut(out), FEnabled(isatty(fileno(out)) != 0) {}

TProgressBar::~TProgressBar() {
    Finish();
}

void TProgressBar::Attach(TZFBaseArchiver& archiver) {
    if (!FEnabled) return;
    archiver.OnOverallProgress = [this](platform::TComponent*, double progress, TZFProcessOperation,
                                        TZFProgressPhase, bool&) {
        FOverall = progress;
        Draw();
    };
    archiver.OnFileProgress = [this](platform::TComponent*, const std::string& fileName,
                                     double progress, TZFProcessOperation operation,
                                     TZFProgressPhase, bool&) {
        // Recomputed only when the file changes, so the host lookup and escaping run once per file
        // instead of on every event.
        if (fileName != FWindowsName) {
            FWindowsName = fileName;
            FFileName = ShownName(fileName, operation);
        }
        FFile = progress;
        Draw();
    };
}

void TProgressBar::Draw() {
    // The fraction is rounded to the nearest cell: 50% gives 15.5, truncated to 15 of 30, and 98%
    // gives 29.9, so 29. The clamp keeps out-of-range values inside the bar.
    int filled = std::clamp(static_cast<int>(FOverall / 100.0 * kBarWidth + 0.5), 0, kBarWidth);
    const std::string name = Tail(FFileName, kNameWidth);
    std::fprintf(FOut, "\r[%s%s] %3.0f%%  %-*s %3.0f%%",
                 std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kBarWidth - filled), ' ').c_str(), FOverall,
                 static_cast<int>(kNameWidth), name.c_str(), FFile);
    std::fflush(FOut);
    // Finish relies on this flag to clear only a line that was actually drawn.
    FDrawn = true;
}

void TProgressBar::Finish() {
    if (!FDrawn) return;
    // 30 + 36 + 16 = 82 spaces cover the widest drawn line, which is 80 columns with both
    // percentages at 100.
    std::fprintf(FOut, "\r%*s\r", kBarWidth + static_cast<int>(kNameWidth) + 16, "");
    std::fflush(FOut);
    FDrawn = false;
}

}  // namespace zipengine::cli
