/*
 * Maps Windows names to host paths and prints messages through that map. HostName fills the map on
 * first lookup, and Learn only primes it. InHostTerms rewrites quoted occurrences of the
 * remembered names in engine text. Every message passes through PrintLine, which clears the
 * progress line, escapes each line for the terminal and flushes.
 */
#include "cli/reporter.h"

#include <optional>

#include "cli/name_escaping.h"
#include "cli/progress_bar.h"
#include "platform/file_system.h"

namespace zipengine::cli {

TReporter::TReporter(std::FILE* out, TProgressBar* progress) : FOut(out), FProgress(progress) {}

std::string TReporter::Learn(const std::string& windowsName) {
    HostName(windowsName);
    return windowsName;
}

std::string TReporter::HostName(const std::string& windowsName) {
    if (auto known = FHostNames.find(windowsName); known != FHostNames.end()) return known->second;
    std::optional<std::string> host = platform::FileSystem().HostPath(windowsName);
    // An unmapped name is not remembered, so it is looked up again next time and never rewritten
    // by InHostTerms.
    if (!host) return windowsName;
    FHostNames.emplace(windowsName, *host);
    return *host;
}

std::string TReporter::InHostTerms(const std::string& text) const {
    std::string result = text;
    for (const auto& [windows, host] : FHostNames) {
        // Only a whole quoted name: a remembered folder must not rewrite the start of a longer
        // name that nobody reported.
        for (const char quote : {'"', '\''}) {
            const std::string quoted = quote + windows + quote;
            for (size_t at = result.find(quoted); at != std::string::npos;
                 at = result.find(quoted, at + host.size() + 2)) {
                result.replace(at + 1, windows.size(), host);
            }
        }
    }
    return result;
}

void TReporter::ClearLine() {
    // Without a progress bar there is nothing to clear.
    if (FProgress != nullptr) FProgress->Finish();
}

void TReporter::Error(const std::string& text) {
    PrintLine("zipengine: " + text);
}

void TReporter::Warning(const std::string& text) {
    PrintLine("zipengine: warning: " + text);
}

void TReporter::EngineError(const std::string& message) {
    PrintLine(InHostTerms(message));
}

void TReporter::PrintLine(const std::string& text) {
    ClearLine();
    std::fprintf(FOut, "%s\n", EscapeLinesForTerminal(text).c_str());
    std::fflush(FOut);
}

}  // namespace zipengine::cli
