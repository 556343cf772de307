// Opens arbitrary bytes as an archive, as a single file and as the last volume of a split
// archive, reading or recovering its directory. Any input must end in a directory or a clean
// exception: never a crash, a hang, a read out of bounds or an outsized allocation.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/console_gui.h"
#include "platform/exception.h"
#include "platform/gui.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"

namespace {

// A private drive C: in a temporary Wine-style prefix, and a console that answers every prompt
// with its safe default into nowhere.
struct TFuzzEnvironment {
    TFuzzEnvironment() {
        char pattern[] = "/tmp/zip-fuzz-XXXXXX";
        Prefix = mkdtemp(pattern);
        std::filesystem::create_directories(Prefix + "/dosdevices");
        std::filesystem::create_directories(Prefix + "/drive_c");
        std::filesystem::create_directory_symlink(Prefix + "/drive_c", Prefix + "/dosdevices/c:");
        setenv("WINEPREFIX", Prefix.c_str(), 1);
        Gui = std::make_unique<platform::TConsoleGui>(Input, Output, false);
        platform::SetGui(Gui.get());
    }
    ~TFuzzEnvironment() {
        platform::SetGui(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(Prefix, ignored);
    }

    void Write(const std::string& name, const uint8_t* data, size_t size) {
        std::ofstream out(Prefix + "/drive_c/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    std::string Prefix;
    std::istringstream Input;
    std::ostringstream Output;
    std::unique_ptr<platform::TConsoleGui> Gui;
};

void Open(const std::string& fileName, bool tryRepair) {
    zipengine::DEduReded zip(nullptr);
    zip.SetFileName(fileName);
    zip.SetTryRepair(tryRepair);
    try {
        zip.OpenArchive(platform::fmOpenRead | platform::fmShareDenyNone);
        zipengine::TZFDirArray& directory = zip.DirManager()->Directory();
        int64_t total = 0;
        for (int i = 0; i < directory.Count(); ++i) {
            const zipengine::TDirItem& item = directory.ItemRef(i);
            total += item.CompressedSize() + item.LocalHeaderOffset() +
                     static_cast<int64_t>(item.StoredName.size());
        }
        if (total == -1) std::abort();  // keeps the reads from being optimised away
    } catch (const platform::Exception&) {
        // A clean refusal is a good answer to a damaged file.
    }
    zip.CloseArchive();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFuzzEnvironment environment;
    environment.Write("single.zip", data, size);
    Open("C:\\single.zip", true);
    Open("C:\\single.zip", false);
    // The same bytes as the last volume of a split archive whose first volume is there too.
    environment.Write("split.zip", data, size);
    environment.Write("split.z01", data, size);
    Open("C:\\split.zip", true);
    environment.Gui->ClearDialogs();
    environment.Output.str("");
    return 0;
}
