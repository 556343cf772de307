/*
 * Tests how an archiver collects host files into its directory, inside a temporary Wine-style
 * prefix whose drive C: maps to a fresh host folder. The free functions StoredNameFor, ResolveMask
 * and MatchesFileMask are checked on their own; the fixture then builds host trees, runs
 * CollectFiles and reads back the stored names and header fields of the pending items. Other tests
 * cover what the host's handlers can change, overwrite rules against an existing entry, name
 * clashes and unreadable paths sent to the failure hook, exclusion of the archive's own files,
 * links and loops, the collection lock across threads, and times out of DOS range. Entries are
 * read in directory order, so expected lists also fix the order of collection.
 */
#include "zipengine/archiver/collector.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/critical_section.h"
#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/host_names.h"
#include "platform/string_list.h"
#include "platform/testing/fault_file_system.h"
#include "tests/support/command.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_data.h"
#include "tests/support/watchdog.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/format/dos_time.h"
#include "zipengine/format/records.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

using platform::TStringList;

// An archiver with a working directory and no archive file behind it.
class TestArchiver : public DEduReded {
public:
    // Builds a working directory without opening any archive file, so CollectFiles can run against
    // it alone.
    TestArchiver() : DEduReded(nullptr) {
        SetName("VidAzove");
        // The manager is built by the test here, not by opening an archive.
        FDirManager = std::make_unique<TZFDirManager>(*this, false);
    }
    TZFDirArray& Directory() { return DirManager()->Directory(); }
    // Dropping the manager leaves the archiver as if closed; the nested test expects collection to
    // raise neArchiveNotOpen afterwards.
    void CloseDirectory() { FDirManager.reset(); }
};

constexpr int32_t kFilesOnly = 0x27;  // archive, read-only, hidden, system: no folder bit

// Sets the last-write time of a host file to noon on 1 January of `year`, local time.
void SetModified(const std::string& hostPath, int year) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = 0;
    local.tm_mday = 1;
    local.tm_hour = 12;
    // -1 lets mktime decide whether summer time applies, so noon stays noon in local time.
    local.tm_isdst = -1;
    timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
}

// The same local noon encoded as a DOS date and time, for comparing with what the collector
// stored.
uint32_t DosNoon(int year) {
    return EncodeDosDateTime({year, 1, 1, 12, 0, 0});
}

// Members are built in declaration order: the prefix first, then drive C: mapped inside it, then
// the archiver, so the archiver exists only while WINEPREFIX points at the test prefix;
// destruction runs the other way.
class CollectorTest : public ::testing::Test {
protected:
    // Creates host files below drive C:, "/" separated; a name ending in "/" is a folder.
    void Make(std::initializer_list<std::string> names) {
        // Folders are created explicitly; files get their parent folders from WriteFile, and their
        // content names the file.
        for (const std::string& name : names) {
            if (name.ends_with("/")) {
                std::filesystem::create_directories(FDrive + "/" + name);
            } else {
                testsupport::WriteFile(FDrive + "/" + name, "data of " + name);
            }
        }
    }
    std::string Host(const std::string& name) const { return FDrive + "/" + name; }

    // Passes false for the move flag; the loop test shows the move case, which follows no links
    // out of the tree.
    void Collect(const TStringList& masks, int32_t searchAttr, bool recurse,
                 const TStringList& exclusions = {}) {
        Zip.CollectFiles(masks, searchAttr, recurse, false, exclusions);
    }

    // Stored names in directory order, which is the order collection added them.
    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        for (int i = 0; i < Zip.Directory().Count(); ++i) {
            names.push_back(Zip.Directory().ItemRef(i).StoredName);
        }
        return names;
    }

    // A name that is not found fails the current test and falls back to item 0, so the caller's
    // later checks still run.
    const TDirItem& Item(const std::string& name) {
        int index = -1;
        EXPECT_TRUE(Zip.Directory().FindName(name, index)) << name;
        return Zip.Directory().ItemRef(index < 0 ? 0 : index);
    }

    testsupport::TempWinePrefix FPrefix;
    // Initialised from FPrefix, so it must stay declared after it.
    std::string FDrive = FPrefix.MapNewDrive('C');
    TestArchiver Zip;
};

// --- The name rules. ---

