/*
 * Tests the layer that maps Windows drive paths onto a Wine prefix's host folders: path resolution
 * in both directions, case-insensitive lookup, file and folder operations, attribute masks,
 * searches, links, odd host names, DOS times, temporary files, free space and fault injection.
 * SetUp gives each test a fresh prefix with C: mapped to a new host folder. Tests write files
 * through host paths and check them through the Windows-side calls, or the reverse.
 * TFileSystemOperation and TScopedFileSystem change how later calls behave for as long as they
 * live, so tests construct them before the calls they affect.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "platform/exception.h"
#include "platform/file_names.h"
#include "platform/host_names.h"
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
    // MapNewDrive returns the host folder behind C:, so tests build host paths as FDrive + "/..."
    // and compare them with what the Windows-side calls return.
    void SetUp() override { FDrive = FPrefix.MapNewDrive('C'); }

    // Keeps only the names, in the order FindFiles returns them, so tests can compare a listing
    // and its sort order as a plain vector.
    std::vector<std::string> Names(const std::string& pattern, uint32_t attr) {
        std::vector<std::string> names;
        for (const TSearchRec& found : FindFiles(pattern, attr)) names.push_back(found.Name);
        return names;
    }

    // Lives as long as the fixture, so drives mapped in SetUp or inside a test stay valid until
    // the test ends.
    testsupport::TempWinePrefix FPrefix;
    std::string FDrive;
};

// Either separator and either case of drive letter is accepted, and "." and ".." are collapsed
// before lookup, so Sub\.. resolves even though Sub was never created. An unmapped drive or a UNC
// path gives no host path. WindowsPath maps back for names not yet on disk too, and the drive
// folder itself becomes "C:\".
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

// WINEPREFIX is cleared and HOME points at an empty folder, so no prefix is found; only Z: on the
// host root is then assumed, and C: resolves to nothing.
TEST_F(FileSystemTest, WithoutAPrefixOnlyZIsTheRoot) {
    testsupport::TempDir home;
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("WINEPREFIX");
    setenv("HOME", home.Path().c_str(), 1);
    EXPECT_EQ(FileSystem().HostPath("Z:\\tmp\\x"), "/tmp/x");
    EXPECT_FALSE(FileSystem().HostPath("C:\\x"));
    EXPECT_EQ(FileSystem().WindowsPath("/usr/bin"), "Z:\\usr\\bin");
    // HOME and WINEPREFIX are put back so that later tests in the same process see the fixture's
    // prefix again.
    setenv("HOME", oldHome.c_str(), 1);
    setenv("WINEPREFIX", FPrefix.Path().c_str(), 1);
}

// The host's current folder is named through its drive, and relative names such as ..\x.dat or
// rel.dat resolve against it; the earlier current folder is restored at the end.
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

// Case is ignored in every path component: the host file is Data/TlyData.Z01, but it is found,
// opened and deleted through lower-case or mixed-case Windows names, and the delete removes the
// real host entry.
TEST_F(FileSystemTest, FindsNamesWithoutRegardToCase) {
    WriteFile(FDrive + "/Data/TlyData.Z01", "volume");
    EXPECT_TRUE(FileExists("c:\\data\\tlydata.z01"));
    auto stream = OpenFileStream("C:\\DATA\\tlydata.z01", fmOpenRead | fmShareDenyNone);
    char buffer[6];
    stream->ReadBuffer(buffer, 6);
    EXPECT_EQ(std::string(buffer, 6), "volume");
    // The stream must be released before DeleteFile, because an open file cannot be deleted.
    stream.reset();
    EXPECT_TRUE(DeleteFile("C:\\data\\TLYDATA.z01"));
    EXPECT_FALSE(fs::exists(FDrive + "/Data/TlyData.Z01"));
}

// fmCreate on a name that matches an existing file apart from case truncates that file instead of
// adding a second host file spelled TLYDATA.ZIP. The directory listing shows that only the
// original spelling remains.
TEST_F(FileSystemTest, ANewFileUnderAnExistingNameKeepsOneFile) {
    WriteFile(FDrive + "/Data/TlyData.zip", "old content");
    auto stream = OpenFileStream("C:\\Data\\TLYDATA.ZIP", fmCreate);
    stream->WriteBuffer("new", 3);
    stream.reset();
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(FDrive + "/Data"))
        entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"TlyData.zip"});
    EXPECT_EQ(ReadFile(FDrive + "/Data/TlyData.zip"), "new");
    // A name that does not exist yet takes the case given.
    OpenFileStream("C:\\Data\\TlyData.Z01", fmCreate).reset();
    EXPECT_TRUE(fs::exists(FDrive + "/Data/TlyData.Z01"));
}

// RenameFile replaces a target that differs only in case: a.z03 moves onto the host file A.ZIP,
// which keeps its spelling and takes the new content. Renaming a missing source fails.
TEST_F(FileSystemTest, RenameReplacesTheTargetAndDeleteRespectsReadOnly) {
    WriteFile(FDrive + "/a.z03", "last volume");
    WriteFile(FDrive + "/A.ZIP", "stale archive");
    EXPECT_TRUE(RenameFile("C:\\a.z03", "C:\\a.zip"));
    EXPECT_EQ(ReadFile(FDrive + "/A.ZIP"), "last volume");
    EXPECT_FALSE(fs::exists(FDrive + "/a.z03"));
    EXPECT_FALSE(RenameFile("C:\\missing", "C:\\other"));

    // A plain file reads back with faArchive as well as whatever was set. FileGetAttr gives -1
    // once the file is gone.
    ASSERT_TRUE(FileSetAttr("C:\\a.zip", faReadOnly));
    EXPECT_EQ(FileGetAttr("C:\\a.zip"), static_cast<int32_t>(faArchive | faReadOnly));
    // Root is not held back by the permission bits that read-only sets, so the refused delete is
    // checked only for other users.
    if (geteuid() != 0) {
        EXPECT_FALSE(DeleteFile("C:\\a.zip"));
    }
    ASSERT_TRUE(FileSetAttr("C:\\a.zip", 0));
    EXPECT_EQ(FileGetAttr("C:\\a.zip"), static_cast<int32_t>(faArchive));
    EXPECT_TRUE(DeleteFile("C:\\a.zip"));
    EXPECT_EQ(FileGetAttr("C:\\a.zip"), -1);
}

// An open stream keeps its file from being deleted or renamed; once the stream is released, the
// same rename succeeds.
TEST_F(FileSystemTest, AnOpenFileCannotBeDeletedOrRenamed) {
    WriteFile(FDrive + "/open.dat", "x");
    auto stream = OpenFileStream("C:\\open.dat", fmOpenRead | fmShareDenyNone);
    EXPECT_FALSE(DeleteFile("C:\\open.dat"));
    EXPECT_FALSE(RenameFile("C:\\open.dat", "C:\\moved.dat"));
    stream.reset();
    EXPECT_TRUE(RenameFile("C:\\open.dat", "C:\\moved.dat"));
}

// CreateDir fails on a folder that exists or whose parent is missing, and a folder reads back as
// faDirectory alone. A name starting with a dot reads as faHidden. RemoveDir fails while any
// entry, hidden ones included, is left.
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

// The mask picks what a search returns: faArchive alone gives plain files, faHidden adds
// dot-files, faDirectory adds folders, and faAnyFile takes all of these. Results sort ignoring
// case, so A.dat comes before b.dat, and the extension matches ignoring case as well (c.DAT).
TEST_F(FileSystemTest, SearchHonoursTheAttributeMaskAndSorts) {
    WriteFile(FDrive + "/Data/b.dat", "");
    WriteFile(FDrive + "/Data/A.dat", "");
    WriteFile(FDrive + "/Data/c.DAT", "");
    WriteFile(FDrive + "/Data/.hidden.dat", "");
    WriteFile(FDrive + "/Data/x.cfg", "");
    fs::create_directories(FDrive + "/Data/Sub.dat");
    // The FIFO matches *.dat but is neither a file nor a folder, so no mask lists it: of the seven
    // entries made here, *.* under faAnyFile finds six.
    mkfifo((FDrive + "/Data/pipe.dat").c_str(), 0600);

    using V = std::vector<std::string>;
    EXPECT_EQ(Names("C:\\Data\\*.dat", faArchive), (V{"A.dat", "b.dat", "c.DAT"}));
    EXPECT_EQ(Names("C:\\Data\\*.dat", faArchive | faHidden),
              (V{".hidden.dat", "A.dat", "b.dat", "c.DAT"}));
    EXPECT_EQ(Names("C:\\Data\\*.dat", faArchive | faDirectory),
              (V{"A.dat", "b.dat", "c.DAT", "Sub.dat"}));
    // "?" matches exactly one character, so Sub.dat, .hidden.dat and pipe.dat are left out.
    EXPECT_EQ(Names("C:\\Data\\?.dat", faAnyFile), (V{"A.dat", "b.dat", "c.DAT"}));
    EXPECT_EQ(Names("C:\\Data\\*.*", faAnyFile).size(), 6u);
    // A missing folder gives an empty result rather than an error.
    EXPECT_TRUE(Names("C:\\Missing\\*", faAnyFile).empty());

    // A pattern with no wildcard finds the named entry itself, here a folder carrying only
    // faDirectory.
    std::vector<TSearchRec> sub = FindFiles("C:\\Data\\Sub.dat", faDirectory);
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(sub[0].Attr, faDirectory);
}

// A path through links is a path like any other: real prefixes link the user's folders into
// $HOME, and users link data folders to other disks.
TEST_F(FileSystemTest, PathsThroughLinksWorkLikeAnyOther) {
    // elsewhere lies outside the drive folder, so the Me link leads C: paths out of the drive's
    // host tree, and they must still resolve.
    const std::string elsewhere = FPrefix.Path() + "/elsewhere";
    WriteFile(elsewhere + "/Data/a.dat", "a");
    WriteFile(elsewhere + "/Data/sub/b.dat", "b");
    WriteFile(FDrive + "/target.dat", "t");
    fs::create_directories(FDrive + "/users");
    fs::create_directory_symlink(elsewhere, FDrive + "/users/Me");  // a folder above Data
    fs::create_directory_symlink(FDrive, FDrive + "/users/loop");   // points back up
    fs::create_symlink(FDrive + "/target.dat", FDrive + "/users/link.dat");
    fs::create_symlink(FDrive + "/missing.dat", FDrive + "/users/dangling.dat");

    EXPECT_TRUE(FileExists("C:\\users\\Me\\Data\\a.dat"));
    EXPECT_EQ(Names("C:\\users\\Me\\Data\\*", faAnyFile),
              (std::vector<std::string>{"a.dat", "sub"}));
    // Case-insensitive matching also holds behind a link: me and DATA find Me and Data.
    EXPECT_EQ(Names("C:\\users\\me\\DATA\\sub\\*.dat", faArchive),
              std::vector<std::string>{"b.dat"});
    EXPECT_EQ(Names("C:\\users\\loop\\users\\Me\\Data\\*.dat", faArchive),
              std::vector<std::string>{"a.dat"});

    // ListFolder tells more than FindFiles. Entries whose link target is missing go to Unexamined
    // instead of Entries, and Unreadable says whether the folder itself could be read.
    TFolderListing listing = FileSystem().ListFolder("C:\\users\\*", faAnyFile);
    std::map<std::string, uint32_t> attributes;
    for (const TSearchRec& entry : listing.Entries) attributes[entry.Name] = entry.Attr;
    // A link to a file is reported as the file it reaches, with no faSymLink, while links to
    // folders carry faSymLink alongside faDirectory.
    EXPECT_EQ(attributes,
              (std::map<std::string, uint32_t>{{"link.dat", faArchive},  // the file itself
                                               {"loop", faDirectory | faSymLink},
                                               {"Me", faDirectory | faSymLink}}));
    // A link to nothing is neither a file nor left out unseen.
    EXPECT_EQ(listing.Unexamined, std::vector<std::string>{"dangling.dat"});
    EXPECT_FALSE(listing.Unreadable);
    // FileIdentity follows links, so loop and the drive folder are one object; a dangling link has
    // no identity.
    EXPECT_EQ(FileSystem().FileIdentity("C:\\users\\loop"), FileSystem().FileIdentity("C:\\"));
    EXPECT_NE(FileSystem().FileIdentity("C:\\users\\Me"), FileSystem().FileIdentity("C:\\"));
    EXPECT_FALSE(FileSystem().FileIdentity("C:\\users\\dangling.dat"));

    fs::create_directories(FDrive + "/locked");
    // With no permissions, the folder exists but cannot be listed, which sets Unreadable; a
    // missing folder does not. Owner permissions are given back afterwards so that the folder can
    // be removed with the prefix.
    fs::permissions(FDrive + "/locked", fs::perms::none);
    if (geteuid() != 0) {  // nothing keeps root out
        EXPECT_TRUE(FileSystem().ListFolder("C:\\locked\\*", faAnyFile).Unreadable);
    }
    EXPECT_FALSE(FileSystem().ListFolder("C:\\missing\\*", faAnyFile).Unreadable);
    fs::permissions(FDrive + "/locked", fs::perms::owner_all);
}

// Host names that Windows cannot hold are listed in a form that leads back to them, and two
// host names that differ only in case stay two files.
TEST_F(FileSystemTest, HostNamesWindowsCannotHoldKeepAFormOfTheirOwn) {
    // Host is the name as bytes on disk; Windows is the form the API shows for it.
    struct TCase {
        std::string Host;
        std::string Windows;
    };
    // Characters Windows forbids, a trailing dot or space, control characters and bytes that are
    // not valid UTF-8 each appear as U+F000 plus the byte's value, so ':' becomes U+F03A. Valid
    // UTF-8, as in the last case, passes through unchanged.
    const TCase cases[] = {
        {"colon:name.txt", "colon\uF03Aname.txt"},
        {"what?.txt", "what\uF03F.txt"},
        {"pipe|<>\"*.txt", "pipe\uF07C\uF03C\uF03E\uF022\uF02A.txt"},
        {"back\\slash.txt", "back\uF05Cslash.txt"},
        {"trailing.", "trailing\uF02E"},
        {"space ", "space\uF020"},
        {"two\nlines", "two\uF00Alines"},
        {"latin\xE9.txt", "latin\uF0E9.txt"},  // not UTF-8
        {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
    };
    // For each name, the mapping must round-trip in both directions, the host file must open under
    // its Windows form, and WindowsPath of the host file must yield that same form.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Windows);
        EXPECT_EQ(WindowsFormOfHostName(c.Host), c.Windows);
        EXPECT_EQ(HostFormOfWindowsName(c.Windows), c.Host);
        WriteFile(FDrive + "/Odd/" + c.Host, c.Host);
        auto stream = OpenFileStream("C:\\Odd\\" + c.Windows, fmOpenRead);
        std::string content(static_cast<size_t>(stream->Size()), '\0');
        stream->ReadBuffer(content.data(), stream->Size());
        EXPECT_EQ(content, c.Host);
        EXPECT_EQ(FileSystem().WindowsPath(FDrive + "/Odd/" + c.Host), "C:\\Odd\\" + c.Windows);
    }
    // Listing the folder must give exactly one Windows form per host file, with none merged or
    // lost.
    std::set<std::string> listed;
    for (const TSearchRec& entry : FindFiles("C:\\Odd\\*", faAnyFile)) listed.insert(entry.Name);
    std::set<std::string> expected;
    for (const TCase& c : cases) expected.insert(c.Windows);
    EXPECT_EQ(listed, expected);
    // Names in an archive keep "\" and bytes that are not UTF-8 in the private form.
    EXPECT_EQ(PortableFormOfWindowsName("C:\\Odd\\colon\uF03Aname\uF02E"), "C:\\Odd\\colon:name.");
    EXPECT_EQ(PortableFormOfWindowsName("back\uF05Cslash\uF0E9"), "back\uF05Cslash\uF0E9");

    // Two host files differing only in case are both listed. An exact-case name picks its own
    // file, and the two keep different identities.
    WriteFile(FDrive + "/Case/UPPER.txt", "upper case");
    WriteFile(FDrive + "/Case/upper.txt", "lower case");
    EXPECT_EQ(Names("C:\\Case\\*", faAnyFile),
              (std::vector<std::string>{"UPPER.txt", "upper.txt"}));
    EXPECT_EQ(FileSystem().HostPath("C:\\Case\\upper.txt"), FDrive + "/Case/upper.txt");
    EXPECT_EQ(FileSystem().HostPath("C:\\Case\\UPPER.txt"), FDrive + "/Case/UPPER.txt");
    EXPECT_NE(FileSystem().FileIdentity("C:\\Case\\upper.txt"),
              FileSystem().FileIdentity("C:\\Case\\UPPER.txt"));
}

// FileAge packs the last write time as a DOS date-time. The upper 16 bits hold (year-1980)<<9 |
// month<<5 | day, and the lower 16 bits hold hour<<11 | minute<<5 | second/2, so second 31 is
// stored as 15.
TEST_F(FileSystemTest, LastWriteTimeAsDosDateTime) {
    WriteFile(FDrive + "/t.dat", "");
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 1;  // February
    local.tm_mday = 29;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 31;
    // With tm_isdst = -1, mktime decides daylight saving itself, so the local time given here is
    // the one FileAge converts back.
    local.tm_isdst = -1;
    std::time_t when = std::mktime(&local);
    // file_time_type's clock need not share time_t's epoch, so the time is set as now plus the
    // offset from the current time_t rather than converted directly.
    fs::last_write_time(FDrive + "/t.dat", fs::file_time_type::clock::now() +
                                               std::chrono::seconds(when - std::time(nullptr)));
    uint32_t expected =
        (uint32_t(2024 - 1980) << 9 | 2 << 5 | 29) << 16 | (13 << 11 | 45 << 5 | 31 / 2);
    EXPECT_EQ(static_cast<uint32_t>(FileAge("C:\\t.dat")), expected);

    // Times that a DOS date-time cannot hold take the nearest end of its range.
    const struct {
        int Year;
        uint32_t Expected;
    } outside[] = {
        {1975, (1u << 5 | 1u) << 16},
        {2200, ((2107u - 1980u) << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u)}};
    for (const auto& c : outside) {
        SCOPED_TRACE(c.Year);
        // Only the year changes; the other fields of local stay from the first case.
        local.tm_year = c.Year - 1900;
        std::time_t moment = std::mktime(&local);
        fs::last_write_time(
            FDrive + "/t.dat",
            fs::file_time_type::clock::now() + std::chrono::seconds(moment - std::time(nullptr)));
        EXPECT_EQ(static_cast<uint32_t>(FileAge("C:\\t.dat")), c.Expected);
    }
    // A folder has a time of its own.
    fs::create_directories(FDrive + "/Folder");
    local.tm_year = 2001 - 1900;
    fs::last_write_time(FDrive + "/Folder",
                        fs::file_time_type::clock::now() +
                            std::chrono::seconds(std::mktime(&local) - std::time(nullptr)));
    // Shifting right by 25 leaves only the 7 year bits. The trailing backslash still names the
    // folder, and a missing path gives -1.
    EXPECT_EQ(static_cast<uint32_t>(FileAge("C:\\Folder\\")) >> 25, 2001u - 1980u);
    EXPECT_EQ(FileAge("C:\\missing"), -1);
}

TEST_F(FileSystemTest, TemporaryFilesAreNewAndUnique) {
    FPrefix.MapDrive('Z', "/");  // as in every Wine prefix, so that /tmp has a name
    std::set<std::string> names;
    // Fifty names made in the same folder must all exist at once, start with C:\FC, end in .tmp
    // and be distinct.
    for (int i = 0; i < 50; ++i) {
        std::string name = FileSystem().CreateTempFile("C:\\", "FC");
        EXPECT_EQ(name.rfind("C:\\FC", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        EXPECT_TRUE(FileExists(name));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
    // The created file is readable and writable by its owner only.
    struct stat st {};
    ASSERT_EQ(stat(FileSystem().HostPath(*names.begin())->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A missing folder makes CreateTempFile throw EFCreateError instead of returning a name.
    EXPECT_THROW(FileSystem().CreateTempFile("C:\\Missing", "FC"), EFCreateError);

    std::string tmp = GetTempFolder();
    EXPECT_EQ(tmp.back(), '\\');
    EXPECT_TRUE(DirectoryExists(tmp));
}

// The temporary folder is found as Wine's programs find it, so that a prefix without a drive for
// the host's /tmp still has one.
TEST_F(FileSystemTest, TemporaryFolderFollowsTheUsersEnvironment) {
    testsupport::TScopedEnv user("USER", "alice");
    // TEMP refers to %USERPROFILE%, and the volatile section defines USERPROFILE, so expanding
    // TEMP yields a folder under that profile.
    const std::string userReg =
        "WINE REGISTRY Version 2\n"
        "[Environment] 1700000000\n"
        "\"TEMP\"=str(2):\"%USERPROFILE%\\\\AppData\\\\Local\\\\Temp\"\n"
        "[Volatile Environment] 1700000000\n"
        "\"USERPROFILE\"=\"C:\\\\users\\\\bob\"\n";
    // The last three cases end in the same fallback, the USER profile's Temp: TEMP missing, TEMP
    // on an unmapped drive, or TEMP with a variable that cannot be expanded.
    const struct {
        const char* Case;
        std::string UserReg;
        std::string Expected;
    } cases[] = {
        {"TEMP of the user's environment, expanded", userReg,
         "C:\\users\\bob\\AppData\\Local\\Temp\\"},
        {"no TEMP: the profile's Temp", "", "C:\\users\\alice\\Temp\\"},
        {"TEMP on an unmapped drive", "[Environment] 1\n\"TEMP\"=\"Q:\\\\tmp\"\n",
         "C:\\users\\alice\\Temp\\"},
        {"TEMP with an unknown variable", "[Environment] 1\n\"TEMP\"=str(2):\"%NOPE%\\\\t\"\n",
         "C:\\users\\alice\\Temp\\"},
    };
    // No Z: drive here: the folder must not depend on one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // user.reg is rewritten before each call, and the folder returned must exist and take a
        // temporary file.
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
    // DiskFree gives -1 for an unmapped drive. The label is stored at the drive folder in
    // .windows-label as one line ending in a newline, and VolumeLabel reads it back.
    EXPECT_GT(DiskFree("C:\\"), 0);
    EXPECT_EQ(DiskFree("Q:\\"), -1);
    EXPECT_TRUE(FileSystem().SetVolumeLabel("C:", "pkback# 001"));
    EXPECT_EQ(FileSystem().VolumeLabel("C:\\"), "pkback# 001");
    EXPECT_EQ(ReadFile(FDrive + "/.windows-label"), "pkback# 001\n");

    FPrefix.MapNewDrive('D');
    // The Drives key marks D: as a cdrom and C: as a hard disk. A: and B: count as removable
    // without any entry; a UNC path does not.
    FPrefix.WriteSystemReg(
        "WINE REGISTRY Version 2\n\n[Software\\\\Wine\\\\Drives] "
        "1700000000\n\"d:\"=\"cdrom\"\n\"c:\"=\"hd\"\n");
    EXPECT_TRUE(FileSystem().IsRemovableDrive("a:"));
    EXPECT_TRUE(FileSystem().IsRemovableDrive("B:\\x.zip"));
    EXPECT_TRUE(FileSystem().IsRemovableDrive("D:"));
    EXPECT_FALSE(FileSystem().IsRemovableDrive("C:\\"));
    EXPECT_FALSE(FileSystem().IsRemovableDrive("\\\\server\\share"));
}

// Free space is that of the file system holding the path: its nearest existing folder counts,
// which may be another file system than the drive's root (procfs has no room at all).
TEST_F(FileSystemTest, FreeSpaceIsMeasuredWhereThePathLies) {
    // A missing path is measured at its nearest existing folder, so a missing path under /proc
    // reports /proc's zero and one on C: reports the drive's space. A drive whose host folder is
    // gone gives -1.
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
    // The current folder is a real folder on C:, so an empty name reaching it would rename or
    // delete it. All three calls must fail, leaving it and x.dat untouched.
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

// In an operation every folder is read once, and what the file system itself makes, renames
// and deletes is seen at once: a deleted name must not lend its case to the next file.
TEST_F(FileSystemTest, AnOperationSeesItsOwnChangesAndNamesMadeMeanwhile) {
    WriteFile(FDrive + "/Data/a.dat", "a");
    // While operation lives, lookups use its per-folder names. The checks below show that its own
    // create, rename, delete, CreateDir and RemoveDir are seen at once, and that a name it lacks
    // is still found on disk.
    TFileSystemOperation operation;
    EXPECT_TRUE(FileExists("C:\\data\\A.DAT"));
    EXPECT_FALSE(FileExists("C:\\Data\\new.z01"));

    OpenFileStream("C:\\Data\\new.z01", fmCreate).reset();
    EXPECT_TRUE(FileExists("C:\\DATA\\NEW.Z01"));
    EXPECT_TRUE(RenameFile("C:\\Data\\new.z01", "C:\\Data\\New.Zip"));
    EXPECT_FALSE(FileExists("C:\\Data\\new.z01"));
    EXPECT_EQ(FileSystem().HostPath("C:\\data\\new.zip"), FDrive + "/Data/New.Zip");

    // The deleted a.dat must leave the cached names, otherwise fmCreate of A.dat would reuse the
    // old spelling and make a.dat.
    EXPECT_TRUE(DeleteFile("C:\\data\\a.dat"));
    EXPECT_FALSE(FileExists("C:\\Data\\A.dat"));
    OpenFileStream("C:\\Data\\A.dat", fmCreate).reset();
    EXPECT_TRUE(fs::exists(FDrive + "/Data/A.dat"));
    EXPECT_FALSE(fs::exists(FDrive + "/Data/a.dat"));

    // A temporary file made during the operation is found at once and shows up in the listing
    // below.
    const std::string temp = FileSystem().CreateTempFile("C:\\Data", "FC");
    EXPECT_TRUE(FileExists(temp));
    EXPECT_TRUE(CreateDir("C:\\Data\\Sub"));
    OpenFileStream("C:\\Data\\Sub\\x.dat", fmCreate).reset();
    EXPECT_TRUE(FileExists("C:\\data\\sub\\X.DAT"));
    EXPECT_TRUE(DeleteFile("C:\\Data\\Sub\\x.dat"));
    EXPECT_TRUE(RemoveDir("C:\\Data\\Sub"));
    EXPECT_FALSE(DirectoryExists("C:\\Data\\Sub"));
    EXPECT_FALSE(FileExists("C:\\Data\\Sub\\x.dat"));

    // Another program's new file is found under its own name.
    WriteFile(FDrive + "/Data/late.dat", "late");
    EXPECT_TRUE(FileExists("C:\\Data\\late.dat"));
    // The listing sorts ignoring case, so the FC temporary name falls between A.dat and late.dat;
    // the removed Sub is gone.
    EXPECT_EQ(Names("C:\\Data\\*", faAnyFile),
              (std::vector<std::string>{"A.dat", ExtractFileName(temp), "late.dat", "New.Zip"}));
}

// A removable drive may hold another disk at any moment (a spanned archive asks for the next
// one): in an operation too, its names are looked up on the disk every time.
TEST_F(FileSystemTest, TheNamesOfARemovableDriveAreNeverKept) {
    // A: is removable, so even inside an operation its names are read from disk each time: the
    // swap of Disk1.txt for DISK2.TXT is seen at once.
    const std::string floppy = FPrefix.MapNewDrive('A');
    WriteFile(floppy + "/Disk1.txt", "1");
    TFileSystemOperation operation;
    EXPECT_TRUE(FileExists("A:\\disk1.txt"));
    EXPECT_FALSE(FileExists("A:\\disk2.txt"));
    fs::remove(floppy + "/Disk1.txt");
    WriteFile(floppy + "/DISK2.TXT", "2");
    EXPECT_FALSE(FileExists("A:\\disk1.txt"));
    EXPECT_TRUE(FileExists("A:\\disk2.txt"));
}

// Listing a folder for its subfolders leaves every file out and never looks at one.
TEST_F(FileSystemTest, SubfoldersAreListedWithoutTheFiles) {
    WriteFile(FDrive + "/Data/a.dat", "a");
    WriteFile(FDrive + "/Data/Sub/b.dat", "b");
    fs::create_directories(FDrive + "/Data/.hidden");
    // The link to Sub is listed with faSymLink, marked "@" here; .hidden is listed because
    // faHidden is in the mask, and a.dat never appears. Sorting ignores case and the dot.
    fs::create_directory_symlink(FDrive + "/Data/Sub", FDrive + "/Data/link");
    std::vector<std::string> names;
    for (const TSearchRec& found :
         FileSystem().ListSubfolders("C:\\Data\\*", faDirectory | faHidden).Entries) {
        names.push_back(found.Name + (found.Attr & faSymLink ? "@" : ""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "link@", "Sub"}));

    // For its lifetime, scope sends FileSystem() to faults. FailListing makes C:\Data unreadable,
    // which ListSubfolders reports in Unreadable.
    testing::TFaultFileSystem faults;
    TScopedFileSystem scope(faults);
    faults.FailListing("C:\\Data");
    EXPECT_TRUE(FileSystem().ListSubfolders("C:\\Data\\*", faDirectory).Unreadable);
}

TEST_F(FileSystemTest, FaultsCanBeInjected) {
    testing::TFaultFileSystem faults;
    TScopedFileSystem scope(faults);
    // SetDiskFree sets the default, and SetDiskFreeIn overrides it for a folder and what lies
    // below it, with the deepest match winning. Matching ignores case and takes whole components
    // only, so C:\mntx falls back to 65536.
    faults.SetDiskFree(65536);
    EXPECT_EQ(DiskFree("C:\\"), 65536);
    faults.SetDiskFreeIn("C:\\mnt", 1000);
    faults.SetDiskFreeIn("C:\\mnt\\inner", 2000);
    EXPECT_EQ(DiskFree("c:\\MNT\\x.zip"), 1000);
    EXPECT_EQ(DiskFree("C:\\mnt\\inner\\"), 2000);
    EXPECT_EQ(DiskFree("C:\\mntx\\x.zip"), 65536);

    // A full disk takes what fits, then refuses with its reason, as the system does.
    auto systemError = [](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const EStreamError& e) {
            return e.SystemError();
        }
        return 0;
    };
    // Writes to names matching *.z02 stop after 10 bytes: a 16-byte Write leaves Position at 10
    // and throws ENOSPC, and the next write throws at once.
    faults.FailWritesTo("*.z02", 10);
    auto volume = OpenFileStream("C:\\x.z02", fmCreate);
    EXPECT_EQ(systemError([&] { volume->Write("0123456789abcdef", 16); }), ENOSPC);
    EXPECT_EQ(volume->Position(), 10);
    EXPECT_EQ(systemError([&] { volume->WriteBuffer("x", 1); }), ENOSPC);
    // Counts streams opened through faults that are still open; releasing volume brings the count
    // back to 0.
    EXPECT_EQ(faults.OpenStreamCount(), 1);
    volume.reset();
    EXPECT_EQ(faults.OpenStreamCount(), 0);

    // With a capacity of 5 bytes, a 4-byte write fits, and the next 4-byte write goes past the
    // capacity and throws ENOSPC.
    faults.SetWriteCapacity(5);
    auto other = OpenFileStream("C:\\y.dat", fmCreate);
    EXPECT_EQ(other->Write("abcd", 4), 4);
    EXPECT_EQ(systemError([&] { other->Write("efgh", 4); }), ENOSPC);
    other.reset();

    // An open of a name given to FailOpen fails in any mode, whatever the case of the name.
    // Reading throws EFOpenError, the default errno is EACCES, and an errno given, such as ENOENT,
    // is reported instead.
    faults.FailOpen("C:\\locked.dat");
    WriteFile(FDrive + "/locked.dat", "");
    EXPECT_THROW(OpenFileStream("c:\\LOCKED.dat", fmOpenRead), EFOpenError);
    EXPECT_EQ(systemError([&] { OpenFileStream("C:\\locked.dat", fmCreate); }), EACCES);
    faults.FailOpen("C:\\gone.dat", ENOENT);
    EXPECT_EQ(systemError([&] { OpenFileStream("C:\\gone.dat", fmOpenRead); }), ENOENT);

    // A bad sector: what lies before it is read, then the read fails with its reason.
    WriteFile(FDrive + "/bad.dat", "0123456789");
    // Reads of bad.dat fail with EIO from offset 4: 4 bytes read from 0 succeed, and the next
    // read, starting at 4, throws.
    faults.FailReadsFrom("bad.dat", 4, EIO);
    auto bad = OpenFileStream("C:\\bad.dat", fmOpenRead);
    char bytes[10];
    EXPECT_EQ(bad->Read(bytes, 4), 4);
    EXPECT_EQ(systemError([&] { bad->Read(bytes, 6); }), EIO);

    WriteFile(FDrive + "/changing.dat", "0123456789");
    // The hook gets the stream position before each read. From the second read on, it cuts the
    // file to 4 bytes, so a 7-byte read at position 3 returns the single byte left.
    faults.SetReadHook([&](const std::string&, int64_t position) {
        if (position > 0) fs::resize_file(FDrive + "/changing.dat", 4);
    });
    auto changing = OpenFileStream("C:\\changing.dat", fmOpenRead);
    char buffer[10];
    EXPECT_EQ(changing->Read(buffer, 3), 3);
    EXPECT_EQ(changing->Read(buffer, 7), 1);  // the file shrank under the reader

    // Reset drops every injected fault, so DiskFree reports the real free space again, which is
    // larger than the injected 65536.
    faults.Reset();
    EXPECT_GT(DiskFree("C:\\"), 65536);
}

}  // namespace
}  // namespace platform
