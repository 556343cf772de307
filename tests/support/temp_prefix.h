// Fixtures for tests that touch the disk: a temporary folder, and a temporary Wine-style
// prefix (drives and registry hive) set as WINEPREFIX for the test's lifetime, so that no test
// ever sees the user's own prefix.
//
//     testsupport::TempWinePrefix prefix;
//     std::string host = prefix.MapNewDrive('C');      // C:\ is now `host`
//     testsupport::WriteFile(host + "/Data/x.dat", "abc");
//     EXPECT_TRUE(platform::FileExists("C:\\Data\\X.DAT"));
#pragma once

#include <string>

namespace testsupport {

// A new empty folder under the system temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

class TempWinePrefix {
public:
    // Creates the prefix with an empty dosdevices/ and points WINEPREFIX at it.
    TempWinePrefix();
    // Restores WINEPREFIX as it was and removes the prefix.
    ~TempWinePrefix();
    TempWinePrefix(const TempWinePrefix&) = delete;
    TempWinePrefix& operator=(const TempWinePrefix&) = delete;

    const std::string& Path() const { return FFolder.Path(); }

    // Maps drive `letter` to an existing host folder.
    void MapDrive(char letter, const std::string& hostFolder);
    // Creates a new folder inside the prefix, maps drive `letter` to it and returns it.
    std::string MapNewDrive(char letter);
    // Replaces system.reg with `text` (Wine's hive format).
    void WriteSystemReg(const std::string& text);
    // Replaces user.reg (HKEY_CURRENT_USER) with `text`.
    void WriteUserReg(const std::string& text);

private:
    TempDir FFolder;
    bool FHadPrefix = false;
    std::string FOldPrefix;
};

// Writes `content` to the host file `path`, creating its folders.
void WriteFile(const std::string& path, const std::string& content);
// The whole content of the host file `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace testsupport
