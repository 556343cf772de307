/*
 * Provides throwaway folders for tests. TempDir makes a unique folder under the system temp
 * directory and removes it with its whole content on destruction. TempWinePrefix points WINEPREFIX
 * at its folder and restores the earlier value afterwards. It maps drive letters as symlinks under
 * dosdevices and writes the registry files there. WriteFile and ReadFile move whole files as raw
 * bytes.
 */
#include "tests/support/temp_prefix.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs the string's writable buffer.
    std::string pattern = (fs::temp_directory_path() / "zip-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

TempDir::~TempDir() {
    // Every error is swallowed so that the destructor never throws.
    std::error_code ignored;
    // Tests may leave read-only files and folders behind; make everything removable first.
    for (auto it = fs::recursive_directory_iterator(FPath, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Symlinks are skipped because permissions follow them and would change their targets
        // outside the folder.
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(FPath, ignored);
}

TempWinePrefix::TempWinePrefix() {
    // Records whether the variable existed at all, so that an unset one is unset again rather than
    // set to empty.
    if (const char* old = std::getenv("WINEPREFIX"); old != nullptr) {
        FHadPrefix = true;
        FOldPrefix = old;
    }
    fs::create_directories(fs::path(Path()) / "dosdevices");
    setenv("WINEPREFIX", Path().c_str(), 1);
}

TempWinePrefix::~TempWinePrefix() {
    if (FHadPrefix) {
        setenv("WINEPREFIX", FOldPrefix.c_str(), 1);
    } else {
        unsetenv("WINEPREFIX");
    }
}

void TempWinePrefix::MapDrive(char letter, const std::string& hostFolder) {
    // The link is named by the lower-case letter and a colon; 'C' gives dosdevices/c:.
    fs::path link =
        fs::path(Path()) / "dosdevices" /
        std::string{static_cast<char>(std::tolower(static_cast<unsigned char>(letter))), ':'};
    std::error_code ignored;
    // Removing an existing link first lets a letter be mapped again without create failing.
    fs::remove(link, ignored);
    fs::create_directory_symlink(hostFolder, link);
}

// For 'C' this makes <prefix>/drive_c, maps c: to it and returns that folder.
std::string TempWinePrefix::MapNewDrive(char letter) {
    std::string folder =
        Path() + "/drive_" +
        std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
    fs::create_directories(folder);
    MapDrive(letter, folder);
    return folder;
}

void TempWinePrefix::WriteSystemReg(const std::string& text) {
    WriteFile(Path() + "/system.reg", text);
}

void TempWinePrefix::WriteUserReg(const std::string& text) {
    WriteFile(Path() + "/user.reg", text);
}

void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Checked after writing, so that a failure to open or to write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    // A missing file is not an error: nothing is read and the result is empty.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace testsupport
