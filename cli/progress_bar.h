// A progress line on a terminal, fed by the archiver's progress events: the overall percentage
// as a bar, and the file being stored (by its host path) with its own percentage.
#pragma once

#include <cstdio>
#include <string>

#include "zipengine/archiver/base_archiver.h"

namespace zipengine::cli {

class TProgressBar {
public:
    // Draws on `out` only when it is a terminal.
    explicit TProgressBar(std::FILE* out);
    ~TProgressBar();

    // Listens to the archiver's file and overall progress.
    void Attach(TZFBaseArchiver& archiver);
    // Clears the line (at the end, or before an error is printed).
    void Finish();

private:
    void Draw();

    std::FILE* FOut;
    bool FEnabled;
    double FOverall = 0;
    double FFile = 0;
    std::string FWindowsName;  // as the engine reports it
    std::string FFileName;     // as it is shown
    bool FDrawn = false;
};

}  // namespace zipengine::cli
