// What the tool tells the user goes to standard error, each message on a line of its own: a
// progress bar drawn on that line is cleared first. The user gave host paths, so files are named
// by their host paths: the reporter learns each Windows name that the tool hands to the engine
// or that the engine reports in an event, and turns exactly those names back into host paths in
// the engine's messages.
//
//     TReporter reporter(stderr, &progress);
//     zip.SetFileName(reporter.Learn(ToWindowsName(archive)));
//     ...
//     catch (const EZFException& e) { reporter.EngineError(e.Message()); }
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace zipengine::cli {

class TProgressBar;

class TReporter {
public:
    // Writes to `out`; clears `progress` (may be null) before each message.
    explicit TReporter(std::FILE* out, TProgressBar* progress = nullptr);

    // Remembers windowsName with its host path and answers windowsName.
    std::string Learn(const std::string& windowsName);
    // The host path of windowsName (remembered from now on); the name itself when no drive maps
    // it.
    std::string HostName(const std::string& windowsName);
    // text with every remembered Windows name that stands in quotes ("name" or 'name') replaced
    // by its host path.
    std::string InHostTerms(const std::string& text) const;

    // Clears the progress bar's line, so that what follows starts a line of its own.
    void ClearLine();
    // "zipengine: text" on a line of its own.
    void Error(const std::string& text);
    // "zipengine: warning: text" on a line of its own.
    void Warning(const std::string& text);
    // A message of the engine, which already begins with the tool's name, in host terms.
    void EngineError(const std::string& message);

private:
    void PrintLine(const std::string& text);

    std::FILE* FOut;
    TProgressBar* FProgress;
    std::map<std::string, std::string> FHostNames;  // Windows name -> host path
};

}  // namespace zipengine::cli
