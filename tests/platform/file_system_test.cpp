#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/exception.h"
#include "platform/testing/fault_file_system.h"
#include "tests/support/scoped_current_folder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override { FDrive = FPrefix.MapNewDrive('C'); }

    std::vector<std::string> Names(const std::string& pattern, uint32_t attr) {
        std::vector<std::string> names;
        for (const TSearchRec& found : FindFiles(pattern, attr)) names.push_back(found.Name);
        return names;
    }

    testsupport::TempWinePrefix FPrefix;
    std::string FDrive;
};

TEST_F(FileSystemTest, MapsDrivesAndResolvesPaths) {
    WriteFile(FDrive + "/Data/x.dat", "x");
    EXPECT_EQ(FileSystem().HostPath("C:\\Data\\x.dat"), FDrive + "/Data/x.dat");
    EXPECT_EQ(FileSystem().HostPath("c:/Data/Sub/../x.dat"), FDrive + "/Data/x.dat");
    EXPECT_TRUE(FileExists("C:\\Data\\..\\Data\\.\\x.dat"));
    EXPECT_TRUE(DirectoryExists("C:\\Data"));
    EXPECT_FALSE(FileExists("C:\\Data"));
    EXPECT_FALSE(FileExists("Q:\\Data\\x.dat"));  // no such drive
    EXPECT_FALSE(FileSystem().HostPath("Q:\\x"));
    EXPECT_FALSE(FileExists("\\\\server\\share\\x.dat"));  // network paths are not mapped
    EXPECT_EQ(FileSystem().WindowsPath(FDrive + "/Data/x.dat"), "C:\\Data\\x.dat");
    EXPECT_EQ(FileSystem().WindowsPath(FDrive + "/New/y.dat"), "C:\\New\\y.dat");
    EXPECT_EQ(FileSystem().WindowsPath(FDrive), "C:\\");
}

TEST_F(FileSystemTest, WithoutAPrefixOnlyZIsTheRoot) {
    testsupport::TempDir home;
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("WINEPREFIX");
    setenv("HOME", home.Path().c_str(), 1);
    EXPECT_EQ(FileSystem().HostPath("Z:\\tmp\\x"), "/tmp/x");
    EXPECT_FALSE(FileSystem().HostPath("C:\\x"));
    EXPECT_EQ(FileSystem().WindowsPath("/usr/bin"), "Z:\\usr\\bin");
    setenv("HOME", oldHome.c_str(), 1);
    setenv("WINEPREFIX", FPrefix.Path().c_str(), 1);
}

TEST_F(FileSystemTest, TheCurrentFolderIsNamedOnItsDrive) {
    fs::create_directories(FDrive + "/Work");
    std::string previous = fs::current_path();
    fs::current_path(FDrive + "/Work");
    EXPECT_EQ(GetCurrentDir(), "C:\\Work");
    EXPECT_EQ(ExpandFileName("..\\x.dat"), "C:\\x.dat");
    WriteFile(FDrive + "/Work/rel.dat", "r");
    EXPECT_TRUE(FileExists("rel.dat"));
    fs::current_path(previous);
}

TEST_F(FileSystemTest, FindsNamesWithoutRegardToCase) {
    WriteFile(FDrive + "/Data/TlyData.Z01", "volume");
    EXPECT_TRUE(FileExists("c:\\data\\tlydata.z01"));
    auto stream = OpenFileStream("C:\\DATA\\tlydata.z01", fmOpenRead | fmShareDenyNone);
    char buffer[6];
    stream->ReadBuffer(buffer, 6);
    EXPECT_EQ(std::string(buffer, 6), "volume");
    stream.reset();
    EXPECT_TRUE(DeleteFile("C:\\data\\TLYDATA.z01"));
    EXPECT_FALSE(fs::exists(FDrive + "/Data/TlyData.Z01"));
}