TEST(StoredNameForTest, ModesStripDrivesAndServers) {
    // The prefix keeps drive lookups away from the user's own prefix.
    testsupport::TempWinePrefix prefix;
    struct Case {
        const char* Path;
        const char* Root;
        TZFStorePathMode Mode;
        const char* Expected;
    };
    // Relative mode keeps the path below the root, with or without the root's trailing backslash;
    // a relative path is taken below the root, and ".." is folded away (Sub\..\File.dat gives
    // Data/File.dat). A folder loses its trailing separator.
    const Case cases[] = {
        {"C:\\Data\\Sub\\File.dat", "C:\\Data", spNoPath, "File.dat"},
        {"C:\\Data\\Sub\\File.dat", "C:\\Data", spRelativePath, "Sub/File.dat"},
        {"C:\\Data\\Sub\\File.dat", "C:\\Data", spFullPath, "Data/Sub/File.dat"},
        {"C:\\Data\\Sub\\File.dat", "C:\\Data", spFullPathWithDrive, "C:/Data/Sub/File.dat"},
        {"C:\\Data\\Sub\\File.dat", "C:\\Data\\", spRelativePath, "Sub/File.dat"},
        {"Sub\\File.dat", "C:\\Data", spRelativePath, "Sub/File.dat"},
        {"Sub\\..\\File.dat", "C:\\Data", spFullPath, "Data/File.dat"},
        {"C:\\Data\\Sub\\", "C:\\Data", spRelativePath, "Sub"},
        {"C:\\Data\\Sub\\", "C:\\Data", spNoPath, "Sub"},
        // Outside the root, or on another drive: the full path without its drive.
        {"C:\\Other\\x.dat", "C:\\Data", spRelativePath, "Other/x.dat"},
        {"D:\\x\\y.dat", "C:\\Data", spRelativePath, "x/y.dat"},
        // A network path loses the server but keeps the share.
        {"\\\\server\\share\\dir\\f.txt", "C:\\Data", spFullPath, "share/dir/f.txt"},
        {"\\\\server\\share\\dir\\f.txt", "C:\\Data", spRelativePath, "share/dir/f.txt"},
        {"\\\\server\\share\\dir\\f.txt", "C:\\Data", spNoPath, "f.txt"},
        {"\\\\server\\share\\dir\\f.txt", "C:\\Data", spFullPathWithDrive,
         "//server/share/dir/f.txt"},
        // A drive's root has no name.
        {"C:\\", "C:\\Data", spNoPath, ""},
        {"C:\\", "C:\\Data", spFullPath, ""},
        {"C:\\", "C:\\Data", spFullPathWithDrive, "C:/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + " below " + c.Root + " mode " + std::to_string(c.Mode));
        EXPECT_EQ(StoredNameFor(c.Path, c.Root, c.Mode), c.Expected);
    }
}

// A plain relative mask is joined to the folder and marked relative; a mask starting with "\" or
// ".\" is joined but not relative, and an empty one, a drive, a network path or one containing
// ".." stays as given.
TEST(ResolveMaskTest, PatternsAndRelativity) {
    testsupport::TempWinePrefix prefix;
    struct Case {
        const char* Mask;
        const char* Pattern;
        bool Relative;
    };
    const Case cases[] = {
        {"", "", false},
        {"*.dat", "C:\\Data\\*.dat", true},
        {"Sub\\*.dat", "C:\\Data\\Sub\\*.dat", true},
        {"\\", "C:\\Data", false},
        {"\\Sub\\*.dat", "C:\\Data\\Sub\\*.dat", false},
        {".\\x.dat", "C:\\Data\\x.dat", false},
        {"\\\\srv\\share\\*.dat", "\\\\srv\\share\\*.dat", false},
        {"D:\\x\\*.dat", "D:\\x\\*.dat", false},
        {"..\\x.dat", "..\\x.dat", false},
        {"Sub/../x.dat", "Sub/../x.dat", false},
    };
    // Every case must give the same result whether or not the folder ends with a backslash.
    for (const char* dir : {"C:\\Data", "C:\\Data\\"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Mask) + " in " + dir);
            TResolvedMask resolved = ResolveMask(c.Mask, dir);
            EXPECT_EQ(resolved.Pattern, c.Pattern);
            EXPECT_EQ(resolved.Relative, c.Relative);
        }
    }
}

TEST(MatchesFileMaskTest, RelativeAbsoluteAndFolderMasks) {
    testsupport::TempWinePrefix prefix;
    struct Case {
        const char* FileName;
        const char* Mask;
        bool IsDir;
        bool Expected;
    };
    // Matching ignores letter case. A bare relative mask matches the last name at any depth, a
    // relative mask with folders is anchored at the base, and an absolute mask matches only in its
    // own folder unless it is *.*, which covers everything below it. C:\Apple is not below C:\App,
    // so the folder must end at a separator.
    const Case cases[] = {
        {"C:\\Data\\x.dat", "*.*", false, true},
        {"C:\\Data\\x.dat", "", false, false},
        // A bare relative mask names the last component, at any depth.
        {"C:\\Data\\Sub\\x.TMP", "*.tmp", false, true},
        {"C:\\Data\\x.dat", "*.tmp", false, false},
        {"C:\\Data\\Deep\\Sub\\", "Sub", true, true},
        {"C:\\Data\\Sub\\", "S*", true, true},
        {"C:\\Data\\Sub\\", "*.tmp", true, false},
        // A relative mask with folders names the path below the base, folders included.
        {"C:\\Data\\Sub\\a.dat", "Sub\\a.dat", false, true},
        {"C:\\Data\\Sub\\a.dat", "Sub/*.dat", false, true},
        {"C:\\Data\\Other\\a.dat", "Sub\\*.dat", false, false},
        {"C:\\Data\\Other\\Sub\\a.dat", "Sub\\a.dat", false, false},
        {"C:\\Data\\Sub\\Deep\\", "Sub\\Deep", true, true},
        {"C:\\Data\\Sub\\x.tmp", "\\Sub\\*.tmp", false, true},
        {"C:\\Data\\x.tmp", ".\\x.tmp", false, true},
        // Absolute masks: their own folder, or with *.* everything below it.
        {"C:\\App\\TlyData.zip", "C:\\App\\TlyData.zip", false, true},
        {"C:\\APP\\tlydata.ZIP", "C:\\App\\TlyData.zip", false, true},
        {"C:\\App\\Sub\\TlyData.zip", "C:\\App\\TlyData.zip", false, false},
        {"C:\\App\\x.tmp", "C:\\App\\*.tmp", false, true},
        {"C:\\App\\Sub\\x.tmp", "C:\\App\\*.tmp", false, false},
        {"C:\\App\\Sub\\Deep\\x.dat", "C:\\App\\*.*", false, true},
        {"C:\\Apple\\x.dat", "C:\\App\\*.*", false, false},
        {"C:\\App\\Sub\\", "C:\\App\\Sub", true, true},
        {"C:\\App\\Sub\\", "C:/App/Sub", true, true},
        {"C:\\App\\Sub", "C:\\App\\Sub", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.FileName) + " ~ " + c.Mask + (c.IsDir ? " (folder)" : ""));
        EXPECT_EQ(MatchesFileMask(c.FileName, c.Mask, c.IsDir, "C:\\Data"), c.Expected);
    }
}

// --- Collecting. ---

