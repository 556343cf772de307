// Makes a folder the process's current folder for the lifetime of the object, then goes back.
// Tests of operations that could touch the current folder run inside a sandbox folder with it.
//
//     testsupport::TScopedCurrentFolder inside(sandbox + "/cwd");
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TScopedCurrentFolder {
public:
    explicit TScopedCurrentFolder(const std::string& folder)
        : FSaved(std::filesystem::current_path()) {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~TScopedCurrentFolder() { std::filesystem::current_path(FSaved); }
    TScopedCurrentFolder(const TScopedCurrentFolder&) = delete;
    TScopedCurrentFolder& operator=(const TScopedCurrentFolder&) = delete;

private:
    std::filesystem::path FSaved;
};

}  // namespace testsupport
