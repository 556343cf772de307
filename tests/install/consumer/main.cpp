// Creates an archive of one file with the installed engine: consumer ARCHIVE FOLDER (host paths).
#include <cstdio>

#include "platform/exception.h"
#include "platform/file_system.h"
#include "zipengine/archiver/base_archiver.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    zipengine::DEduReded zip(nullptr);
    try {
        zip.SetFileName(*platform::FileSystem().WindowsPath(argv[1]));
        zip.SetBaseDir(*platform::FileSystem().WindowsPath(argv[2]));
        zip.FileMasks().Add("*.*");
        zip.OpenArchive();
        zip.AddFiles();
        zip.CloseArchive();
    } catch (const platform::Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}