// The utility's call: four absolute masks on the data folder, no recursion, bare names, the
// default search attributes (with the folder bit).
TEST_F(CollectorTest, UtilityRoadCollectsTheDataFolder) {
    // Names are collected in mask order and, within a mask, in name order; only the folder
    // Old.dat, matched by *.dat, brings its contents, and Sub/deep.dat stays out because nothing
    // recurses.
    Make({"Tallyport/Data/TermList.cfg", "Tallyport/Data/filelist.cfg", "Tallyport/Data/a.bad",
          "Tallyport/Data/x.dat", "Tallyport/Data/Y.DAT", "Tallyport/Data/notes.txt",
          "Tallyport/Data/Sub/deep.dat", "Tallyport/Data/Old.dat/inner.txt",
          "Tallyport/Data/Old.dat/Nested/n.dat"});
    SetModified(Host("Tallyport/Data/x.dat"), 2021);
    const std::string data = "C:\\Tallyport\\Data\\";
    Zip.SetFileName("C:\\Tallyport\\TlyData.zip");
    Zip.SetBaseDir(data);
    Zip.SetCompressionMode(9);
    Zip.Options().SetRecurse(false);
    Zip.Options().SetStorePath(spNoPath);
    // 0x28BF is the default and includes the folder bit, which is why Old.dat is picked up by
    // *.dat.
    ASSERT_EQ(Zip.Options().SearchAttr(), 0x28BF);
    ASSERT_TRUE(Zip.Options().OEMFileNames());

    // The second mask is spelled FileList.cfg, but the entry takes the disk's filelist.cfg.
    TStringList masks{data + "TermList.cfg", data + "FileList.cfg", data + "*.bad", data + "*.dat"};
    Collect(masks, Zip.Options().SearchAttr(), Zip.Options().Recurse(),
            TStringList{"C:\\Tallyport\\TlyData.zip"});

    // The file's own name comes from the disk; a folder named like *.dat comes whole, with
    // everything inside it, although nothing else recurses.
    EXPECT_EQ(StoredNames(),
              (std::vector<std::string>{"TermList.cfg", "filelist.cfg", "a.bad", "x.dat", "Y.DAT",
                                        "Old.dat/", "inner.txt", "Nested/", "n.dat"}));

    const TDirItem& file = Item("x.dat");
    EXPECT_EQ(file.Header.Signature, kCentralHeaderSignature);
    EXPECT_EQ(file.Header.VersionMadeBy, 20);
    EXPECT_EQ(file.Header.VersionNeeded, 20);
    EXPECT_EQ(file.Header.Flags, 0);
    EXPECT_EQ(file.Header.Method, kMethodDeflated);
    EXPECT_EQ(MakeDosDateTime(file.Header.Date, file.Header.Time), DosNoon(2021));
    // A pending file carries 0xFFFFFFFF as its CRC, zero sizes and offset 0, to be filled when it
    // is written.
    EXPECT_EQ(file.Header.Crc32, 0xFFFFFFFFu);
    EXPECT_EQ(file.Header.CompressedSize, 0u);
    EXPECT_EQ(file.Header.UncompressedSize, 0u);
    // 5 bytes: "x.dat".
    EXPECT_EQ(file.Header.NameLength, 5);
    EXPECT_EQ(file.Header.ExternalAttributes, 0x20u);
    EXPECT_EQ(file.Header.LocalHeaderOffset, 0u);
    EXPECT_EQ(file.Pending, 1);
    EXPECT_EQ(file.SourceFileName, data + "x.dat");
    EXPECT_EQ(file.CompressionMode, 9);
    EXPECT_EQ(file.EntryAction, poAdd);
    EXPECT_EQ(file.Password, "");

    // A folder is stored with CRC 0 and mode 0 despite mode 9, and its name keeps the trailing
    // "/": "Old.dat/" is 8 bytes.
    const TDirItem& folder = Item("Old.dat/");
    EXPECT_EQ(folder.Header.Method, kMethodStored);
    EXPECT_EQ(folder.Header.Crc32, 0u);
    EXPECT_EQ(folder.Header.Flags, kFlagsDirectory);
    EXPECT_EQ(folder.Header.ExternalAttributes, 0x10u);
    EXPECT_EQ(folder.Header.NameLength, 8);
    EXPECT_EQ(folder.CompressionMode, 0);
    EXPECT_EQ(folder.SourceFileName, data + "Old.dat\\");
    EXPECT_EQ(Item("n.dat").SourceFileName, data + "Old.dat\\Nested\\n.dat");
}

TEST_F(CollectorTest, MasksSelectFilesFoldersAndSubfolders) {
    // x.dat is a folder, so it matches *.dat only when the search attributes include the folder
    // bit.
    Make({"D/a.dat", "D/b.txt", "D/Sub/File.dat", "D/Sub/c.dat", "D/Other/Sub/File.dat",
          "D/x.dat/in.txt"});
    Zip.SetBaseDir("C:\\D");
    struct Case {
        const char* Mask;
        int32_t SearchAttr;
        bool Recurse;
        std::vector<std::string> Expected;
    };
    // Expected lists run in name order without regard to case: Sub/c.dat comes before
    // Sub/File.dat.
    const Case cases[] = {
        {"*.dat", kFilesOnly, false, {"a.dat"}},
        {"*.dat", kFilesOnly, true, {"a.dat", "Other/Sub/File.dat", "Sub/c.dat", "Sub/File.dat"}},
        {"*.dat", 0x28BF, false, {"a.dat", "x.dat/", "x.dat/in.txt"}},
        {"*.*",
         0x28BF,
         false,
         {"a.dat", "b.txt", "Other/", "Other/Sub/", "Other/Sub/File.dat", "Sub/", "Sub/c.dat",
          "Sub/File.dat", "x.dat/", "x.dat/in.txt"}},
        // A path-qualified name is looked up below the base only, also with Recurse.
        {"Sub\\File.dat", 0x28BF, true, {"Sub/File.dat"}},
        {"Sub\\*.dat", kFilesOnly, true, {"Sub/c.dat", "Sub/File.dat"}},
        {"C:\\D\\Sub\\*.dat", kFilesOnly, false, {"Sub/c.dat", "Sub/File.dat"}},
        {".\\b.txt", kFilesOnly, false, {"b.txt"}},
        {"*.zzz", 0x28BF, true, {}},
        {"", 0x28BF, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Mask) + " attr " + std::to_string(c.SearchAttr) +
                     (c.Recurse ? " recursive" : ""));
        // Clears the directory so each case starts from nothing.
        Zip.Directory().SetCount(0);
        Collect(TStringList{c.Mask}, c.SearchAttr, c.Recurse);
        EXPECT_EQ(StoredNames(), c.Expected);
    }
}

