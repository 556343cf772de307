// The archive lifecycle as a host drives it (OpenArchive, AddFiles, CloseArchive and the update
// transaction), on temporary drives, with the results read back by Info-ZIP, 7-Zip and Python.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console_gui.h"
#include "platform/file_system.h"
#include "platform/gui.h"
#include "platform/stream.h"
#include "platform/testing/fault_file_system.h"
#include "tests/support/command.h"
#include "tests/support/engine_sandbox.h"
#include "tests/support/scoped_current_folder.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_data.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/format/records.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

using testsupport::RandomBytes;
using testsupport::ShellQuote;

namespace fs = std::filesystem;
using platform::TComponent;
using testsupport::RunCommand;

// Records as a database file holds them.
std::string RecordBytes(size_t size, int seed = 0) {
    std::string bytes;
    for (int i = 0; bytes.size() < size; ++i) {
        bytes += "record " + std::to_string(i + seed) + " customer " +
                 std::to_string(i * 7919 % 1000) + "\n";
    }
    bytes.resize(size);
    return bytes;
}

// Python's zipfile reads the archive: prints "name<TAB>method" per entry in directory order and
// fails unless the entries are exactly the expected ones with the expected contents.
constexpr const char* kCheckScript = R"PY(
import sys, zipfile
path, pwd = sys.argv[1], sys.argv[2].encode() or None
expected = dict(a.split('=', 1) for a in sys.argv[3:])
z = zipfile.ZipFile(path)
for i in z.infolist():
    print('%s\t%d' % (i.filename, i.compress_type))
names = [i.filename for i in z.infolist()]
if sorted(names) != sorted(expected):
    sys.exit('names %r, expected %r' % (names, sorted(expected)))
for name, src in expected.items():
    want = open(src, 'rb').read() if src else b''
    if z.read(name, pwd=pwd) != want:
        sys.exit('content of ' + name)
)PY";