TEST_F(FileSystemTest, ANewFileUnderAnExistingNameKeepsOneFile) {
    WriteFile(FDrive + "/Data/TlyData.zip", "old content");
    auto stream = OpenFileStream("C:\\Data\\TLYDATA.ZIP", fmCreate);
    stream->WriteBuffer("new", 3);
    stream.reset();
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(FDrive + "/Data")) entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"TlyData.zip"});
    EXPECT_EQ(ReadFile(FDrive + "/Data/TlyData.zip"), "new");
    // A name that does not exist yet takes the case given.
    OpenFileStream("C:\\Data\\TlyData.Z01", fmCreate).reset();
    EXPECT_TRUE(fs::exists(FDrive + "/Data/TlyData.Z01"));
}

TEST_F(FileSystemTest, RenameReplacesTheTargetAndDeleteRespectsReadOnly) {
    WriteFile(FDrive + "/a.z03", "last volume");
    WriteFile(FDrive + "/A.ZIP", "stale archive");
    EXPECT_TRUE(RenameFile("C:\\a.z03", "C:\\a.zip"));
    EXPECT_EQ(ReadFile(FDrive + "/A.ZIP"), "last volume");
    EXPECT_FALSE(fs::exists(FDrive + "/a.z03"));
    EXPECT_FALSE(RenameFile("C:\\missing", "C:\\other"));

    ASSERT_TRUE(FileSetAttr("C:\\a.zip", faReadOnly));
    EXPECT_EQ(FileGetAttr("C:\\a.zip"), static_cast<int32_t>(faArchive | faReadOnly));
    if (geteuid() != 0) {
        EXPECT_FALSE(DeleteFile("C:\\a.zip"));
    }
    ASSERT_TRUE(FileSetAttr("C:\\a.zip", 0));
    EXPECT_EQ(FileGetAttr("C:\\a.zip"), static_cast<int32_t>(faArchive));
    EXPECT_TRUE(DeleteFile("C:\\a.zip"));
    EXPECT_EQ(FileGetAttr("C:\\a.zip"), -1);
}

TEST_F(FileSystemTest, AnOpenFileCannotBeDeletedOrRenamed) {
    WriteFile(FDrive + "/open.dat", "x");
    auto stream = OpenFileStream("C:\\open.dat", fmOpenRead | fmShareDenyNone);
    EXPECT_FALSE(DeleteFile("C:\\open.dat"));
    EXPECT_FALSE(RenameFile("C:\\open.dat", "C:\\moved.dat"));
    stream.reset();
    EXPECT_TRUE(RenameFile("C:\\open.dat", "C:\\moved.dat"));
}

TEST_F(FileSystemTest, FoldersAndAttributes) {
    EXPECT_TRUE(CreateDir("C:\\New"));
    EXPECT_FALSE(CreateDir("C:\\New"));
    EXPECT_FALSE(CreateDir("C:\\Missing\\Child"));
    EXPECT_EQ(FileGetAttr("C:\\new"), static_cast<int32_t>(faDirectory));
    WriteFile(FDrive + "/New/.hidden", "h");
    EXPECT_EQ(FileGetAttr("C:\\New\\.hidden"), static_cast<int32_t>(faArchive | faHidden));
    EXPECT_FALSE(RemoveDir("C:\\New"));  // not empty
    EXPECT_TRUE(DeleteFile("C:\\New\\.hidden"));
    EXPECT_TRUE(RemoveDir("C:\\New"));
    EXPECT_FALSE(DirectoryExists("C:\\New"));
}