TEST_F(CollectorTest, ExclusionsAndNoCompressionMasks) {
    // *.tmp drops b.tmp; the bare mask "skip" drops the folder skip and so d.dat; the absolute
    // mask drops keep/skip.txt. e.raw, on the no-compression list, is stored with mode 0 instead
    // of 6.
    Make({"D/a.dat", "D/b.tmp", "D/e.raw", "D/keep/c.dat", "D/skip/d.dat", "D/keep/skip.txt"});
    Zip.SetBaseDir("C:\\D");
    Zip.SetCompressionMode(6);
    Zip.NoCompressionMasks().Add("*.raw");

    Collect(TStringList{"*.*"}, kFilesOnly, true,
            TStringList{"*.tmp", "skip", "C:\\D\\keep\\*.txt"});

    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a.dat", "e.raw", "keep/c.dat"}));
    EXPECT_EQ(Item("e.raw").CompressionMode, 0);
    EXPECT_EQ(Item("e.raw").Header.Method, kMethodStored);
    EXPECT_EQ(Item("a.dat").CompressionMode, 6);
    EXPECT_EQ(Item("a.dat").Header.Method, kMethodDeflated);
}

// Each case puts an entry "X.DAT" with another time, extra fields and Zip64 into the directory,
// then collects x.dat; it is found in spite of the case and either replaced by the file or left
// exactly as it was.
TEST_F(CollectorTest, OverwriteModeDecidesAboutAnExistingEntry) {
    Make({"D/x.dat"});
    Zip.SetBaseDir("C:\\D");
    const std::string path = "C:\\D\\x.dat";
    struct Case {
        const char* Name;
        TZFOverwriteMode Mode;
        int EntryYear;  // 0: the file's own time
        int FileYear;
        bool PromptAnswer;
        bool Replaced;
    };
    // A zero EntryYear gives the entry the file's own time, so neither omIfNewer nor omIfOlder
    // replaces it. The rows around 2044 check that times on both sides of that year still compare
    // in date order.
    const Case cases[] = {
        {"always", omAlways, 2030, 2020, false, true},
        {"never", omNever, 2000, 2020, true, false},
        {"prompt yes", omPrompt, 2030, 2020, true, true},
        {"prompt no", omPrompt, 2000, 2020, false, false},
        {"newer file", omIfNewer, 2000, 2020, false, true},
        {"older file", omIfNewer, 2030, 2020, false, false},
        {"same time, if newer", omIfNewer, 0, 2020, false, false},
        {"newer file after 2044", omIfNewer, 2030, 2050, false, true},
        {"older entry after 2044", omIfNewer, 2050, 2030, false, false},
        {"older file", omIfOlder, 2030, 2020, false, true},
        {"newer file, if older", omIfOlder, 2000, 2020, false, false},
        {"same time, if older", omIfOlder, 0, 2020, false, false},
        {"older file, entry after 2044", omIfOlder, 2050, 2030, false, true},
        {"newer file after 2044, if older", omIfOlder, 2030, 2050, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetModified(Host("D/x.dat"), c.FileYear);
        // The file's time in the same DOS form the entry uses, so equal times compare equal.
        const uint32_t fileTime = static_cast<uint32_t>(platform::FileAge(path));
        const uint32_t entryTime = c.EntryYear == 0 ? fileTime : DosNoon(c.EntryYear);

        // An entry read from an archive, under another letter case, with extra fields.
        TZFDirArray& directory = Zip.Directory();
        directory.SetCount(0);
        directory.SetCount(1);
        directory.Rename(0, "X.DAT");
        TDirItem& old = directory.ItemRef(0);
        old.Header.Date = DosDateWord(entryTime);
        old.Header.Time = DosTimeWord(entryTime);
        old.Header.Crc32 = 0x12345678;
        old.ExtraFields.push_back(TExtraBlock{});
        old.Zip64 = true;
        // A full copy, compared whole when the entry must stay untouched.
        const TDirItem before = old;

        std::vector<std::string> asked;
        Zip.Options().SetOverwriteMode(c.Mode);
        Zip.OnConfirmOverwrite = [&](platform::TComponent*, const std::string& source,
                                     std::string& dest, bool& confirm) {
            asked.push_back(source + " > " + dest);
            confirm = c.PromptAnswer;
        };
        Collect(TStringList{"*.dat"}, kFilesOnly, false);

        ASSERT_EQ(directory.Count(), 1);
        const TDirItem& item = directory.ItemRef(0);
        // A replaced entry takes the disk's name, poUpdate, a fresh placeholder CRC and the file's
        // time, and loses its extra fields and Zip64 mark.
        if (c.Replaced) {
            EXPECT_EQ(item.StoredName, "x.dat");
            EXPECT_EQ(item.EntryAction, poUpdate);
            EXPECT_EQ(item.Pending, 1);
            EXPECT_EQ(item.SourceFileName, path);
            EXPECT_EQ(item.Header.Crc32, 0xFFFFFFFFu);
            EXPECT_EQ(MakeDosDateTime(item.Header.Date, item.Header.Time), fileTime);
            EXPECT_TRUE(item.ExtraFields.empty());
            EXPECT_FALSE(item.Zip64);
        } else {
            EXPECT_EQ(item, before);
        }
        int found = -1;
        EXPECT_TRUE(directory.FindName("x.dat", found));
        EXPECT_EQ(found, 0);
        // The prompt runs only in omPrompt, once, with the source path and the stored name.
        EXPECT_EQ(asked, c.Mode == omPrompt ? std::vector<std::string>{path + " > x.dat"}
                                            : std::vector<std::string>{});
    }
}

// Two files never become one entry: the second under a name already given is reported, and the
// host decides. A retry asks OnStoreFile again, which may name it apart.
TEST_F(CollectorTest, ASecondFileUnderATakenNameGoesToTheFailureHook) {
    // With store paths off, b/same.dat clashes with a/same.dat. Ignore drops it, retry stores it
    // as b-same.dat after other.dat, and abort raises EZFException; the first file keeps the name
    // either way.
    Make({"D/a/same.dat", "D/b/same.dat", "D/b/other.dat"});
    Zip.SetBaseDir("C:\\D");
    Zip.Options().SetStorePath(spNoPath);
    struct TCase {
        TZFAction Answer;
        std::vector<std::string> Expected;  // empty: the collection raises
    };
    const TCase cases[] = {
        {fxaIgnore, {"same.dat", "other.dat"}},
        {fxaRetry, {"same.dat", "other.dat", "b-same.dat"}},
        {fxaAbort, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer);
        Zip.Directory().SetCount(0);
        std::vector<std::string> reported;
        Zip.OnProcessFileFailure = [&](platform::TComponent*, const std::string& fileName,
                                       TZFProcessOperation operation, int32_t nativeError, int32_t,
                                       const std::string& message, TZFAction& action) {
            EXPECT_EQ(operation, poAdd);
            EXPECT_EQ(nativeError, neStoredNameTaken);
            EXPECT_NE(message.find("\"same.dat\""), std::string::npos) << message;
            reported.push_back(fileName);
            action = c.Answer;
        };
        Zip.OnStoreFile = [&](platform::TComponent*, std::string& fileName, uint32_t&, std::string&,
                              const std::string& original) {
            // Renames only after a report, so the first attempt still clashes and the retry
            // passes.
            if (!reported.empty() && original == "C:\\D\\b\\same.dat") fileName = "b-same.dat";
        };
        if (c.Expected.empty()) {
            EXPECT_THROW(Collect(TStringList{"*.dat"}, kFilesOnly, true), EZFException);
        } else {
            // Also selected a second time by another mask: that is no clash.
            Collect(TStringList{"*.dat", "a\\same.dat"}, kFilesOnly, true);
            EXPECT_EQ(StoredNames(), c.Expected);
            EXPECT_EQ(Item("same.dat").SourceFileName, "C:\\D\\a\\same.dat");
            EXPECT_EQ(Item("same.dat").EntryAction, poAdd);
        }
        EXPECT_EQ(reported, std::vector<std::string>{"C:\\D\\b\\same.dat"});
    }
}

TEST_F(CollectorTest, ArchiveNeverCollectsItsOwnFileOrVolumes) {
    // The open has created the first volume (named in the disk's case here); a stale second
    // volume of an earlier run lies beside it, and files of other names stay ordinary files.
    Make({"D/data.dat", "D/arc.z01", "D/Arc.z02", "D/Arc.zip", "D/Arc.z04", "D/Other.z01"});
    // Arc.zip, arc.z01 and Arc.z02 belong to this archive and are left out; arc.z01 differs from
    // the archive's name only in case.
    Zip.SetBaseDir("C:\\D");
    Zip.SetFileName("C:\\D\\Arc.zip");
    Zip.SetSpanningMode(smSplitting);
    Zip.SpanningOptions().SetAdvancedNaming(false);
    // Marks the first volume as the current one, as opening does.
    Zip.CurrentVolume().SetFirst();

    Collect(TStringList{"*.*"}, kFilesOnly, false);

    // Arc.z04 is not one of this archive's volumes: after a missing .z03 nothing overwrites it.
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Arc.z04", "data.dat", "Other.z01"}));
}

// Only the archive's own file is left out, not another host file whose name differs in case,
// also when the archive's name stands among the exclusions (as AddFiles puts it there).
TEST_F(CollectorTest, AFileNamedLikeTheArchiveInAnotherCaseIsCollected) {
    // Both files exist separately on the host; only Arc.zip is the archive, although absolute
    // masks in MatchesFileMask otherwise ignore case.
    Make({"D/data.dat", "D/Arc.zip", "D/ARC.ZIP"});
    Zip.SetBaseDir("C:\\D");
    Zip.SetFileName("C:\\D\\Arc.zip");
    Collect(TStringList{"*.*"}, kFilesOnly, false, TStringList{"C:\\D\\Arc.zip"});
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"ARC.ZIP", "data.dat"}));
}