// Points the system's temporary folder ($TMPDIR) at hostFolder while it lives.
class TScopedTempFolder {
public:
    explicit TScopedTempFolder(const std::string& hostFolder) {
        if (const char* old = std::getenv("TMPDIR")) FSaved = old;
        setenv("TMPDIR", hostFolder.c_str(), 1);
    }
    ~TScopedTempFolder() {
        if (FSaved) {
            setenv("TMPDIR", FSaved->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    TScopedTempFolder(const TScopedTempFolder&) = delete;
    TScopedTempFolder& operator=(const TScopedTempFolder&) = delete;

private:
    std::optional<std::string> FSaved;
};

// One entry as Python lists it.
struct TListed {
    std::string Name;
    int Method;
    bool operator==(const TListed&) const = default;
};

// name -> host file holding the expected content.
using TExpectedFiles = std::map<std::string, std::string>;

class LifecycleTest : public ::testing::Test, protected testsupport::TEngineSandbox {
protected:
    DEduReded Zip{nullptr};

    void SetUp() override {
        for (const char* folder : {"data", "out", "tmp"})
            fs::create_directories(Host + "/" + folder);
        Zip.SetName("VidAzove");
        Zip.SetFileName("C:\\out\\test.zip");
        Zip.SetBaseDir("C:\\data");
        Zip.SetTempDir("C:\\tmp");
        Zip.Options().SetStorePath(spNoPath);
    }

    // Writes C:\data\<name> and answers its host path.
    std::string Data(const std::string& name, const std::string& content) {
        testsupport::WriteFile(Host + "/data/" + name, content);
        return Host + "/data/" + name;
    }
    std::string HostArchive() const { return Host + "/out/test.zip"; }
    std::string ArchiveBytes() const { return testsupport::ReadFile(HostArchive()); }

    void SetMasks(const std::vector<std::string>& masks) {
        Zip.FileMasks().Clear();
        for (const std::string& mask : masks) Zip.FileMasks().Add(mask);
    }

    // The engine's temporary files left in `hostFolder`.
    static std::vector<std::string> TempFiles(const std::string& hostFolder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(hostFolder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("FC", 0) == 0) names.push_back(name);
        }
        return names;
    }

    // The entries of a single-file archive, checked by Python, Info-ZIP and 7-Zip.
    static std::vector<TListed> ReadBack(const std::string& hostZip, const TExpectedFiles& expected,
                                         const std::string& password = "") {
        const std::string script = fs::path(hostZip).parent_path().parent_path() / "check.py";
        testsupport::WriteFile(script, kCheckScript);
        std::string command = "python3 " + ShellQuote(script) + " " + ShellQuote(hostZip) + " " +
                              ShellQuote(password);
        for (const auto& [name, file] : expected) command += " " + ShellQuote(name + "=" + file);
        auto [status, output] = RunCommand(command);
        EXPECT_EQ(status, 0) << output;
        const std::string pw = password.empty() ? "" : " -P " + ShellQuote(password);
        auto unzip = RunCommand("unzip -tq" + pw + " " + ShellQuote(hostZip));
        if (expected.empty()) {
            EXPECT_NE(unzip.Output.find("zipfile is empty"), std::string::npos) << unzip.Output;
        } else {
            EXPECT_EQ(unzip.Status, 0) << unzip.Output;
        }
        const std::string pw7 = password.empty() ? "" : " -p" + ShellQuote(password);
        auto sevenZip = RunCommand("7zz t" + pw7 + " " + ShellQuote(hostZip));
        EXPECT_EQ(sevenZip.Status, 0) << sevenZip.Output;

        std::vector<TListed> listed;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            const size_t tab = line.find('\t');
            if (tab != std::string::npos)
                listed.push_back({line.substr(0, tab), std::stoi(line.substr(tab + 1))});
        }
        return listed;
    }

    // A split archive: 7-Zip tests and extracts it; Info-ZIP merges it (when mergeable) and the
    // merged archive is checked like a single file. The contents must be exactly the expected.
    void ReadBackSplit(const std::string& hostZip, const TExpectedFiles& expected,
                       bool infoZip = true) {
        auto test = RunCommand("7zz t " + ShellQuote(hostZip));
        EXPECT_EQ(test.Status, 0) << test.Output;
        const fs::path folder = fs::path(Host) / "extracted";
        fs::remove_all(folder);
        auto extract =
            RunCommand("7zz x -y -o" + ShellQuote(folder.string()) + " " + ShellQuote(hostZip));
        ASSERT_EQ(extract.Status, 0) << extract.Output;
        size_t found = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            found += entry.is_regular_file();
        EXPECT_EQ(found, expected.size());
        for (const auto& [name, file] : expected) {
            EXPECT_EQ(testsupport::ReadFile((folder / name).string()), testsupport::ReadFile(file))
                << name;
        }
        if (!infoZip) return;
        const std::string merged = Host + "/merged.zip";
        fs::remove(merged);
        auto merge = RunCommand("cd " + ShellQuote(fs::path(hostZip).parent_path().string()) +
                                " && echo q | zip -q -s 0 " +
                                ShellQuote(fs::path(hostZip).filename().string()) + " --out " +
                                ShellQuote(merged));
        ASSERT_EQ(merge.Status, 0) << merge.Output;
        ReadBack(merged, expected);
    }

    // Runs `action`, which must raise EZFException with `nativeError`; answers its message.
    static std::string ExpectEngineError(int nativeError, const std::function<void()>& action) {
        try {
            action();
        } catch (const EZFException& e) {
            EXPECT_EQ(e.NativeError(), nativeError) << e.Message();
            return e.Message();
        }
        ADD_FAILURE() << "no EZFException " << nativeError;
        return "";
    }
};

// The utility's whole road with its own settings: four masks over a data folder, three volumes
// of at most 2,097,152 bytes, every file back from 7-Zip and from Info-ZIP.
TEST_F(LifecycleTest, TheUtilityRoadWritesSplitVolumesThatReadersTakeBack) {
    const std::string data = Host + "/Tallyport/Data";
    fs::create_directories(data + "/Sub");
    fs::create_directories(Host + "/systemp");
    TScopedTempFolder systemTemp(Host + "/systemp");

    TExpectedFiles expected;
    auto file = [&](const std::string& name, const std::string& content, bool selected) {
        testsupport::WriteFile(data + "/" + name, content);
        if (selected) expected[name] = data + "/" + name;
    };
    file("TermList.cfg", RecordBytes(3000, 1), true);
    file("FileList.cfg", RecordBytes(2000, 2), true);
    file("errors.bad", RecordBytes(40'000, 3), true);
    // Larger than a volume, and each of the two runs across exactly one volume boundary.
    file("big1.dat", RandomBytes(2'300'000, 4), true);
    file("big2.dat", RandomBytes(2'000'000, 5), true);
    file("customers.dat", RecordBytes(300'000, 6), true);
    file("empty.dat", "", true);
    file("notes.txt", "not selected", false);
    file("Sub/inner.dat", "not searched: no recursion", false);

    Zip.SetExtractCorruptedFiles(false);
    Zip.SetCompressionLevel(clMax);
    Zip.SetCompressionMode(9);
    Zip.SetSpanningMode(smSplitting);
    Zip.SpanningOptions().SetAdvancedNaming(false);
    Zip.SpanningOptions().SetVolumeSize(vsCustom);
    Zip.SpanningOptions().SetCustomVolumeSize(2097152);
    Zip.Options().SetRecurse(false);
    Zip.Options().SetStorePath(spNoPath);
    Zip.Options().SetFlushBuffers(true);
    Zip.Options().SetOEMFileNames(true);
    Zip.SetInMemory(false);
    Zip.SetZip64Mode(zmDisabled);
    Zip.SetTempDir("");
    std::vector<int> requests;
    Zip.OnRequestBlankVolume = [&](TComponent*, int32_t number, std::string&, bool&) {
        requests.push_back(number);
    };
    int progressEvents = 0;
    Zip.OnFileProgress = [&](TComponent*, const std::string&, double, TZFProcessOperation,
                             TZFProgressPhase, bool&) { ++progressEvents; };

    const std::string folder = "C:\\Tallyport\\Data\\";
    Zip.SetFileName("C:\\Tallyport\\TlyData.zip");
    Zip.SetBaseDir(folder);
    for (const char* mask : {"TermList.cfg", "FileList.cfg", "*.bad", "*.dat"})
        Zip.FileMasks().Add(folder + mask);
    Zip.OpenArchive(platform::fmCreate);
    Zip.AddFiles();
    Zip.CloseArchive();

    EXPECT_EQ(requests, (std::vector<int>{1, 2, 3}));
    EXPECT_GT(progressEvents, 0);
    const std::string base = Host + "/Tallyport/TlyData";
    // Volumes take the letter case of the archive's extension, as readers look for them.
    for (const char* volume : {".z01", ".z02"}) {
        ASSERT_TRUE(fs::exists(base + volume)) << volume;
        EXPECT_LE(fs::file_size(base + volume), 2097152u) << volume;
        EXPECT_GT(fs::file_size(base + volume), 2000000u) << volume;
    }
    EXPECT_FALSE(fs::exists(base + ".z03"));
    ASSERT_TRUE(fs::exists(base + ".zip"));
    EXPECT_LE(fs::file_size(base + ".zip"), 2097152u + 22);
    EXPECT_TRUE(TempFiles(Host + "/systemp").empty());

    ReadBackSplit(base + ".zip", expected);
    // The order of the masks is the order of the entries.
    std::vector<TListed> listed = ReadBack(Host + "/merged.zip", expected);
    std::vector<std::string> names;
    for (const TListed& entry : listed) names.push_back(entry.Name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"TermList.cfg", "FileList.cfg", "errors.bad", "big1.dat",
                                        "big2.dat", "customers.dat", "empty.dat"}));
}

// A mask over the folder that holds the archive never picks up the archive, its volumes, or an
// older archive of the final name that the new one is about to replace.
TEST_F(LifecycleTest, TheArchiveNeverCollectsItself) {
    TExpectedFiles expected;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        expected[name] = Data(name, RandomBytes(50'000, static_cast<uint32_t>(i)));
    }
    Data("self.zip", "an older archive of the final name");
    Zip.SetFileName("C:\\data\\self.zip");
    Zip.SetSpanningMode(smSplitting);
    Zip.SpanningOptions().SetAdvancedNaming(false);
    Zip.SpanningOptions().SetVolumeSize(vsCustom);
    Zip.SpanningOptions().SetCustomVolumeSize(65536);
    SetMasks({"*.*"});
    Zip.OpenArchive(platform::fmCreate);
    Zip.AddFiles();
    Zip.CloseArchive();

    EXPECT_TRUE(fs::exists(Host + "/data/self.z02"));
    ReadBackSplit(Host + "/data/self.zip", expected);
}

// Masks, exclusions and no-compression masks as the written archive shows them.
TEST_F(LifecycleTest, MasksExclusionsAndStoredMasksShapeTheArchive) {
    TExpectedFiles expected;
    expected["a.dat"] = Data("a.dat", RecordBytes(20'000));
    expected["sub/d.dat"] = Data("sub/d.dat", RecordBytes(20'000, 9));
    expected["keep.txt"] = Data("keep.txt", RecordBytes(5000, 5));
    Data("b.txt", "excluded");
    Data("sub/backup.dat", "excluded too");
    Data("c.log", "not selected");
    Zip.Options().SetStorePath(spRelativePath);
    SetMasks({"*.dat", "*.txt"});
    Zip.ExclusionMasks().Add("b*");
    Zip.NoCompressionMasks().Add("sub\\*.dat");
    Zip.SetCompressionLevel(clNormal);
    Zip.OpenArchive();
    Zip.AddFiles();
    Zip.CloseArchive();

    std::map<std::string, int> methods;
    for (const TListed& entry : ReadBack(HostArchive(), expected))
        methods[entry.Name] = entry.Method;
    EXPECT_EQ(methods,
              (std::map<std::string, int>{{"a.dat", 8}, {"sub/d.dat", 0}, {"keep.txt", 8}}));
}

// A file that cannot be opened goes to the failure hook. Retry stores it once it can be read,
// ignore leaves it out, abort rolls the pass back and raises the failure to the caller; no
// temporary file stays behind and a later commit writes nothing of the failed pass.
TEST_F(LifecycleTest, TheFailureHookRetriesIgnoresOrAbortsAFileThatCannotBeOpened) {
    TExpectedFiles all = {{"a.dat", Data("a.dat", RecordBytes(30'000))},
                          {"bad.dat", Data("bad.dat", RecordBytes(30'000, 1))},
                          {"c.dat", Data("c.dat", RecordBytes(30'000, 2))}};
    for (TZFSpanningMode spanning : {smNone, smSplitting}) {
        for (TZFAction answer : {fxaRetry, fxaIgnore, fxaAbort}) {
            SCOPED_TRACE("spanning " + std::to_string(spanning) + " answer " +
                         std::to_string(answer));
            Zip.CloseArchive();
            fs::remove_all(Host + "/out");
            fs::create_directories(Host + "/out");
            Faults.Reset();
            Faults.FailOpen("bad.dat");
            Zip.SetSpanningMode(spanning);
            Zip.SpanningOptions().SetAdvancedNaming(false);
            Zip.SpanningOptions().SetVolumeSize(vsCustom);
            Zip.SpanningOptions().SetCustomVolumeSize(65536);
            std::vector<int> failures;
            Zip.OnProcessFileFailure = [&](TComponent*, const std::string& fileName,
                                           TZFProcessOperation, int32_t native, int32_t,
                                           const std::string&, TZFAction& action) {
                EXPECT_EQ(fileName, "C:\\data\\bad.dat");
                failures.push_back(native);
                if (answer == fxaRetry) Faults.Reset();
                action = answer;
            };
            SetMasks({"*.dat"});
            Zip.OpenArchive();
            if (answer == fxaAbort) {
                const std::string message =
                    ExpectEngineError(neCannotOpenSource, [&] { Zip.AddFiles(); });
                EXPECT_EQ(message,
                          "VidAzove: Cannot open file \"C:\\data\\bad.dat\": Permission denied - "
                          "Native error: 00033");
                EXPECT_FALSE(Zip.InUpdate());
                EXPECT_EQ(Zip.DirManager()->Directory().Count(), 0);
            } else {
                Zip.AddFiles();
            }
            EXPECT_EQ(failures, std::vector<int>{neCannotOpenSource});
            EXPECT_TRUE(TempFiles(Host + "/tmp").empty());
            Zip.CloseArchive();

            TExpectedFiles expected = all;
            if (answer != fxaRetry) expected.erase("bad.dat");
            if (answer == fxaAbort) {
                // The new archive's only transaction failed: nothing of it is left.
                EXPECT_TRUE(fs::is_empty(Host + "/out"));
            } else if (spanning == smNone) {
                ReadBack(HostArchive(), expected);
            } else {
                ReadBackSplit(HostArchive(), expected);
            }
        }
    }
}

// A volume that the disk has no room for, under splitting without handlers, ends the pass:
// native error 45 reaches the caller without a prompt, and the archive keeps none of the items.
TEST_F(LifecycleTest, AFullDiskRaisesNativeError45ToTheCaller) {
    Data("a.bin", RandomBytes(100'000, 1));
    Data("b.bin", RandomBytes(100'000, 2));
    Zip.SetSpanningMode(smSplitting);
    Zip.SpanningOptions().SetAdvancedNaming(false);
    Zip.SpanningOptions().SetVolumeSize(vsCustom);
    Zip.SpanningOptions().SetCustomVolumeSize(65536);
    // The third volume finds the disk full.
    Zip.OnRequestBlankVolume = [&](TComponent*, int32_t number, std::string&, bool&) {
        if (number == 3) Faults.SetDiskFree(1000);
    };
    SetMasks({"*.bin"});
    Zip.OpenArchive();
    const std::string message =
        ExpectEngineError(neVolumeRequestCancelled, [&] { Zip.AddFiles(); });
    EXPECT_EQ(message,
              "VidAzove: Cannot open archive file. Opening aborted or invalid file - Native error: "
              "00045");
    EXPECT_TRUE(Console.Dialogs().empty());
    EXPECT_FALSE(Zip.InUpdate());
    EXPECT_EQ(Zip.DirManager()->Directory().Count(), 0);
    EXPECT_TRUE(TempFiles(Host + "/tmp").empty());
    Zip.CloseArchive();
}

// Cancel at the pass's start writes nothing, and what the cancelled AddFiles collected is not
// written by a later commit or the close either; the same when the host's start event fails.
TEST_F(LifecycleTest, StoppedAtTheStartWritesNothingNowOrLater) {
    Data("a.dat", "first");
    Data("b.dat", "second");
    for (bool hostFails : {false, true}) {
        for (bool laterCommit : {false, true}) {
            SCOPED_TRACE(std::string(hostFails ? "host fails" : "cancel") +
                         (laterCommit ? ", later commit" : ", close"));
            fs::remove(HostArchive());
            bool stopped = false;
            Zip.OnOverallProgress = [&](TComponent*, double, TZFProcessOperation,
                                        TZFProgressPhase phase, bool& cancel) {
                if (phase != ppStart || stopped) return;
                stopped = true;
                if (hostFails) throw platform::Exception("the host failed");
                cancel = true;
            };
            SetMasks({"a.dat"});
            Zip.OpenArchive();
            if (hostFails) {
                EXPECT_THROW(Zip.AddFiles(), platform::Exception);
            } else {
                Zip.AddFiles();  // silent
            }
            EXPECT_TRUE(stopped);
            EXPECT_FALSE(Zip.InUpdate());
            EXPECT_EQ(Zip.ArchiveStream()->Size(), 0);
            EXPECT_EQ(Zip.DirManager()->Directory().Count(), 0);
            if (laterCommit) {
                SetMasks({"b.dat"});
                Zip.AddFiles();
                Zip.CloseArchive();
                ReadBack(HostArchive(), {{"b.dat", Host + "/data/b.dat"}});
            } else {
                // A new archive whose only transaction stopped is not made at all.
                Zip.CloseArchive();
                EXPECT_TRUE(fs::is_empty(Host + "/out"));
            }
        }
    }
}

// A host that cancels through a file progress event in the middle of the pass hears nothing
// back; the archive is as before the pass and the items are gone.
TEST_F(LifecycleTest, ACancelFromAProgressEventRollsBackSilently) {
    Data("a.dat", RecordBytes(10'000));
    Data("b.dat", RecordBytes(10'000, 1));
    Data("c.dat", RecordBytes(10'000, 2));
    for (TZFSpanningMode spanning : {smNone, smSplitting}) {
        SCOPED_TRACE(spanning);
        Zip.CloseArchive();
        fs::remove_all(Host + "/out");
        fs::create_directories(Host + "/out");
        Zip.SetSpanningMode(spanning);
        Zip.OnFileProgress = [&](TComponent*, const std::string& name, double, TZFProcessOperation,
                                 TZFProgressPhase phase, bool& cancel) {
            if (name == "C:\\data\\b.dat" && phase == ppEnd) cancel = true;
        };
        SetMasks({"*.dat"});
        Zip.OpenArchive();
        Zip.AddFiles();
        EXPECT_FALSE(Zip.InUpdate());
        EXPECT_EQ(Zip.DirManager()->Directory().Count(), 0);
        EXPECT_TRUE(TempFiles(Host + "/tmp").empty());
        Zip.OnFileProgress = nullptr;
        Zip.CloseArchive();
        // No archive, no volume and no temporary file: the new archive was never made.
        EXPECT_TRUE(fs::is_empty(Host + "/out"));
    }
}

// After the central directory is written the pass is complete: a failure of the host's end
// event still reaches the caller, but nothing is rolled back.
TEST_F(LifecycleTest, NothingRollsBackOnceTheDirectoryIsWritten) {
    TExpectedFiles expected = {{"a.dat", Data("a.dat", RecordBytes(10'000))},
                               {"b.dat", Data("b.dat", RecordBytes(10'000, 1))}};
    Zip.OnOverallProgress = [&](TComponent*, double, TZFProcessOperation, TZFProgressPhase phase,
                                bool&) {
        if (phase == ppEnd) throw platform::Exception("the host failed");
    };
    SetMasks({"*.dat"});
    Zip.OpenArchive();
    try {
        Zip.AddFiles();
        ADD_FAILURE() << "no exception";
    } catch (const EZFException&) {
        ADD_FAILURE() << "not the host's exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "the host failed");
    }
    EXPECT_EQ(Zip.DirManager()->Directory().Count(), 2);
    ReadBack(HostArchive(), expected);

    Zip.OnOverallProgress = nullptr;
    expected["c.dat"] = Data("c.dat", "third");
    SetMasks({"c.dat"});
    Zip.AddFiles();
    Zip.CloseArchive();
    ReadBack(HostArchive(), expected);
}

TEST_F(LifecycleTest, NestedUpdatesCommitOnceAndCancelUpdateDropsTheWholeNesting) {
    TExpectedFiles expected = {{"a.dat", Data("a.dat", "first")},
                               {"b.dat", Data("b.dat", "second")}};
    Zip.OpenArchive();
    Zip.BeginUpdate();
    SetMasks({"a.dat"});
    Zip.AddFiles();
    Zip.BeginUpdate();
    SetMasks({"b.dat"});
    Zip.AddFiles();
    Zip.EndUpdate();
    EXPECT_TRUE(Zip.InUpdate());
    EXPECT_EQ(Zip.ArchiveStream()->Size(), 0);
    Zip.EndUpdate();
    EXPECT_FALSE(Zip.InUpdate());
    Zip.CloseArchive();
    ReadBack(HostArchive(), expected);

    fs::remove(HostArchive());
    Zip.OpenArchive();
    Zip.BeginUpdate();
    Zip.BeginUpdate();
    Zip.AddFiles();
    Zip.CancelUpdate();
    EXPECT_FALSE(Zip.InUpdate());
    Zip.EndUpdate();
    EXPECT_EQ(Zip.ArchiveStream()->Size(), 0);
    Zip.CloseArchive();
    // The new archive's transaction was cancelled: it is not made.
    EXPECT_TRUE(fs::is_empty(Host + "/out"));
}

// A collection that fails half way (here the host's confirmation) leaves no item behind for a
// later commit, and a commit that fails at CloseArchive is not reported: the archive is closed
// all the same, rolled back.
TEST_F(LifecycleTest, FailuresWhileAddingOrClosingLeaveNoHalfMadeItems) {
    TExpectedFiles expected = {{"a.dat", Data("a.dat", "first")},
                               {"b.dat", Data("b.dat", "second")}};
    Zip.OnConfirmProcessFile = [](TComponent*, const std::string& fileName, TZFProcessOperation,
                                  bool&) {
        if (fileName.find("b.dat") != std::string::npos)
            throw platform::Exception("the host failed");
    };
    SetMasks({"*.dat"});
    Zip.OpenArchive();
    EXPECT_THROW(Zip.AddFiles(), platform::Exception);
    EXPECT_FALSE(Zip.InUpdate());
    EXPECT_EQ(Zip.DirManager()->Directory().Count(), 0);
    Zip.OnConfirmProcessFile = nullptr;
    Zip.AddFiles();
    Zip.CloseArchive();
    ReadBack(HostArchive(), expected);

    Data("c.dat", "third");
    Faults.FailOpen("c.dat");  // the built-in prompt answers Abort
    SetMasks({"c.dat"});
    Zip.OpenArchive();
    Zip.BeginUpdate();
    Zip.AddFiles();
    EXPECT_NO_THROW(Zip.CloseArchive());
    EXPECT_FALSE(Zip.Active());
    EXPECT_EQ(Console.Dialogs().size(), 1u);
    EXPECT_TRUE(TempFiles(Host + "/tmp").empty());
    ReadBack(HostArchive(), expected);
}

// A component destroyed with its archive open commits the open update and closes the archive,
// as CloseArchive would; a new archive it wrote nothing to gets its end record.
TEST_F(LifecycleTest, DestroyingTheComponentClosesItsArchive) {
    TExpectedFiles expected = {{"a.dat", Data("a.dat", RecordBytes(10'000))}};
    {
        DEduReded zip(nullptr);
        zip.SetFileName("C:\\out\\test.zip");
        zip.SetBaseDir("C:\\data");
        zip.FileMasks().Add("a.dat");
        zip.OpenArchive();
        zip.BeginUpdate();
        zip.AddFiles();
        EXPECT_EQ(zip.ArchiveStream()->Size(), 0);
    }
    ReadBack(HostArchive(), expected);

    {
        DEduReded zip(nullptr);
        zip.SetFileName("C:\\out\\empty.zip");
        zip.OpenArchive();
    }
    EXPECT_EQ(testsupport::ReadFile(Host + "/out/empty.zip"),
              std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

// Every refusal of the lifecycle, with the state it leaves.
TEST_F(LifecycleTest, LifecycleErrors) {
    Data("a.dat", "x");
    SetMasks({"a.dat"});
    testsupport::WriteFile(Host + "/out/existing.zip",
                           std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    auto split = [&] {
        Zip.SetSpanningMode(smSplitting);
        Zip.SpanningOptions().SetVolumeSize(vsCustom);
        Zip.SpanningOptions().SetCustomVolumeSize(65536);
    };
    struct TCase {
        const char* Name;
        int NativeError;
        std::function<void()> Arrange;
        std::function<void()> Act;
        bool OpenAfter;
    };
    const std::vector<TCase> cases = {
        {"automatic open without file name", neBlankFileNameAutoOpen,
         [&] { Zip.SetFileName("C:\\out\\"); }, [&] { Zip.OpenArchive(); }, false},
        {"explicit open without file name", neBlankFileNameOpen,
         [&] { Zip.SetFileName("C:\\out\\"); }, [&] { Zip.OpenArchive(platform::fmCreate); },
         false},
        {"missing archive", neArchiveFileNotFound, [&] { Zip.SetFileName("C:\\out\\missing.zip"); },
         [&] { Zip.OpenArchive(0x22); }, false},
        {"add to a closed archive", neArchiveNotOpen, [] {}, [&] { Zip.AddFiles(); }, false},
        {"open an existing archive in memory", neInMemoryCreateOnly,
         [&] {
             Zip.SetFileName("C:\\out\\existing.zip");
             Zip.SetInMemory(true);
         },
         [&] { Zip.OpenArchive(0x22); }, false},
        {"add to a read-only archive", neReadOnlyArchive,
         [&] {
             Zip.SetFileName("C:\\out\\existing.zip");
             Zip.OpenArchive(platform::fmOpenRead | platform::fmShareDenyNone);
         },
         [&] { Zip.AddFiles(); }, true},
        {"second AddFiles on a split archive", neMultiVolumeModification,
         [&] {
             split();
             Zip.OpenArchive();
             Zip.AddFiles();
         },
         [&] { Zip.AddFiles(); }, true},
        {"second transaction on a split archive", neMultipleTransactions,
         [&] {
             split();
             Zip.OpenArchive();
             Zip.AddFiles();
         },
         [&] { Zip.BeginUpdate(); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Zip.CloseArchive();
        Zip.SetInMemory(false);
        Zip.SetSpanningMode(smNone);
        Zip.SetFileName("C:\\out\\test.zip");
        fs::remove(HostArchive());
        c.Arrange();
        const std::string message = ExpectEngineError(c.NativeError, c.Act);
        EXPECT_EQ(Zip.Active(), c.OpenAfter);
        EXPECT_FALSE(Zip.InUpdate());
        if (c.NativeError == neArchiveFileNotFound) {
            EXPECT_EQ(message,
                      "VidAzove: File \"C:\\out\\missing.zip\" not found - Native error: 00012");
        }
        if (c.NativeError == neMultipleTransactions) {
            EXPECT_EQ(message,
                      "Multiple transactions are not supported for multi-volume archives - Native "
                      "error: 00062");
        }
    }
    Zip.CloseArchive();
}

// An archive that another opener keeps from being written opens read only, and cannot be
// updated.
TEST_F(LifecycleTest, AnArchiveLockedByAnotherOpenerOpensReadOnly) {
    Data("a.dat", "x");
    SetMasks({"a.dat"});
    Zip.OpenArchive();
    Zip.CloseArchive();
    const std::string before = ArchiveBytes();
    {
        auto lock = platform::OpenFileStream(
            "C:\\out\\test.zip", platform::fmOpenReadWrite | platform::fmShareDenyWrite);
        Zip.OpenArchive();
        EXPECT_EQ(Zip.OpenMode(), platform::fmOpenRead | platform::fmShareDenyNone);
        EXPECT_EQ(Zip.DirManager()->Directory().Count(), 0);
        ExpectEngineError(neReadOnlyArchive, [&] { Zip.AddFiles(); });
        Zip.CloseArchive();
    }
    Zip.OpenArchive();
    EXPECT_EQ(Zip.OpenMode(), platform::fmOpenReadWrite | platform::fmShareDenyWrite);
    Zip.CloseArchive();
    EXPECT_EQ(ArchiveBytes(), before);
}

// An archive in memory: nothing reaches the disk until it is switched to its file, which then
// holds it and takes further updates; switching back starts a new, empty archive in memory.
TEST_F(LifecycleTest, InMemoryArchivesAndSwitching) {
    TExpectedFiles expected = {{"a.dat", Data("a.dat", RecordBytes(20'000))}};
    Zip.SetInMemory(true);
    Zip.SetFileName("");
    SetMasks({"a.dat"});
    Zip.OpenArchive();
    ExpectEngineError(neBlankFileNameSave, [&] { Zip.SetInMemory(false); });
    EXPECT_TRUE(Zip.InMemory());

    Zip.AddFiles();
    EXPECT_EQ(Zip.DirManager()->Directory().Count(), 1);
    EXPECT_EQ(dynamic_cast<platform::TFileStream*>(Zip.ArchiveStream()), nullptr);
    Zip.SetFileName("C:\\out\\test.zip");
    EXPECT_FALSE(fs::exists(HostArchive()));
    Zip.SetInMemory(false);
    ASSERT_TRUE(Zip.Active());
    EXPECT_EQ(Zip.OpenMode(), platform::fmOpenReadWrite | platform::fmShareDenyWrite);
    EXPECT_EQ(Zip.DirManager()->Directory().Count(), 1);
    ReadBack(HostArchive(), expected);

    expected["b.dat"] = Data("b.dat", RecordBytes(20'000, 1));
    SetMasks({"b.dat"});
    Zip.AddFiles();
    ReadBack(HostArchive(), expected);

    Zip.SetInMemory(true);
    ASSERT_TRUE(Zip.Active());
    EXPECT_EQ(Zip.DirManager()->Directory().Count(), 0);
    Zip.CloseArchive();
    ReadBack(HostArchive(), expected);
}

// A new archive with a stub and no entries is closed as a valid archive: the stub, then the end
// record, which gives the stub's length.
TEST_F(LifecycleTest, ANewArchiveWithAStubAndNoEntriesGetsItsEndRecord) {
    const std::string stub(5000, 'S');
    Data("stub.bin", stub);
    Zip.SetSFXStub("C:\\data\\stub.bin");
    Zip.OpenArchive();
    Zip.CloseArchive();
    const std::string end = std::string("PK\x05\x06", 4) + std::string(12, '\0') +
                            std::string("\x88\x13\0\0", 4) + std::string(2, '\0');  // offset 5000
    EXPECT_TRUE(ArchiveBytes() == stub + end);

    Zip.SetSFXStub("");
    Zip.OpenArchive(platform::fmOpenRead | platform::fmShareDenyNone);
    EXPECT_FALSE(Zip.DirectoryRecovered());
    EXPECT_EQ(Zip.DirManager()->Directory().Count(), 0);
    EXPECT_EQ(Zip.DirManager()->StubSize(), 5000);
    Zip.CloseArchive();
}

// An archive in memory has no volumes, so it cannot have a spanning mode: native error 51, and
// nothing happens to the files (the last volume of a memory stream would be renamed from the
// empty name, that is from the current folder).
TEST_F(LifecycleTest, AnArchiveInMemoryRefusesASpanningMode) {
    const std::string current = Host + "/current";
    testsupport::TScopedCurrentFolder inside(current);
    Data("a.dat", RecordBytes(1000));
    SetMasks({"a.dat"});
    Zip.SetSpanningMode(smSplitting);
    Zip.SetInMemory(true);
    ExpectEngineError(neMultiVolumeInMemory, [&] { Zip.OpenArchive(); });
    EXPECT_FALSE(Zip.Active());
    Zip.CloseArchive();

    // A split archive being written stays on its volumes.
    Zip.SetInMemory(false);
    Zip.OpenArchive();
    ExpectEngineError(neMultiVolumeInMemory, [&] { Zip.SetInMemory(true); });
    EXPECT_TRUE(Zip.Active());
    EXPECT_FALSE(Zip.InMemory());
    Zip.AddFiles();
    Zip.CloseArchive();
    EXPECT_TRUE(fs::is_directory(current));
    ReadBack(HostArchive(), {{"a.dat", Host + "/data/a.dat"}});
}

// A self-extracting split archive is Setup.exe (stub and first volume), Setup.z02, ... and a
// last volume Setup.zip; when everything fits into the first volume, Setup.exe is the whole
// archive and keeps its name.
TEST_F(LifecycleTest, ASelfExtractingSplitArchiveThatFitsOneVolumeKeepsItsName) {
    Data("stub.bin", std::string(3000, 'S'));
    struct TCase {
        size_t DataSize;
        std::set<std::string> Files;
    };
    for (const TCase& c :
         {TCase{10'000, {"Setup.exe"}}, TCase{150'000, {"Setup.exe", "Setup.z02", "Setup.zip"}}}) {
        SCOPED_TRACE(c.DataSize);
        fs::remove_all(Host + "/out");
        fs::create_directories(Host + "/out");
        Data("a.dat", RandomBytes(c.DataSize, 5));
        Zip.SetFileName("C:\\out\\Setup.exe");
        Zip.SetSFXStub("C:\\data\\stub.bin");
        Zip.SetSpanningMode(smSplitting);
        Zip.SpanningOptions().SetAdvancedNaming(false);
        Zip.SpanningOptions().SetVolumeSize(vsCustom);
        Zip.SpanningOptions().SetCustomVolumeSize(65536);
        SetMasks({"a.dat"});
        Zip.OpenArchive();
        Zip.AddFiles();
        Zip.CloseArchive();
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(Host + "/out"))
            files.insert(entry.path().filename().string());
        EXPECT_EQ(files, c.Files);
    }
    auto test = RunCommand("7zz t " + ShellQuote(Host + "/out/Setup.zip"));
    EXPECT_EQ(test.Status, 0) << test.Output;
}

}  // namespace
}  // namespace zipengine