TEST_F(FileSystemTest, SearchHonoursTheAttributeMaskAndSorts) {
    WriteFile(FDrive + "/Data/b.dat", "");
    WriteFile(FDrive + "/Data/A.dat", "");
    WriteFile(FDrive + "/Data/c.DAT", "");
    WriteFile(FDrive + "/Data/.hidden.dat", "");
    WriteFile(FDrive + "/Data/x.cfg", "");
    WriteFile(FDrive + "/Data/bad:name.dat", "");  // Windows cannot hold this name
    fs::create_directories(FDrive + "/Data/Sub.dat");
    mkfifo((FDrive + "/Data/pipe.dat").c_str(), 0600);

    using V = std::vector<std::string>;
    EXPECT_EQ(Names("C:\\Data\\*.dat", faArchive), (V{"A.dat", "b.dat", "c.DAT"}));
    EXPECT_EQ(Names("C:\\Data\\*.dat", faArchive | faHidden), (V{".hidden.dat", "A.dat", "b.dat", "c.DAT"}));
    EXPECT_EQ(Names("C:\\Data\\*.dat", faArchive | faDirectory), (V{"A.dat", "b.dat", "c.DAT", "Sub.dat"}));
    EXPECT_EQ(Names("C:\\Data\\?.dat", faAnyFile), (V{"A.dat", "b.dat", "c.DAT"}));
    EXPECT_EQ(Names("C:\\Data\\*.*", faAnyFile).size(), 6u);
    EXPECT_TRUE(Names("C:\\Missing\\*", faAnyFile).empty());

    std::vector<TSearchRec> sub = FindFiles("C:\\Data\\Sub.dat", faDirectory);
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(sub[0].Attr, faDirectory);
}

TEST_F(FileSystemTest, LinksToFoldersAreListedButNeverEntered) {
    WriteFile(FDrive + "/Data/real/inside.dat", "");
    WriteFile(FDrive + "/target.dat", "t");
    fs::create_directory_symlink(FDrive, FDrive + "/Data/loop");  // points back up
    fs::create_symlink(FDrive + "/target.dat", FDrive + "/Data/link.dat");

    auto entries = FindFiles("C:\\Data\\*", faAnyFile);
    std::set<std::string> names;
    for (const auto& e : entries) names.insert(e.Name);
    EXPECT_EQ(names, (std::set<std::string>{"link.dat", "loop", "real"}));
    auto link = std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.Name == "link.dat"; });
    EXPECT_EQ(link->Attr, faArchive);  // a link to a file is that file
    EXPECT_EQ(link->Size, 1);
    EXPECT_TRUE(FindFiles("C:\\Data\\loop\\*", faAnyFile).empty());
    EXPECT_TRUE(FindFiles("C:\\Data\\loop\\Data\\*", faAnyFile).empty());
    EXPECT_EQ(FindFiles("C:\\Data\\real\\*", faAnyFile).size(), 1u);
}

TEST_F(FileSystemTest, LastWriteTimeAsDosDateTime) {
    WriteFile(FDrive + "/t.dat", "");
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 1;  // February
    local.tm_mday = 29;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 31;
    local.tm_isdst = -1;
    std::time_t when = std::mktime(&local);
    fs::last_write_time(FDrive + "/t.dat",
                        fs::file_time_type::clock::now() +
                            std::chrono::seconds(when - std::time(nullptr)));
    uint32_t expected = (uint32_t(2024 - 1980) << 9 | 2 << 5 | 29) << 16 | (13 << 11 | 45 << 5 | 31 / 2);
    EXPECT_EQ(static_cast<uint32_t>(FileAge("C:\\t.dat")), expected);

    local.tm_year = 1975 - 1900;
    std::time_t early = std::mktime(&local);
    fs::last_write_time(FDrive + "/t.dat",
                        fs::file_time_type::clock::now() + std::chrono::seconds(early - std::time(nullptr)));
    EXPECT_EQ(FileAge("C:\\t.dat"), -1);
    EXPECT_EQ(FileAge("C:\\"), -1);
    EXPECT_EQ(FileAge("C:\\missing"), -1);
}