TEST_F(CollectorTest, HostHandlersShapeTheItems) {
    // The handler refuses c.dat, empties d.dat's name so it is dropped with no report, renames
    // a.dat, and sends b.dat onto a.dat's new name, which is reported and ignored.
    Make({"D/a.dat", "D/b.dat", "D/c.dat", "D/d.dat"});
    Zip.SetBaseDir("C:\\D");
    std::vector<std::string> confirmed;
    Zip.OnConfirmProcessFile = [&](platform::TComponent*, const std::string& fileName,
                                   TZFProcessOperation operation, bool& confirm) {
        EXPECT_EQ(operation, poAdd);
        confirmed.push_back(fileName);
        if (fileName.ends_with("c.dat")) confirm = false;
    };
    Zip.OnStoreFile = [](platform::TComponent*, std::string& fileName, uint32_t& attr,
                         std::string& comment, const std::string& original) {
        if (original.ends_with("a.dat")) {
            // A backslashed answer is stored with "/".
            fileName = "Renamed\\A.dat";  // comes back with "/"
            attr = 0x21;
            comment = "first";
        } else if (original.ends_with("b.dat")) {
            fileName = "Renamed/A.dat";  // onto the entry just made: reported, not replaced
        } else if (original.ends_with("d.dat")) {
            fileName.clear();  // no name: left out
        }
    };

    std::vector<std::string> reported;
    Zip.OnProcessFileFailure = [&](platform::TComponent*, const std::string& fileName,
                                   TZFProcessOperation, int32_t nativeError, int32_t,
                                   const std::string&, TZFAction& action) {
        EXPECT_EQ(nativeError, neStoredNameTaken);
        reported.push_back(fileName);
        action = fxaIgnore;
    };
    Collect(TStringList{"*.dat"}, kFilesOnly, false);

    EXPECT_EQ(confirmed, (std::vector<std::string>{"C:\\D\\a.dat", "C:\\D\\b.dat", "C:\\D\\c.dat",
                                                   "C:\\D\\d.dat"}));
    EXPECT_EQ(reported, std::vector<std::string>{"C:\\D\\b.dat"});
    // Only the renamed a.dat survives.
    ASSERT_EQ(StoredNames(), std::vector<std::string>{"Renamed/A.dat"});
    const TDirItem& item = Item("Renamed/A.dat");
    EXPECT_EQ(item.SourceFileName, "C:\\D\\a.dat");
    EXPECT_EQ(item.EntryAction, poAdd);
    // "Renamed/A.dat" is 13 bytes.
    EXPECT_EQ(item.Header.NameLength, 13);

    // The comment and attributes a handler gives stay with the item.
    Zip.Directory().SetCount(0);
    Collect(TStringList{"a.dat"}, kFilesOnly, false);
    // Found under another case, so lookups ignore case.
    const TDirItem& first = Item("renamed/a.dat");
    EXPECT_EQ(first.Header.ExternalAttributes, 0x21u);
    EXPECT_EQ(first.Comment, "first");
    // 5 bytes: "first".
    EXPECT_EQ(first.Header.CommentLength, 5);
}

