// What an engine test runs in: a temporary drive C: (its host folder in Host), a file system that
// fails on demand, and a console that answers the engine's prompts from a script.
//
//     class MyTest : public ::testing::Test, protected testsupport::TEngineSandbox { ... };
//     Faults.SetDiskFree(1000);
//     Console.PushAnswer(platform::TModalResult::mrRetry);
#pragma once

#include <sstream>
#include <string>

#include "platform/console_gui.h"
#include "platform/file_system.h"
#include "platform/gui.h"
#include "platform/testing/fault_file_system.h"
#include "tests/support/temp_prefix.h"

namespace testsupport {

struct TEngineSandbox {
    TempWinePrefix Prefix;
    std::string Host = Prefix.MapNewDrive('C');
    platform::testing::TFaultFileSystem Faults;
    platform::TScopedFileSystem ScopedFaults{Faults};
    std::istringstream Input;
    std::ostringstream Output;
    platform::TConsoleGui Console{Input, Output, false};
    platform::TScopedGui ScopedGui{Console};
};

}  // namespace testsupport