TEST_F(FileSystemTest, TemporaryFilesAreNewAndUnique) {
    FPrefix.MapDrive('Z', "/");  // as in every Wine prefix, so that /tmp has a name
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string name = FileSystem().CreateTempFile("C:\\", "FC");
        EXPECT_EQ(name.rfind("C:\\FC", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        EXPECT_TRUE(FileExists(name));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
    struct stat st {};
    ASSERT_EQ(stat(FileSystem().HostPath(*names.begin())->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_THROW(FileSystem().CreateTempFile("C:\\Missing", "FC"), EFCreateError);

    std::string tmp = GetTempFolder();
    EXPECT_EQ(tmp.back(), '\\');
    EXPECT_TRUE(DirectoryExists(tmp));
}

// The temporary folder is found as Wine's programs find it, so that a prefix without a drive for
// the host's /tmp still has one.
TEST_F(FileSystemTest, TemporaryFolderFollowsTheUsersEnvironment) {
    testsupport::TScopedEnv user("USER", "alice");
    const std::string userReg =
        "WINE REGISTRY Version 2\n"
        "[Environment] 1700000000\n"
        "\"TEMP\"=str(2):\"%USERPROFILE%\\\\AppData\\\\Local\\\\Temp\"\n"
        "[Volatile Environment] 1700000000\n"
        "\"USERPROFILE\"=\"C:\\\\users\\\\bob\"\n";
    const struct {
        const char* Case;
        std::string UserReg;
        std::string Expected;
    } cases[] = {
        {"TEMP of the user's environment, expanded", userReg, "C:\\users\\bob\\AppData\\Local\\Temp\\"},
        {"no TEMP: the profile's Temp", "", "C:\\users\\alice\\Temp\\"},
        {"TEMP on an unmapped drive", "[Environment] 1\n\"TEMP\"=\"Q:\\\\tmp\"\n", "C:\\users\\alice\\Temp\\"},
        {"TEMP with an unknown variable", "[Environment] 1\n\"TEMP\"=str(2):\"%NOPE%\\\\t\"\n",
         "C:\\users\\alice\\Temp\\"},
    };
    // No Z: drive here: the folder must not depend on one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        FPrefix.WriteUserReg(c.UserReg);
        EXPECT_EQ(GetTempFolder(), c.Expected);
        EXPECT_TRUE(DirectoryExists(c.Expected));
        EXPECT_NO_THROW(FileSystem().CreateTempFile(GetTempFolder(), "FC"));
    }

    // The prefix's own folder is preferred to the host's even where Z: names it.
    FPrefix.MapDrive('Z', "/");
    EXPECT_EQ(GetTempFolder(), "C:\\users\\alice\\Temp\\");
    // Without a C: drive the host's temporary folder is named through Z:.
    testsupport::TScopedEnv tmpdir("TMPDIR", nullptr);
    fs::remove(fs::path(FPrefix.Path()) / "dosdevices" / "c:");
    EXPECT_EQ(GetTempFolder(), "Z:\\tmp\\");
}

TEST_F(FileSystemTest, DrivesFreeSpaceLabelsAndRemovables) {
    EXPECT_GT(DiskFree("C:\\"), 0);
    EXPECT_EQ(DiskFree("Q:\\"), -1);
    EXPECT_TRUE(FileSystem().SetVolumeLabel("C:", "pkback# 001"));
    EXPECT_EQ(FileSystem().VolumeLabel("C:\\"), "pkback# 001");
    EXPECT_EQ(ReadFile(FDrive + "/.windows-label"), "pkback# 001\n");

    FPrefix.MapNewDrive('D');
    FPrefix.WriteSystemReg(
        "WINE REGISTRY Version 2\n\n[Software\\\\Wine\\\\Drives] 1700000000\n\"d:\"=\"cdrom\"\n\"c:\"=\"hd\"\n");
    EXPECT_TRUE(FileSystem().IsRemovableDrive("a:"));
    EXPECT_TRUE(FileSystem().IsRemovableDrive("B:\\x.zip"));
    EXPECT_TRUE(FileSystem().IsRemovableDrive("D:"));
    EXPECT_FALSE(FileSystem().IsRemovableDrive("C:\\"));
    EXPECT_FALSE(FileSystem().IsRemovableDrive("\\\\server\\share"));
}

// Free space is that of the file system holding the path: its nearest existing folder counts,
// which may be another file system than the drive's root (procfs has no room at all).
TEST_F(FileSystemTest, FreeSpaceIsMeasuredWhereThePathLies) {
    FPrefix.MapDrive('Z', "/");
    EXPECT_GT(DiskFree("Z:\\"), 0);
    EXPECT_EQ(DiskFree("Z:\\proc\\"), 0);
    EXPECT_EQ(DiskFree("Z:\\proc\\no\\such\\volume.z01"), 0);
    EXPECT_GT(DiskFree("C:\\no\\such\\folder\\volume.z01"), 0);
    FPrefix.MapDrive('C', FPrefix.Path() + "/gone");  // a drive whose folder is missing
    EXPECT_EQ(DiskFree("C:\\x.zip"), -1);
}

// An empty name stands for no file: it must never reach the current folder, which is what it
// resolves to.
TEST_F(FileSystemTest, EmptyNamesAreNeitherRenamedNorDeleted) {
    const std::string inside = FDrive + "/current";  // C:\current
    testsupport::TScopedCurrentFolder current(inside);
    WriteFile(FDrive + "/x.dat", "x");
    EXPECT_FALSE(RenameFile("", "C:\\moved"));
    EXPECT_FALSE(RenameFile("C:\\x.dat", ""));
    EXPECT_FALSE(DeleteFile(""));
    EXPECT_TRUE(fs::is_directory(inside));
    EXPECT_FALSE(fs::exists(FDrive + "/moved"));
    EXPECT_EQ(ReadFile(FDrive + "/x.dat"), "x");
}

TEST_F(FileSystemTest, FaultsCanBeInjected) {
    testing::TFaultFileSystem faults;
    TScopedFileSystem scope(faults);
    faults.SetDiskFree(65536);
    EXPECT_EQ(DiskFree("C:\\"), 65536);
    faults.SetDiskFreeIn("C:\\mnt", 1000);
    faults.SetDiskFreeIn("C:\\mnt\\inner", 2000);
    EXPECT_EQ(DiskFree("c:\\MNT\\x.zip"), 1000);
    EXPECT_EQ(DiskFree("C:\\mnt\\inner\\"), 2000);
    EXPECT_EQ(DiskFree("C:\\mntx\\x.zip"), 65536);

    faults.FailWritesTo("*.z02", 10);
    auto volume = OpenFileStream("C:\\x.z02", fmCreate);
    EXPECT_EQ(volume->Write("0123456789abcdef", 16), 10);
    EXPECT_EQ(volume->Write("x", 1), 0);
    EXPECT_THROW(volume->WriteBuffer("x", 1), EWriteError);
    EXPECT_EQ(faults.OpenStreamCount(), 1);
    volume.reset();
    EXPECT_EQ(faults.OpenStreamCount(), 0);

    faults.SetWriteCapacity(5);
    auto other = OpenFileStream("C:\\y.dat", fmCreate);
    EXPECT_EQ(other->Write("abcdefgh", 8), 5);
    other.reset();

    faults.FailOpen("C:\\locked.dat");
    WriteFile(FDrive + "/locked.dat", "");
    EXPECT_THROW(OpenFileStream("c:\\LOCKED.dat", fmOpenRead), EFOpenError);
    EXPECT_THROW(OpenFileStream("C:\\locked.dat", fmCreate), EFCreateError);

    WriteFile(FDrive + "/changing.dat", "0123456789");
    faults.SetReadHook([&](const std::string&, int64_t position) {
        if (position > 0) fs::resize_file(FDrive + "/changing.dat", 4);
    });
    auto changing = OpenFileStream("C:\\changing.dat", fmOpenRead);
    char buffer[10];
    EXPECT_EQ(changing->Read(buffer, 3), 3);
    EXPECT_EQ(changing->Read(buffer, 7), 1);  // the file shrank under the reader

    faults.Reset();
    EXPECT_GT(DiskFree("C:\\"), 65536);
}

}  // namespace
}  // namespace platform
