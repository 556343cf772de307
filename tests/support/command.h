// Runs an independent tool (unzip, 7zz, python3) on what a test wrote.
#pragma once

#include <string>

namespace testsupport {

struct TCommandResult {
    int Status;          // the exit status, -1 when the command did not exit normally
    std::string Output;  // standard output and standard error together
};

TCommandResult RunCommand(const std::string& command);

}  // namespace testsupport