TEST_F(CollectorTest, NameLengthIsTheWrittenByteLength) {
    Make({"D/café.dat", "D/Sub/x.dat"});
    Zip.SetBaseDir("C:\\D");
    Zip.SetPassword("secret");
    // The name's byte length and the version fields depend on OEM names; encryption marks files
    // only, never folders.
    for (bool oem : {true, false}) {
        SCOPED_TRACE(oem ? "OEM names" : "ANSI names");
        Zip.Directory().SetCount(0);
        Zip.Options().SetOEMFileNames(oem);
        Collect(TStringList{"*.*"}, 0x28BF, false);
        const TDirItem& file = Item("café.dat");
        EXPECT_EQ(file.Header.NameLength, oem ? 8 : 9);  // "é": one byte in CP437, two in UTF-8
        EXPECT_EQ(file.Header.VersionNeeded, oem ? 20 : 0x0B14);
        EXPECT_EQ(file.Header.VersionMadeBy, oem ? 20 : 0x0B14);
        EXPECT_EQ(file.Header.Flags, kFlagEncrypted);
        EXPECT_EQ(file.Password, "secret");
        EXPECT_EQ(Item("Sub/").Header.Flags, kFlagsDirectory);  // the folder is not encrypted
    }

    // A name that cannot be written is refused before anything changes.
    Zip.Directory().SetCount(0);
    Zip.OnStoreFile = [](platform::TComponent*, std::string& fileName, uint32_t&, std::string&,
                         const std::string&) { fileName = std::string(65536, 'n'); };
    try {
        Collect(TStringList{"*.dat"}, kFilesOnly, false);
        ADD_FAILURE() << "a stored name of 65536 bytes was accepted";
    } catch (const EZFException& e) {
        EXPECT_EQ(e.NativeError(), neFileNameTooLong);
    }
    // Neither the directory nor its name index keeps a partial entry.
    EXPECT_EQ(Zip.Directory().Count(), 0);
    EXPECT_EQ(Zip.Directory().NameIndex().Count(), 0);
}

TEST_F(CollectorTest, CollectionLockSerialisesArchiversAndIsReleasedOnErrors) {
    // On the first confirm, another archiver starts collecting on its own thread; it must block on
    // the shared lock until this collection ends, even though this one ends by an exception on
    // b.dat.
    Make({"D/a.dat", "D/b.dat"});
    Zip.SetBaseDir("C:\\D");
    TestArchiver other;
    other.SetBaseDir("C:\\D");
    std::atomic<bool> otherStarted{false};
    other.OnConfirmProcessFile = [&](platform::TComponent*, const std::string&, TZFProcessOperation,
                                     bool&) { otherStarted = true; };

    // Aborts the program if the other thread never finishes, so a lock left held fails the run
    // instead of hanging it.
    testsupport::TWatchdog guard;  // ends the test if the other archiver never waits
    std::future<void> otherRun;
    bool startedDuringFirst = false;
    Zip.OnConfirmProcessFile = [&](platform::TComponent*, const std::string&, TZFProcessOperation,
                                   bool&) {
        // Only the first confirm starts the other run.
        if (otherRun.valid()) return;
        otherRun = std::async(std::launch::async, [&] {
            other.CollectFiles(TStringList{"*.dat"}, kFilesOnly, false, false, TStringList{});
        });
        // The other archiver is blocked on the lock that this collection holds.
        CollectionLock().AwaitWaiters(1);
        startedDuringFirst = otherStarted;
    };
    // Events may collect again on the same thread without waiting for themselves.
    Zip.OnStoreFile = [&](platform::TComponent*, std::string& fileName, uint32_t&, std::string&,
                          const std::string&) {
        // The exception leaves CollectFiles, which must still release the lock.
        if (fileName == "b.dat") throw platform::Exception("host refuses b.dat");
    };

    EXPECT_THROW(Collect(TStringList{"*.dat"}, kFilesOnly, false), platform::Exception);
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"a.dat"});  // made before the failure
    ASSERT_TRUE(otherRun.valid());
    // Can only return if the lock was released; the other archiver then collects both files.
    otherRun.get();
    EXPECT_FALSE(startedDuringFirst);
    EXPECT_TRUE(otherStarted);
    EXPECT_EQ(other.Directory().Count(), 2);
}

TEST_F(CollectorTest, EmptyBaseDirMeansTheCurrentFolder) {
    // With no base folder the current folder is the base, and sources are given as their drive
    // paths.
    Make({"D/Sub/a.dat"});
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(Host("D"));
    Collect(TStringList{"*.dat"}, kFilesOnly, true);
    // Restored before any expectation, so a failing check leaves the process folder as it was.
    std::filesystem::current_path(saved);
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"Sub/a.dat"});
    EXPECT_EQ(Item("Sub/a.dat").SourceFileName, "C:\\D\\Sub\\a.dat");
}

TEST_F(CollectorTest, NestedCollectionFromAnEventAndAClosedArchive) {
    // The confirm handler for a.dat runs a nested collection below E, so e.dat is stored before
    // a.dat; the unreachable network mask adds nothing and raises nothing.
    Make({"D/a.dat", "E/e.dat"});
    Zip.SetBaseDir("C:\\D");
    bool nested = false;
    Zip.OnConfirmProcessFile = [&](platform::TComponent*, const std::string&, TZFProcessOperation,
                                   bool&) {
        if (nested) return;
        nested = true;
        // Its own base: relative names below E, while the outer call keeps D.
        Zip.SetBaseDir("C:\\E");
        Collect(TStringList{"*.dat"}, kFilesOnly, false);
        Zip.SetBaseDir("C:\\D");
    };
    Collect(TStringList{"*.dat", "\\\\nowhere\\share\\*.dat"}, kFilesOnly, false);
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"e.dat", "a.dat"}));
    EXPECT_EQ(Item("a.dat").SourceFileName, "C:\\D\\a.dat");

    // With the working directory dropped, collecting raises neArchiveNotOpen.
    Zip.CloseDirectory();
    try {
        Collect(TStringList{"*.dat"}, kFilesOnly, false);
        ADD_FAILURE() << "collected without an open archive";
    } catch (const EZFException& e) {
        EXPECT_EQ(e.NativeError(), neArchiveNotOpen);
    }
}

