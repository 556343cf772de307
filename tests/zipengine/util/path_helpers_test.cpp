/*
 * Tests the path helpers against a temporary drive C with C:\Work as the working folder. The
 * PathHelpersTest fixture maps the drive and restores the process's working folder afterwards. The
 * tests cover floppy and removable detection, adding separators, resolving a path against a
 * folder, and removing an empty folder tree. TRaisingFileSystem is installed through
 * platform::TScopedFileSystem to show that exceptions from the platform reach callers only as
 * false or true results.
 */
#include "zipengine/util/path_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/testing/fault_file_system.h"
#include "tests/support/temp_prefix.h"

namespace zipengine {
namespace {

namespace fs = std::filesystem;

// Drive C: mapped to a temporary folder, with the process working in C:\Work.
class PathHelpersTest : public ::testing::Test {
protected:
    // Changing into Work makes relative paths and a bare leading backslash resolve on drive C.
    void SetUp() override {
        FDrive = FPrefix.MapNewDrive('C');
        fs::create_directories(FDrive + "/Work");
        FPrevious = fs::current_path();
        fs::current_path(FDrive + "/Work");
    }
    // current_path is process-wide, so the folder saved in SetUp is put back before the next test.
    void TearDown() override { fs::current_path(FPrevious); }

    testsupport::TempWinePrefix FPrefix;
    // Host path of drive C's folder; the tests join it with "/" to reach the same files the
    // helpers see as C:\.
    std::string FDrive;
    fs::path FPrevious;
};

// Only a first letter a or b, in either case, directly followed by a colon counts. That is why
// "Ab:" and a leading "\\" both give false.
TEST(IsFloppyPathTest, IsTrueForDrivesAAndBOnly) {
    struct TCase {
        const char* Name;
        bool Floppy;
    };
    const TCase cases[] = {
        {"a:\\x.zip", true},      {"B:\\", true},   {"b:", true},
        {"C:\\x.zip", false},     {"x.zip", false}, {"\\\\server\\share\\x.zip", false},
        {"\\\\a:\\x.zip", false}, {"", false},      {"Ab:\\x.zip", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsFloppyPath(c.Name), c.Floppy);
    }
}

// The registry entry marks e: as a CD drive. A: is removable without asking the platform, as the
// raising test below shows. A name with no drive gives false.
TEST_F(PathHelpersTest, IsRemovablePathAsksThePlatformForOtherDrives) {
    FPrefix.MapNewDrive('E');
    FPrefix.WriteSystemReg(
        "WINE REGISTRY Version 2\n\n[Software\\\\Wine\\\\Drives] 1700000000\n\"e:\"=\"cdrom\"\n");
    EXPECT_TRUE(IsRemovablePath("A:\\TlyData.zip"));
    EXPECT_TRUE(IsRemovablePath("e:\\TlyData.zip"));
    EXPECT_FALSE(IsRemovablePath("C:\\TlyData.zip"));
    EXPECT_FALSE(IsRemovablePath("TlyData.zip"));
}

// DirWithSeparator falls back to its second argument when the first is empty. An empty result
// still becomes "\".
TEST(SeparatorTest, AppendsOneUnlessPresent) {
    EXPECT_EQ(IncludeSeparator("C:\\Data"), "C:\\Data\\");
    EXPECT_EQ(IncludeSeparator("C:\\Data\\"), "C:\\Data\\");
    EXPECT_EQ(IncludeSeparator(""), "\\");
    EXPECT_EQ(DirWithSeparator("C:\\Data", "C:\\Other"), "C:\\Data\\");
    EXPECT_EQ(DirWithSeparator("", "C:\\Other"), "C:\\Other\\");
    EXPECT_EQ(DirWithSeparator("", ""), "\\");
}

TEST_F(PathHelpersTest, ResolvesPathsAgainstAFolder) {
    fs::create_directories(FDrive + "/Data");
    fs::create_directories(FDrive + "/Work/Sub");
    struct TCase {
        const char* Dir;
        const char* Path;
        const char* DefaultDir;
        const char* Result;
    };
    // Dot segments collapse: C:\Data with ..\x.dat gives C:\x.dat. A path with any colon is
    // returned unchanged. An empty Dir falls back to DefaultDir, then to the working folder. With
    // an empty Path, an absolute Dir comes back as given, an existing relative Dir is resolved and
    // gains a separator, and a missing relative Dir comes back unchanged.
    const TCase cases[] = {
        {"C:\\Data", "Sub\\x.dat", "", "C:\\Data\\Sub\\x.dat"},
        {"C:\\Data\\", "Sub\\x.dat", "", "C:\\Data\\Sub\\x.dat"},
        {"C:\\Data", "..\\x.dat", "", "C:\\x.dat"},
        {"C:\\Data", ".\\A\\..\\x.dat", "", "C:\\Data\\x.dat"},
        {"C:\\Data", "D:\\y.dat", "", "D:\\y.dat"},
        {"C:\\Data", "D:..\\y.dat", "", "D:..\\y.dat"},  // a colon anywhere: unchanged
        {"C:\\Data", "\\\\server\\share\\z.dat", "", "\\\\server\\share\\z.dat"},
        {"C:\\Data", "\\Top\\x.dat", "", "C:\\Top\\x.dat"},  // on the current drive
        {"C:\\Data", "/Top/x.dat", "", "C:\\Top\\x.dat"},
        {"", "x.dat", "C:\\Data", "C:\\Data\\x.dat"},
        {"", "x.dat", "", "C:\\Work\\x.dat"},  // the current folder, not the drive's root
        {"Sub", "x.dat", "", "C:\\Work\\Sub\\x.dat"},
        {"", "", "", "C:\\Work\\"},
        {"C:\\Data", "", "", "C:\\Data"},
        {"C:\\Missing", "", "", "C:\\Missing"},
        {"Missing", "", "", "Missing"},
        {"Missing", "", "C:\\Data", "Missing"},
        {"Sub", "", "", "C:\\Work\\Sub\\"},
        {"Sub\\..", "", "", "C:\\Work\\"},
        {"", "", "C:\\Data", "C:\\Data\\"},
        {"\\", "", "", "C:\\"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Dir) + " | " + c.Path + " | " + c.DefaultDir);
        EXPECT_EQ(ResolvePath(c.Dir, c.Path, c.DefaultDir), c.Result);
    }
}

// Empty folders are removed from the bottom up, including dot-named ones and the root itself. The
// sibling Work folder stays.
TEST_F(PathHelpersTest, RemovesAnEmptyFolderTree) {
    fs::create_directories(FDrive + "/Tree/A");
    fs::create_directories(FDrive + "/Tree/B/Deeper");
    fs::create_directories(FDrive + "/Tree/.hidden");
    EXPECT_TRUE(RemoveFolderTree("C:\\Tree\\"));
    EXPECT_FALSE(fs::exists(FDrive + "/Tree"));
    EXPECT_TRUE(fs::exists(FDrive + "/Work"));

    fs::create_directories(FDrive + "/Tree2/A");
    EXPECT_TRUE(RemoveFolderTree("c:\\tree2"));  // without the separator, in any case
    EXPECT_FALSE(fs::exists(FDrive + "/Tree2"));
}

// Deep/Empty goes first. Deep then fails because of the file, which makes the whole call return
// false.
TEST_F(PathHelpersTest, StopsAtAFolderThatStillHoldsAFile) {
    fs::create_directories(FDrive + "/Tree/A/Deep/Empty");
    fs::create_directories(FDrive + "/Tree/B");
    testsupport::WriteFile(FDrive + "/Tree/A/Deep/file.dat", "x");
    EXPECT_FALSE(RemoveFolderTree("C:\\Tree\\"));
    EXPECT_EQ(testsupport::ReadFile(FDrive + "/Tree/A/Deep/file.dat"), "x");
    EXPECT_FALSE(fs::exists(FDrive + "/Tree/A/Deep/Empty"));  // below the file: removed
    EXPECT_TRUE(fs::is_directory(FDrive + "/Tree/A"));
    EXPECT_TRUE(fs::is_directory(FDrive + "/Tree/B"));  // not reached after the failure
}

// A root that does not exist counts as success.
TEST_F(PathHelpersTest, AFolderAlreadyGoneCountsAsRemoved) {
    EXPECT_TRUE(RemoveFolderTree("C:\\NeverThere\\"));
}

// The link is neither followed nor removed, so Tree cannot go and the call returns false.
TEST_F(PathHelpersTest, NeverRemovesAFolderOutsideTheTree) {
    std::string outside = FPrefix.Path() + "/Outside";
    fs::create_directories(outside);
    fs::create_directories(FDrive + "/Tree");
    fs::create_directory_symlink(outside, FDrive + "/Tree/Link");
    EXPECT_FALSE(RemoveFolderTree("C:\\Tree\\"));
    EXPECT_TRUE(fs::is_directory(outside));
    EXPECT_TRUE(fs::is_symlink(FDrive + "/Tree/Link"));
}

// Raises from the operations that may fail on a real system without answering.
class TRaisingFileSystem : public platform::testing::TFaultFileSystem {
public:
    platform::TFolderListing ListFolder(const std::string&, uint32_t) override {
        throw platform::Exception("listing failed");
    }
    platform::TFolderListing ListSubfolders(const std::string&, uint32_t) override {
        throw platform::Exception("listing failed");
    }
    bool IsRemovableDrive(const std::string&) override {
        throw platform::Exception("drive type unreadable");
    }
};

// When the drive query throws, E: is reported as not removable, while A: still needs no query.
TEST_F(PathHelpersTest, PlatformFailuresShowOnlyInTheResults) {
    fs::create_directories(FDrive + "/Empty");
    fs::create_directories(FDrive + "/Full/Sub");
    TRaisingFileSystem raising;
    platform::TScopedFileSystem scope(raising);
    EXPECT_FALSE(IsRemovablePath("E:\\x.zip"));
    EXPECT_TRUE(IsRemovablePath("A:\\x.zip"));
    // An unlistable folder is treated as empty: removed when it is, kept when it is not.
    EXPECT_TRUE(RemoveFolderTree("C:\\Empty\\"));
    EXPECT_FALSE(fs::exists(FDrive + "/Empty"));
    // Full itself cannot be removed while Sub is still in it, so the call returns false.
    EXPECT_FALSE(RemoveFolderTree("C:\\Full\\"));
    EXPECT_TRUE(fs::is_directory(FDrive + "/Full/Sub"));
}

}  // namespace
}  // namespace zipengine