// --- Nothing is passed over without a word. ---

// The utility's road gives the same archive for a data folder reached through links as for a
// real one: the folder itself a link, or one above it (as a prefix's per-user folders link into
// $HOME).
TEST_F(CollectorTest, ADataFolderReachedThroughLinksGivesTheSameArchive) {
    // The same data under D:, reached as a real folder, as a linked folder on C:, and below a
    // linked parent; all three archives must be byte for byte equal.
    const std::string disk = FPrefix.Path() + "/disk2";
    for (const char* name : {"TermList.cfg", "FileList.cfg", "a.bad", "x.dat", "Y.DAT", "n.txt"}) {
        // Each file holds 3000 copies of its first letter, so the archives carry real compressed
        // data.
        testsupport::WriteFile(disk + "/Tallyport/Data/" + name, std::string(3000, name[0]));
    }
    FPrefix.MapDrive('D', disk);  // a drive's root is where a real folder starts
    std::filesystem::create_directory_symlink(disk + "/Tallyport/Data", Host("Data"));
    std::filesystem::create_directories(Host("users"));
    std::filesystem::create_directory_symlink(disk + "/Tallyport", Host("users/Me"));

    auto archive = [&](const std::string& data, const std::string& zipName) {
        DEduReded zip(nullptr);
        zip.SetFileName("C:\\" + zipName);
        zip.SetBaseDir(data);
        for (const char* mask : {"TermList.cfg", "FileList.cfg", "*.bad", "*.dat"}) {
            zip.FileMasks().Add(data + mask);
        }
        zip.SetCompressionMode(9);
        zip.Options().SetRecurse(false);
        zip.Options().SetStorePath(spNoPath);
        zip.OpenArchive(platform::fmCreate);
        zip.AddFiles();
        EXPECT_TRUE(zip.UnmatchedMasks().empty()) << data;
        zip.CloseArchive();
        return testsupport::ReadFile(Host(zipName));
    };
    const std::string real = archive("D:\\Tallyport\\Data\\", "real.zip");
    // More than 30 bytes for each of the five entries, so the archive is more than headers.
    ASSERT_GT(real.size(), 5 * 30u);
    EXPECT_EQ(archive("C:\\Data\\", "linked.zip"), real);
    EXPECT_EQ(archive("C:\\users\\Me\\Data\\", "above.zip"), real);
    const testsupport::TCommandResult names =
        testsupport::RunCommand("unzip -Z1 " + testsupport::ShellQuote(Host("linked.zip")));
    // unzip lists entries in archive order; n.txt matched no mask.
    EXPECT_EQ(names.Output, "TermList.cfg\nFileList.cfg\na.bad\nx.dat\nY.DAT\n");
}

// Links to folders are followed below the base too, but never round a loop.
TEST_F(CollectorTest, LinksAreFollowedAtEveryDepthButNeverRoundALoop) {
    // far links out of the tree and is followed; up points back at D and self at sub, both loops,
    // and neither appears.
    Make({"D/a.dat", "D/sub/s.dat"});
    testsupport::WriteFile(FPrefix.Path() + "/elsewhere/e.dat", "e");
    std::filesystem::create_directory_symlink(FPrefix.Path() + "/elsewhere", Host("D/far"));
    std::filesystem::create_directory_symlink(Host("D"), Host("D/sub/up"));
    std::filesystem::create_directory_symlink(Host("D/sub"), Host("D/sub/self"));
    Zip.SetBaseDir("C:\\D");
    struct TCase {
        int32_t SearchAttr;
        std::vector<std::string> Expected;
    };
    const TCase cases[] = {
        {kFilesOnly, {"a.dat", "far/e.dat", "sub/s.dat"}},
        {0x28BF, {"a.dat", "far/", "far/e.dat", "sub/", "sub/s.dat"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.SearchAttr);
        Zip.Directory().SetCount(0);
        Collect(TStringList{"*.*"}, c.SearchAttr, true);
        EXPECT_EQ(StoredNames(), c.Expected);
    }
    // A move deletes its sources afterwards, so it never follows a link out of the tree.
    Zip.Directory().SetCount(0);
    // The move flag is true: the link out of the tree is not followed, so far/e.dat is absent.
    Zip.CollectFiles(TStringList{"*.*"}, kFilesOnly, true, true, TStringList{});
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"a.dat", "sub/s.dat"}));
}

// Every host file keeps its own name: characters that Windows refuses, a trailing dot, names
// that differ only in case, names beyond the OEM code page.
TEST_F(CollectorTest, HostNamesAreStoredAsTheHostHasThem) {
    // Each file's content is its own host name; the last holds a backslash, and two names lie
    // outside the OEM code page.
    const std::vector<std::string> hostNames = {"colon:name.txt",
                                                "what?.txt",
                                                "pipe|.txt",
                                                "trail.",
                                                "UPPER.txt",
                                                "upper.txt",
                                                "\xE6\x97\xA5\xE6\x9C\xAC.txt",
                                                "\xE4\xB8\xAD\xE5\x9B\xBD.txt",
                                                "back\\slash.txt"};
    for (const std::string& name : hostNames) testsupport::WriteFile(Host("D/" + name), name);
    Zip.SetBaseDir("C:\\D");
    Collect(TStringList{"*"}, kFilesOnly, false);

    // All names but the last are stored as they are; the backslash name is stored with U+F05C in
    // place of "\".
    std::set<std::string> expected(hostNames.begin(), hostNames.end() - 1);
    expected.insert("back\uF05Cslash.txt");  // a "\" would read as a folder
    const std::vector<std::string> stored = StoredNames();
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), expected);
    EXPECT_EQ(stored.size(), hostNames.size());
    // Turning each file's content, its host name, into the Windows form and back to the portable
    // form must give the stored name.
    for (int i = 0; i < Zip.Directory().Count(); ++i) {
        const TDirItem& item = Zip.Directory().ItemRef(i);
        auto source = platform::OpenFileStream(item.SourceFileName, platform::fmOpenRead);
        std::string content(static_cast<size_t>(source->Size()), '\0');
        source->ReadBuffer(content.data(), source->Size());
        EXPECT_EQ(platform::PortableFormOfWindowsName(platform::WindowsFormOfHostName(content)),
                  item.StoredName);
    }
}

// A folder that cannot be read and a link to nothing go to the failure hook: ignored, tried
// again, or the end of the collection.
TEST_F(CollectorTest, WhatCannotBeReadGoesToTheFailureHook) {
    // gone.dat is a link to nothing, and the fault file system fails listing the locked folder.
    // Ignore skips both, retry fixes both on the first report so only one is reported, and abort
    // raises after the first.
    Make({"D/ok.dat", "D/locked/in.dat"});
    platform::testing::TFaultFileSystem faults;
    platform::TScopedFileSystem scope(faults);
    Zip.SetBaseDir("C:\\D");
    struct TCase {
        TZFAction Answer;
        std::vector<std::string> Expected;  // empty: the collection raises
    };
    const TCase cases[] = {
        {fxaIgnore, {"ok.dat"}},
        {fxaRetry, {"gone.dat", "ok.dat", "locked/in.dat"}},
        {fxaAbort, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer);
        Zip.Directory().SetCount(0);
        // Recreated every case because the retry case creates the target.
        std::filesystem::remove(Host("D/gone.dat"));
        std::filesystem::create_symlink(Host("nowhere.dat"), Host("D/gone.dat"));
        // The target is removed so the link is dangling again.
        std::filesystem::remove(Host("nowhere.dat"));
        faults.FailListing("C:\\D\\locked");
        std::vector<std::string> reported;
        Zip.OnProcessFileFailure = [&](platform::TComponent*, const std::string& fileName,
                                       TZFProcessOperation, int32_t nativeError, int32_t,
                                       const std::string&, TZFAction& action) {
            reported.push_back(fileName + " " + std::to_string(nativeError));
            // What a retry finds: the link's target made, the folder readable.
            if (c.Answer == fxaRetry) testsupport::WriteFile(Host("nowhere.dat"), "here now");
            // A reset on the first report means the locked folder is never reported in the retry
            // case.
            if (c.Answer == fxaRetry) faults.Reset();
            action = c.Answer;
        };
        if (c.Expected.empty()) {
            EXPECT_THROW(Collect(TStringList{"*.dat"}, kFilesOnly, true), EZFException);
            EXPECT_EQ(reported, std::vector<std::string>{"C:\\D\\gone.dat 33"});
            continue;
        }
        Collect(TStringList{"*.dat"}, kFilesOnly, true);
        EXPECT_EQ(StoredNames(), c.Expected);
        EXPECT_EQ(reported, (c.Answer == fxaRetry ? std::vector<std::string>{"C:\\D\\gone.dat 33"}
                                                  : std::vector<std::string>{"C:\\D\\gone.dat 33",
                                                                             "C:\\D\\locked 63"}));
    }
}

// Masks that find nothing are named afterwards; a base folder that is not there is an error.
TEST_F(CollectorTest, MasksThatFindNothingAreNamedAndAMissingBaseIsAnError) {
    Make({"D/a.dat", "D/Sub/b.dat", "D/skip.tmp"});
    Zip.SetBaseDir("C:\\D");
    // Only masks that matched nothing are named: the empty mask is not, nor *.tmp, whose match was
    // excluded.
    Zip.CollectFiles(TStringList{"*.dat", "nope.txt", "Sub\\missing.txt", "*.xyz", "", "*.tmp",
                                 "C:\\D\\Sub\\b.dat"},
                     kFilesOnly, true, false, TStringList{"*.tmp"});
    EXPECT_EQ(Zip.UnmatchedMasks(),
              (std::vector<std::string>{"nope.txt", "Sub\\missing.txt", "*.xyz"}));
    // Each collection starts a fresh list.
    Zip.CollectFiles(TStringList{"*.dat"}, kFilesOnly, true, false, {});
    EXPECT_TRUE(Zip.UnmatchedMasks().empty());

    // A missing folder and a file both raise neBaseFolderNotFound with the base in the message.
    for (const char* base : {"C:\\Nowhere", "C:\\D\\a.dat"}) {
        SCOPED_TRACE(base);
        Zip.SetBaseDir(base);
        try {
            Collect(TStringList{"*.dat"}, kFilesOnly, true);
            ADD_FAILURE() << "collected below a base that is no folder";
        } catch (const EZFException& e) {
            EXPECT_EQ(e.NativeError(), neBaseFolderNotFound);
            EXPECT_NE(e.Message().find(base), std::string::npos) << e.Message();
        }
    }
}

// Files and folders keep their own times; a time a DOS date cannot hold takes the nearest end.
TEST_F(CollectorTest, ItemsKeepTheirOwnTimes) {
    // 1975 is clamped to 1980-01-01 00:00:00 and 2200 to 2107-12-31 23:59:58; the folder keeps its
    // own 2001 time, not its file's.
    Make({"D/old.dat", "D/future.dat", "D/Folder/in.dat"});
    SetModified(Host("D/old.dat"), 1975);
    SetModified(Host("D/future.dat"), 2200);
    SetModified(Host("D/Folder"), 2001);
    Zip.SetBaseDir("C:\\D");
    Collect(TStringList{"*.*"}, 0x28BF, false);
    auto timeOf = [&](const std::string& name) {
        const TCentralHeader& header = Item(name).Header;
        return MakeDosDateTime(header.Date, header.Time);
    };
    EXPECT_EQ(timeOf("old.dat"), EncodeDosDateTime({1980, 1, 1, 0, 0, 0}));
    EXPECT_EQ(timeOf("future.dat"), EncodeDosDateTime({2107, 12, 31, 23, 59, 58}));
    EXPECT_EQ(timeOf("Folder/"), DosNoon(2001));
}

}  // namespace
}  // namespace zipengine
