/*
 * Tests the main form of the zipping utility against a temporary Wine prefix. The form finds the
 * data folder through a value in the prefix's registry hive, zips the data into TlyData.zip and
 * numbered volumes beside that folder, and reports in message boxes. The fixture maps a fresh C:
 * drive, writes hive text and files on the host side, and installs a console GUI driven by a
 * manual clock that records each box and takes queued answers. Each test builds a TFormMain, calls
 * Show and TimerTick to run the job, then checks the boxes, exit status, window state and the
 * files left. The last tests start the built program as a separate process.
 */
#include "app/form_main.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/console_interrupt.h"
#include "platform/console_gui.h"
#include "platform/gui.h"
#include "platform/testing/fault_file_system.h"
#include "tests/support/command.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_prefix.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::TModalResult;
using platform::TMsgDlgBtn;
using platform::TMsgDlgType;

// This is the box text when the archive fits one volume. Inside the form the lines are separated
// by \r\n; the console program's printed text in ProgramEndsWithTheJobInTheConsole has \n in their
// place.
constexpr const char* kSummaryOneVolume =
    "Tallyport data has been zipped into: \r\n\r\n"
    "        C:\\App\\TlyData.zip\r\n"
    "\r\n"
    "Please send as attachments to separate emails.";

// Doubles the backslashes, as Wine's hive file writes them.
std::string HiveEscape(const std::string& text) {
    // Example: C:\App\Data becomes C:\\App\\Data, which the hive text holds between its quotes.
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string HiveWithValue(const std::string& valueLine) {
    // The key path in the section header is already written with doubled backslashes, as
    // HiveEscape would give it. Each "\\\\" in the C++ literal yields two backslashes in the text.
    return "WINE REGISTRY Version 2\n"
           "[Software\\\\Data Access Corporation\\\\Visual "
           "DataFlex\\\\7\\\\Workspaces\\\\Tallyport] "
           "1700000000\n" +
           valueLine + "\n";
}

std::string HiveWithDataPath(const std::string& dataPath) {
    // HiveWithDataPath("") yields an empty string value, which is the "empty value" case below.
    return HiveWithValue("\"DataPath\"=\"" + HiveEscape(dataPath) + "\"");
}

std::set<std::string> FileNamesIn(const std::string& folder) {
    // Lists only the folder's own entries, not those of subfolders, and includes folders such as
    // Data. A set makes the comparisons ignore order. directory_iterator throws if the folder does
    // not exist.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string GenData() {
    // ZIP_SOURCE_DIR is a macro given to the compilation; the generator script is run through
    // python3 in the test that needs bulk data.
    return std::string(ZIP_SOURCE_DIR) + "/scripts/gen_data.py";
}

// Each test gets its own prefix with a new C: drive, so files and hives from one test never reach
// another.
class FormMainTest : public testing::Test {
protected:
    void SetUp() override {
        // Drive is the host path behind C:, so Drive + "/App/Data" is what the form sees as
        // C:\App\Data.
        Drive = Prefix.MapNewDrive('C');
        Prefix.MapDrive('Z', "/");  // as in every Wine prefix: the temporary folder is there
    }

    // The data folder C:\App\Data with a few files of each kind that is packed, and files that
    // are not.
    void WriteSmallData() {
        // The cases' expectations treat the .cfg, .bad and .dat files at the top of the data
        // folder as packed.
        testsupport::WriteFile(Drive + "/App/Data/TermList.cfg", "terms\r\n");
        testsupport::WriteFile(Drive + "/App/Data/FileList.cfg", "files\r\n");
        testsupport::WriteFile(Drive + "/App/Data/import.bad", "rejected\r\n");
        testsupport::WriteFile(Drive + "/App/Data/kunden.dat", std::string(5000, 'k'));
        // These two are not packed: a .txt file, and a .dat file that sits one level down in the
        // subfolder Old.
        testsupport::WriteFile(Drive + "/App/Data/notes.txt", "not packed");
        testsupport::WriteFile(Drive + "/App/Data/Old/archiv.dat", "not packed either");
        // The path is given without a trailing backslash; the form adds one when it reports the
        // data folder.
        Prefix.WriteSystemReg(HiveWithDataPath("C:\\App\\Data"));
    }

    std::vector<std::string> Texts() const {
        // These are the texts of the boxes recorded since the last ClearDialogs, in the order they
        // were shown.
        std::vector<std::string> texts;
        for (const auto& dialog : Console.Dialogs()) texts.push_back(dialog.Text);
        return texts;
    }

    testsupport::TManualClock Clock;  // the console's timers are due when a test says so
    std::istringstream Input;
    // Whatever the console prints collects here; assertions append it so that a failure shows the
    // console's side.
    std::ostringstream Output;
    // Input, Output and Clock are declared before Console, which uses them, so they are built
    // before it and destroyed after it.
    platform::TConsoleGui Console{Input, Output, false, Clock};
    // While the fixture lives, forms built in a test create their window through Console;
    // TheJobShowsTheRunningGradientBeforeZipping puts another GUI in front of it in the same way.
    platform::TScopedGui Scoped{Console};
    testsupport::TempWinePrefix Prefix;
    std::string Drive;
};

TEST_F(FormMainTest, WithoutADataFolderTheWindowStaysOpenAndClosingAsks) {
    // The folder exists in every case, so only the hive decides the outcome; the "folder that is
    // gone" case points at C:\App\Moved, which is never made.
    fs::create_directories(Drive + "/App/Data");
    struct TCase {
        const char* Name;
        std::string Hive;
        std::vector<std::string> Boxes;
    };
    const std::string unable = "Unable to locate Tallyport database!";
    // The cases are: a DataPath under another key, another value name under the right key, an
    // empty string, a DWORD where a string is expected (which adds a registry exception box before
    // the usual one), and a path to no folder.
    const TCase cases[] = {
        {"no key",
         "WINE REGISTRY Version 2\n[Software\\\\Other] 1\n\"DataPath\"=\"C:\\\\App\\\\Data\"\n",
         {unable}},
        {"no value", HiveWithValue("\"Path\"=\"C:\\\\App\\\\Data\""), {unable}},
        {"empty value", HiveWithDataPath(""), {unable}},
        {"value of another type",
         HiveWithValue("\"DataPath\"=dword:00000001"),
         {"Exception \"ERegistryException: Invalid data type for 'DataPath'\" on Registry access!",
          unable}},
        {"folder that is gone", HiveWithDataPath("C:\\App\\Moved"), {unable}},
    };
    // The same prefix is reused: each case rewrites the hive, clears the recorded boxes and builds
    // a new form.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        Prefix.WriteSystemReg(test.Hive);
        Console.ClearDialogs();
        TFormMain form;
        int jobEnds = 0;
        form.OnJobEnd = [&] { ++jobEnds; };
        form.Show();
        // The tests call TimerTick directly instead of waiting for the form's timer; by the time
        // it returns, the job has ended, as the checks after it show.
        form.TimerTick();

        EXPECT_EQ(Texts(), test.Boxes);
        for (const auto& dialog : Console.Dialogs()) EXPECT_EQ(dialog.Type, TMsgDlgType::mtError);
        // OnJobEnd still runs exactly once, even though the job never reached zipping.
        EXPECT_EQ(jobEnds, 1);
        EXPECT_EQ(form.DataFolder(), "");
        EXPECT_FALSE(form.Finished());
        // The status is 1 although the window stays open and the job is not counted as finished.
        EXPECT_EQ(form.ExitStatus(), 1);
        EXPECT_FALSE(form.WaitingGradient().Visible());
        EXPECT_FALSE(form.WaitingGradient().Active());
        EXPECT_FALSE(fs::exists(Drive + "/App/TlyData.zip"));
        // The rest of the case closes this window, which is pointless if it is already shut.
        ASSERT_TRUE(form.Window().Visible());

        Console.ClearDialogs();
        // Queued answers are taken by the next boxes. No makes the close query refuse, so the
        // window stays; then Yes lets it close. Both boxes ask the same question.
        Console.PushAnswer(TModalResult::mrNo);
        form.Window().Close();
        EXPECT_TRUE(form.Window().Visible());
        Console.PushAnswer(TModalResult::mrYes);
        form.Window().Close();
        EXPECT_FALSE(form.Window().Visible());
        ASSERT_EQ(Console.Dialogs().size(), 2u);
        for (const auto& dialog : Console.Dialogs()) {
            EXPECT_EQ(dialog.Text, "Abandon collection of files?");
            EXPECT_EQ(dialog.Type, TMsgDlgType::mtConfirmation);
            EXPECT_EQ(dialog.Buttons,
                      (platform::TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}));
            EXPECT_EQ(dialog.Caption, "");  // the application title, which this test leaves empty
        }
    }
}

TEST_F(FormMainTest, ArchiveGoesIntoTheFolderAboveTheDataFolder) {
    struct TCase {
        const char* DataPath;
        const char* HostFolder;
        const char* DataFolder;
        const char* Archive;
    };
    const TCase cases[] = {
        {"C:\\App\\Data", "App/Data", "C:\\App\\Data\\", "C:\\App\\TlyData.zip"},
        {"C:\\App\\Data\\", "App/Data", "C:\\App\\Data\\", "C:\\App\\TlyData.zip"},
        {"C:\\App\\Database", "App/Database", "C:\\App\\Database\\", "C:\\App\\TlyData.zip"},
        {"C:\\App\\DB", "App/DB", "C:\\App\\DB\\", "C:\\App\\TlyData.zip"},
        {"C:\\x", "x", "C:\\x\\", "C:\\TlyData.zip"},
        {"C:\\", "", "C:\\", "C:\\TlyData.zip"},
        {"C:/App/Data/", "App/Data", "C:/App/Data/", "C:/App/TlyData.zip"},
    };
    // Only construction and the two queries run here (no Show or TimerTick), so no box may appear
    // over all the cases.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.DataPath);
        fs::create_directories(Drive + "/" + test.HostFolder);
        Prefix.WriteSystemReg(HiveWithDataPath(test.DataPath));
        TFormMain form;
        EXPECT_EQ(form.ReadDataPath(), test.DataFolder);
        EXPECT_EQ(form.ArchiveFileName(), test.Archive);
    }
    EXPECT_TRUE(Console.Dialogs().empty());
}

TEST_F(FormMainTest, VolumeExtensionHasAtLeastTwoDigits) {
    // Numbers are zero-padded to two digits and grow past them: 1 gives .z01, 100 gives .z100.
    EXPECT_EQ(TFormMain::VolumeExtension(1), ".z01");
    EXPECT_EQ(TFormMain::VolumeExtension(19), ".z19");
    EXPECT_EQ(TFormMain::VolumeExtension(100), ".z100");
}

TEST_F(FormMainTest, OldOutputIsReplacedAndOneVolumeListsOnlyTheArchive) {
    std::string data = Drive + "/App/Data";
    // The generator fills the data folder with about 1 MB of packable files.
    auto generated =
        testsupport::RunCommand("python3 '" + GenData() + "' '" + data + "' --total-mb 1");
    ASSERT_EQ(generated.Status, 0) << generated.Output;
    // The snapshot is taken before the unpacked files are added, so it is exactly the set of
    // entries the archive must hold.
    std::set<std::string> packed = FileNamesIn(data);
    testsupport::WriteFile(data + "/notes.txt", "not packed");
    testsupport::WriteFile(data + "/Old/archiv.dat", "not packed either");
    Prefix.WriteSystemReg(HiveWithDataPath("C:\\App\\Data"));

    // An earlier run's output, some of it in capitals as Windows may have left it, some twice
    // in names that differ only in letter case (one file on Windows).
    testsupport::WriteFile(Drive + "/App/TlyData.zip", "old archive");
    // On the case-sensitive host both names exist side by side; the expected file list shows both
    // are removed and only the new TlyData.zip remains.
    testsupport::WriteFile(Drive + "/App/tlydata.ZIP", "old archive");
    for (int number = 1; number <= 20; ++number) {
        std::string extension = TFormMain::VolumeExtension(number);
        // Every third volume gets a capital Z: number 3 gives ".z03", substr(2) keeps "03", and
        // the result is ".Z03".
        if (number % 3 == 0) extension = ".Z" + extension.substr(2);
        testsupport::WriteFile(Drive + "/App/TlyData" + extension, "old volume");
    }
    testsupport::WriteFile(Drive + "/App/tlydata.z03", "old volume");
    testsupport::WriteFile(Drive + "/App/TLYDATA.z19", "old volume");
    // The expected list keeps both .z20 files and the name with a further extension, so old
    // volumes are removed only through .z19.
    testsupport::WriteFile(Drive + "/App/tlydata.z20", "not ours to delete");
    testsupport::WriteFile(Drive + "/App/TlyData.z01.txt", "not ours to delete");

    TFormMain form;
    form.Show();
    form.TimerTick();

    // Exactly one box, the information summary, means the deletion of the old output raised
    // nothing.
    ASSERT_EQ(Console.Dialogs().size(), 1u) << Output.str();
    EXPECT_EQ(Console.Dialogs()[0].Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(Console.Dialogs()[0].Buttons, platform::TMsgDlgButtons{TMsgDlgBtn::mbOK});
    EXPECT_EQ(Console.Dialogs()[0].Text, kSummaryOneVolume);
    EXPECT_EQ(form.VolumeCount(), 1);
    EXPECT_TRUE(form.Finished());
    EXPECT_EQ(form.ExitStatus(), 0);
    // A successful job closes the window while the gradient control is left shown.
    EXPECT_FALSE(form.Window().Visible());
    EXPECT_TRUE(form.WaitingGradient().Visible());

    EXPECT_EQ(FileNamesIn(Drive + "/App"),
              (std::set<std::string>{"Data", "TlyData.z01.txt", "TlyData.z20", "TlyData.zip",
                                     "tlydata.z20"}));
    // unzip -Z1 prints one entry name per line; comparing them with the snapshot shows the entries
    // are bare file names with no folder part.
    auto listed = testsupport::RunCommand("unzip -Z1 '" + Drive + "/App/TlyData.zip'");
    ASSERT_EQ(listed.Status, 0) << listed.Output;
    std::set<std::string> entries;
    std::istringstream lines(listed.Output);
    for (std::string line; std::getline(lines, line);) entries.insert(line);
    EXPECT_EQ(entries, packed);
    // unzip -tq checks every entry and exits with 0 only when all of them are intact.
    auto tested = testsupport::RunCommand("unzip -tq '" + Drive + "/App/TlyData.zip'");
    EXPECT_EQ(tested.Status, 0) << tested.Output;
}

// Not every prefix has a drive for the host's root: temporary files then go where Wine's own
// programs put them, into the user's profile.
TEST_F(FormMainTest, ZipsInAPrefixWithoutAZDrive) {
    // Removing the z: link leaves the prefix without a drive for the host's root.
    fs::remove(Prefix.Path() + "/dosdevices/z:");
    // USER decides the profile folder, so the temporary folder checked below is users/alice/Temp
    // on C:.
    testsupport::TScopedEnv user("USER", "alice");
    WriteSmallData();

    TFormMain form;
    form.Show();
    form.TimerTick();

    ASSERT_EQ(Console.Dialogs().size(), 1u) << Output.str();
    EXPECT_EQ(Console.Dialogs()[0].Type, TMsgDlgType::mtInformation) << Console.Dialogs()[0].Text;
    EXPECT_EQ(form.ExitStatus(), 0);
    auto tested = testsupport::RunCommand("unzip -tq '" + Drive + "/App/TlyData.zip'");
    EXPECT_EQ(tested.Status, 0) << tested.Output;
    // Small entries are made in memory; whatever used the temporary folder left it clean.
    const std::string temp = Drive + "/users/alice/Temp";
    // Either outcome passes: no temporary folder was made at all, or one was made and emptied.
    EXPECT_TRUE(!fs::exists(temp) || fs::is_empty(temp));
}

TEST_F(FormMainTest, ThreeVolumesAreListedInOrder) {
    testsupport::WriteFile(Drive + "/App/Data/TermList.cfg", "terms\r\n");
    // A fixed seed makes the noise the same on every run; a char cast keeps the low 8 bits of each
    // number.
    std::mt19937 random(7);
    std::string noise(5'000'000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    testsupport::WriteFile(Drive + "/App/Data/journal.dat", noise);
    Prefix.WriteSystemReg(HiveWithDataPath("C:\\App\\Data"));

    TFormMain form;
    form.Show();
    form.TimerTick();

    ASSERT_EQ(Console.Dialogs().size(), 1u) << Output.str();
    // With 2 MiB volumes, 5,000,000 bytes that do not compress need ceil(5,000,000 / 2,097,152) =
    // 3 volumes. The box lists the .zip first, then .z01 and .z02.
    EXPECT_EQ(Console.Dialogs()[0].Text,
              "Tallyport data has been zipped into: \r\n\r\n"
              "        C:\\App\\TlyData.zip\r\n"
              "        C:\\App\\TlyData.z01\r\n"
              "        C:\\App\\TlyData.z02\r\n"
              "\r\n"
              "Please send as attachments to separate emails.");
    EXPECT_EQ(form.VolumeCount(), 3);
    EXPECT_EQ(FileNamesIn(Drive + "/App"),
              (std::set<std::string>{"Data", "TlyData.z01", "TlyData.z02", "TlyData.zip"}));
    for (const char* volume : {"TlyData.z01", "TlyData.z02", "TlyData.zip"}) {
        // 2,097,152 is 2 x 1024 x 1024, the largest size any one volume may have.
        EXPECT_LE(fs::file_size(Drive + "/App/" + volume), 2'097'152u) << volume;
    }
}

// Data that takes three volumes: 5 MB that does not compress.
void WriteThreeVolumesOfData(const std::string& drive, unsigned seed) {
    testsupport::WriteFile(drive + "/App/Data/TermList.cfg", "terms\r\n");
    std::mt19937 random(seed);
    std::string noise(5'000'000, '\0');
    // The seed parameter lets each caller get its own data while keeping runs repeatable.
    for (char& c : noise) c = static_cast<char>(random());
    testsupport::WriteFile(drive + "/App/Data/journal.dat", noise);
}

TEST_F(FormMainTest, FailureShowsTheBoxesThenRemovesWhatTheRunWrote) {
    struct TCase {
        const char* Name;
        std::function<void(platform::testing::TFaultFileSystem&)> Inject;
        std::string Exception;  // the start of the first box
        std::set<std::string> Left;
    };
    // These entries must be left after each failure: the data folder, plus the two files the loop
    // writes anew for each case.
    const std::set<std::string> others = {"Data", "TlyData.z20", "notes.txt"};
    std::set<std::string> withOldVolume = others;
    withOldVolume.insert("TlyData.z02");
    // The file patterns aim at names with a further suffix after the volume's own name; the fourth
    // case's rename failure shows that a volume is first written under such a name. Most cases fix
    // only the opening of the exception box.
    const TCase cases[] = {
        {"no room for the first volume", [](auto& faults) { faults.SetDiskFree(1000); },
         "Exception \"EZFException: VidAzove: Cannot open archive file. Opening aborted or invalid "
         "file - Native error: 00045\" during zipping!",
         others},
        {"the second volume cannot be created",
         [](auto& faults) { faults.FailOpen("*.z02.zipengine-*"); }, "Exception \"", others},
        {"the disk fills up", [](auto& faults) { faults.SetWriteCapacity(3'000'000); },
         "Exception \"", others},
        // A volume of an earlier run that could be neither deleted nor replaced: not this run's.
        {"an old volume that stays in the way",
         [&](auto& faults) {
             // The old volume is written inside Inject, after the loop's own files and before the
             // form runs.
             testsupport::WriteFile(Drive + "/App/TlyData.z02", "old volume");
             faults.FailDelete("*.z02");
             faults.FailRename("*.z02.zipengine-*");
         },
         "Exception \"", withOldVolume},
    };
    WriteThreeVolumesOfData(Drive, 11);
    Prefix.WriteSystemReg(HiveWithDataPath("C:\\App\\Data"));

    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        // These are rewritten for every case, so the check below sees that this run left them
        // untouched.
        testsupport::WriteFile(Drive + "/App/TlyData.z20", "beyond the volumes deleted");
        testsupport::WriteFile(Drive + "/App/notes.txt", "not packed");
        Console.ClearDialogs();
        platform::testing::TFaultFileSystem faults;
        // faults is declared before scope, so the scope ends first and the fault file system
        // outlives its use for the case.
        platform::TScopedFileSystem scope(faults);
        test.Inject(faults);

        TFormMain form;
        int jobEnds = 0;
        form.OnJobEnd = [&] { ++jobEnds; };
        form.Show();
        form.TimerTick();

        // The archiver's own question about the file it could not store may come first.
        std::vector<std::string> texts = Texts();
        // At least the exception box and the final failure box must be there.
        ASSERT_GE(texts.size(), 2u) << Output.str();
        // end()[-2] is the second-to-last box; only its opening is compared with the case's
        // prefix.
        EXPECT_EQ(texts.end()[-2].substr(0, test.Exception.size()), test.Exception);
        EXPECT_EQ(texts.back(), "Zip of Tallyport data failed!");
        // Only the last two boxes are checked, because an earlier question from the archiver may
        // be of another kind.
        for (const auto& dialog :
             std::vector(Console.Dialogs().end() - 2, Console.Dialogs().end())) {
            EXPECT_EQ(dialog.Type, TMsgDlgType::mtError);
            EXPECT_EQ(dialog.Buttons, platform::TMsgDlgButtons{TMsgDlgBtn::mbOK});
        }
        EXPECT_TRUE(form.Failed());
        EXPECT_TRUE(form.Finished());
        EXPECT_EQ(form.ExitStatus(), 1);
        EXPECT_FALSE(form.Window().Visible());
        EXPECT_EQ(jobEnds, 1);
        // Everything this run wrote is gone; in the fourth case the earlier run's .z02 remains.
        EXPECT_EQ(FileNamesIn(Drive + "/App"), test.Left);
        EXPECT_EQ(testsupport::ReadFile(Drive + "/App/TlyData.z20"), "beyond the volumes deleted");
        // The injected faults are lifted and the old volume is removed, so the next case starts
        // without it.
        if (test.Left.count("TlyData.z02") != 0) {
            EXPECT_EQ(testsupport::ReadFile(Drive + "/App/TlyData.z02"), "old volume");
            faults.Reset();
            fs::remove(Drive + "/App/TlyData.z02");
        }
    }
}

TEST_F(FormMainTest, NothingToZipIsAFailureThatWritesNothing) {
    // The folder appears with its trailing backslash, as the form reports the data folder.
    const std::string noFiles = "No data files were found in \"C:\\App\\Data\\\"!";
    // When the data files go: never, after the job looked for them, or so that the archiver
    // also refuses to make an archive of nothing (as an archiver may).
    enum class TGone { Never, BeforeCollection, AndRefused };
    struct TCase {
        const char* Name;
        std::function<void()> Fill;
        TGone Gone;
        std::set<std::string> Left;
    };
    // When nothing packable is found, the earlier run's output stays exactly as it was.
    const std::set<std::string> oldOutput = {"Data", "TlyData.zip", "TlyData.z01"};
    auto packedFile = [&] { testsupport::WriteFile(Drive + "/App/Data/kunden.dat", "gone soon"); };
    const TCase cases[] = {
        {"an empty data folder", [] {}, TGone::Never, oldOutput},
        {"only files that are not packed",
         [&] {
             testsupport::WriteFile(Drive + "/App/Data/notes.txt", "not packed");
             testsupport::WriteFile(Drive + "/App/Data/TermList.cfg.bak", "not packed");
             testsupport::WriteFile(Drive + "/App/Data/Old/archiv.dat", "not packed");
             fs::create_directories(Drive + "/App/Data/tables.dat");
         },
         TGone::Never, oldOutput},
        // Listed when the job looked, gone when the archiver collects: the old output is gone
        // by then, and what the run made is removed.
        {"files that go before they are collected", packedFile, TGone::BeforeCollection, {"Data"}},
        {"an archiver that refuses an empty archive", packedFile, TGone::AndRefused, {"Data"}},
    };
    Prefix.WriteSystemReg(HiveWithDataPath("C:\\App\\Data"));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        // Each case starts from a fresh App folder holding an earlier run's archive and first
        // volume.
        fs::remove_all(Drive + "/App");
        fs::create_directories(Drive + "/App/Data");
        testsupport::WriteFile(Drive + "/App/TlyData.zip", "an earlier run's archive");
        testsupport::WriteFile(Drive + "/App/TlyData.z01", "an earlier run's volume");
        test.Fill();
        Console.ClearDialogs();

        TFormMain form;
        if (test.Gone != TGone::Never) {
            // The form's own handler is kept in count and still called, after kunden.dat is
            // deleted. The file is thus gone by the time the archiver asks for its first volume,
            // after the job had listed it.
            auto count = form.VidAzove().OnRequestBlankVolume;
            form.VidAzove().OnRequestBlankVolume = [&, count](platform::TComponent* sender,
                                                              int32_t number, std::string& name,
                                                              bool& cancel) {
                fs::remove(Drive + "/App/Data/kunden.dat");
                count(sender, number, name, cancel);
            };
        }
        if (test.Gone == TGone::AndRefused) {
            // A throwing progress handler stands in for an archiver that refuses to make an
            // archive of nothing; the auto parameters accept whatever types the event passes.
            form.VidAzove().OnOverallProgress = [](platform::TComponent*, double, auto, auto,
                                                   bool&) {
                throw platform::EInvalidOperation("Nothing to add to a new archive");
            };
        }
        form.Show();
        form.TimerTick();

        // Whatever the cause, the user sees the same two boxes and no archiver exception text.
        EXPECT_EQ(Texts(), (std::vector<std::string>{noFiles, "Zip of Tallyport data failed!"}));
        for (const auto& dialog : Console.Dialogs()) EXPECT_EQ(dialog.Type, TMsgDlgType::mtError);
        EXPECT_TRUE(form.Failed());
        EXPECT_EQ(form.ExitStatus(), 1);
        EXPECT_FALSE(form.Window().Visible());
        // In the cases where the files vanish, the old output was deleted before zipping, so only
        // Data is left.
        EXPECT_EQ(FileNamesIn(Drive + "/App"), test.Left);
        if (test.Gone == TGone::Never) {
            EXPECT_EQ(testsupport::ReadFile(Drive + "/App/TlyData.zip"),
                      "an earlier run's archive");
        }
    }
}

TEST_F(FormMainTest, ClosingDuringTheJobAsksAndYesCancelsIt) {
    // A job that went on would ask for three volumes.
    WriteThreeVolumesOfData(Drive, 7);
    Prefix.WriteSystemReg(HiveWithDataPath("C:\\App\\Data"));
    const std::string threeVolumes =
        "Tallyport data has been zipped into: \r\n\r\n"
        "        C:\\App\\TlyData.zip\r\n"
        "        C:\\App\\TlyData.z01\r\n"
        "        C:\\App\\TlyData.z02\r\n"
        "\r\n"
        "Please send as attachments to separate emails.";

    // No is answered first, then Yes, each with a new form over the same data.
    for (TModalResult answer : {TModalResult::mrNo, TModalResult::mrYes}) {
        SCOPED_TRACE(platform::ModalResultName(answer));
        const bool yes = answer == TModalResult::mrYes;
        Console.ClearDialogs();
        TFormMain form;
        form.Show();
        // With No, the first close is the one the finished job makes, so this holds false. With
        // Yes, the close comes while the job runs, so it holds true.
        std::optional<bool> closedWhileRunning;  // at the first close
        form.Window().OnClose = [&] {
            if (!closedWhileRunning) closedWhileRunning = !form.Finished();
        };
        // Whether a progress event told the archiver to cancel.
        bool cancelled = false;
        // Both progress events are wrapped: the form's handler runs first, and any request to
        // cancel it sets is recorded.
        auto overall = form.VidAzove().OnOverallProgress;
        form.VidAzove().OnOverallProgress = [&, overall](platform::TComponent* sender,
                                                         double percent, auto operation, auto phase,
                                                         bool& cancel) {
            overall(sender, percent, operation, phase, cancel);
            cancelled = cancelled || cancel;
        };
        auto perFile = form.VidAzove().OnFileProgress;
        form.VidAzove().OnFileProgress = [&, perFile](platform::TComponent* sender,
                                                      const std::string& name, double percent,
                                                      auto operation, auto phase, bool& cancel) {
            perFile(sender, name, percent, operation, phase, cancel);
            cancelled = cancelled || cancel;
        };

        // The user closes the window as soon as the job lets the window handle messages.
        platform::TTimer closer;
        // Advancing the manual clock by 1 ms makes this timer due before the job starts, so it
        // fires the first time the job lets the console process messages.
        closer.SetInterval(1);
        closer.OnTimer = [&] {
            // It is disabled before closing, so the timer closes the window only once.
            closer.SetEnabled(false);
            form.Window().Close();
        };
        closer.SetEnabled(true);
        Clock.Advance(1ms);
        // The answer is queued before the job runs, so that the close query asked during the job
        // gets it.
        Console.PushAnswer(answer);
        form.TimerTick();

        std::vector<std::string> boxes = {"Abandon collection of files?"};
        if (!yes) boxes.push_back(threeVolumes);
        EXPECT_EQ(Texts(), boxes);
        EXPECT_EQ(closedWhileRunning, yes);
        EXPECT_EQ(cancelled, yes);
        EXPECT_EQ(form.Abandoned(), yes);
        // With Yes, the job stops after its first volume, and the removal leaves only Data.
        EXPECT_EQ(form.VolumeCount(), yes ? 1 : 3);
        EXPECT_TRUE(form.Finished());
        EXPECT_FALSE(form.Window().Visible());
        EXPECT_EQ(form.ExitStatus(), yes ? 1 : 0);
        std::set<std::string> left = {"Data"};
        if (!yes) left = {"Data", "TlyData.z01", "TlyData.z02", "TlyData.zip"};
        EXPECT_EQ(FileNamesIn(Drive + "/App"), left);
    }
}

// Records what the form asks of its window.
class TRecordingGui : public platform::TConsoleGui {
public:
    using TConsoleGui::TConsoleGui;

    // This window closes only when no close query is set or the query agrees, and it counts as
    // visible until then.
    struct TWindow : platform::TMainWindow {
        void Show() override {}
        void Close() override {
            if (!OnCloseQuery || OnCloseQuery()) Closed = true;
        }
        bool Visible() const override { return !Closed; }
        void SetGradientVisible(bool visible) override { GradientVisible = visible; }
        void InvalidateGradient() override {}
        void RepaintPanel() override {
            if (OnRepaint) OnRepaint();
        }
        // Two far-apart colours show which palette entry a painted pixel came from: blue 30 for
        // the caption colour, 250 for everything else.
        platform::TColor SystemColor(platform::TSystemColor color) const override {
            return color == platform::TSystemColor::clActiveCaption
                       ? platform::TColor{10, 20, 30}
                       : platform::TColor{250, 250, 250};
        }

        bool Closed = false;
        // The gradient starts as shown, so that the check after construction proves the form hid
        // it.
        bool GradientVisible = true;
        std::function<void()> OnRepaint;
    };

    // The layout is recorded and a raw pointer to the window is kept; the unique_ptr returned
    // hands ownership to the caller.
    std::unique_ptr<platform::TMainWindow> CreateMainWindow(
        const platform::TMainWindowLayout& layout) override {
        Layout = layout;
        auto window = std::make_unique<TWindow>();
        Window = window.get();
        return window;
    }

    platform::TMainWindowLayout Layout;
    TWindow* Window = nullptr;
};

TEST_F(FormMainTest, TheJobShowsTheRunningGradientBeforeZipping) {
    WriteSmallData();
    // This GUI runs on its default clock, and the scope below makes the form build its window here
    // instead of on Console.
    TRecordingGui gui(Input, Output, false);
    platform::TScopedGui scoped(gui);
    TFormMain form;
    ASSERT_NE(gui.Window, nullptr);
    EXPECT_FALSE(gui.Window->GradientVisible);
    const platform::TRect& place = gui.Layout.Gradient;
    EXPECT_EQ(form.WaitingGradient().Width(), place.Width());
    EXPECT_EQ(form.WaitingGradient().Height(), place.Height());

    int repaints = 0;
    // At RepaintPanel the gradient must already be shown and active while no archive exists yet,
    // so the repaint comes before zipping.
    gui.Window->OnRepaint = [&] {
        ++repaints;
        EXPECT_TRUE(gui.Window->GradientVisible);
        EXPECT_TRUE(form.WaitingGradient().Active());
        EXPECT_FALSE(fs::exists(Drive + "/App/TlyData.zip"));  // before the job writes
    };
    form.TimerTick();
    EXPECT_EQ(repaints, 1);

    // The window paints the gradient in its own palette's colours: the band's leading edge.
    TWaitingGradient& gradient = form.WaitingGradient();
    // Stopping the animation lets the test step the band by hand to a known place.
    gradient.SetActive(false);
    while (!gradient.MovingRight() || gradient.Position() < 0) gradient.AnimationStep();
    platform::TPixelBuffer canvas(place.Width(), place.Height());
    gui.Window->OnPaintGradient(canvas);
    // The last column of the band is its leading edge when the band moves right.
    int edge = gradient.Position() + gradient.GradientWidth() - 1;
    platform::TColor leading = canvas.Pixel(edge, 0);
    // A blue value under 60 is near the caption colour's 30 and far from 250, so the edge was
    // drawn from the window's palette.
    EXPECT_LT(leading.B, 60);
    // The last column lies outside the band and shows the background colour from the same palette.
    EXPECT_EQ(canvas.Pixel(place.Width() - 1, 0), (platform::TColor{250, 250, 250}));
}

TEST_F(FormMainTest, CtrlCIsTheWindowsCloseRequest) {
    struct sigaction ignore {};
    // SIGINT is ignored for the test's length, so a signal that arrives when no handler is
    // installed cannot end the process; the old action is saved.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGINT, &ignore, &previous), 0);

    fs::create_directories(Drive + "/App/Data");
    Prefix.WriteSystemReg(HiveWithDataPath("C:\\App\\Data"));
    {
        TFormMain form;
        // With the timer off, the job never starts, and the only box is the close question.
        form.Timer().SetEnabled(false);  // the job is not what this test is about
        form.Show();
        int requests = 0;
        std::thread::id requestThread;
        unsigned dropped = 0;
        std::stop_source handled;
        TConsoleInterrupt interrupt(
            [&] {
                ++requests;
                requestThread = std::this_thread::get_id();
                // Ctrl+C pressed again while the question waits belongs to the same request.
                // raise() returns after the handler has run: both are there before the answer.
                raise(SIGINT);
                raise(SIGINT);
                form.Window().Close();
            },
            [&](unsigned count) {
                dropped = count;
                handled.request_stop();
            });
        // A second instance while one exists raises EInvalidOperation.
        EXPECT_THROW(TConsoleInterrupt([] {}), platform::EInvalidOperation);

        // No refuses the close, so the window stays open after the request.
        Console.PushAnswer(TModalResult::mrNo);
        kill(getpid(), SIGINT);
        // The GUI thread serves the request until the watcher has dealt with it: every press
        // is then either the request or dropped with it, and none can make another request.
        platform::ServeSynchronize(handled.get_token());
        Console.ProcessMessages();
        // The two presses raised inside the request are reported as dropped, not made into new
        // requests.
        EXPECT_EQ(dropped, 2u);
        EXPECT_EQ(requests, 1);
        // The request ran on the test's own thread, the one serving Synchronize.
        EXPECT_EQ(requestThread, std::this_thread::get_id());
        EXPECT_EQ(Texts(), std::vector<std::string>{"Abandon collection of files?"});
        EXPECT_TRUE(form.Window().Visible());
    }

    struct sigaction restored {};
    ASSERT_EQ(sigaction(SIGINT, &previous, &restored), 0);
    // The action found in place is the test's SIG_IGN, so destroying the interrupt object restored
    // what it replaced.
    EXPECT_EQ(restored.sa_handler, SIG_IGN);
}

// SIGTERM and SIGHUP ask nothing: the job is abandoned and the window closes.
TEST_F(FormMainTest, SigTermAndSigHupAbandonWithoutAQuestion) {
    fs::create_directories(Drive + "/App/Data");
    Prefix.WriteSystemReg(HiveWithDataPath("C:\\App\\Data"));
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Console.ClearDialogs();
        TFormMain form;
        form.Timer().SetEnabled(false);  // the job is not what this test is about
        form.Show();
        std::vector<int> received;
        std::thread::id thread;
        std::stop_source handled;
        {
            // The arguments are an interrupt callback that must not run, an empty dropped-press
            // callback and a handler for other signals that gets the signal number.
            TConsoleInterrupt interrupt([] { ADD_FAILURE() << "not an interrupt"; }, {},
                                        [&](int number) {
                                            received.push_back(number);
                                            thread = std::this_thread::get_id();
                                            // Abandon closes the window without the close
                                            // question, as the empty box list below shows.
                                            form.Abandon();
                                            handled.request_stop();
                                        });
            kill(getpid(), signal);
            platform::ServeSynchronize(handled.get_token());
        }
        EXPECT_EQ(received, std::vector<int>{signal});
        EXPECT_EQ(thread, std::this_thread::get_id());
        EXPECT_TRUE(form.Abandoned());
        EXPECT_FALSE(form.Window().Visible());
        EXPECT_TRUE(Texts().empty());
    }
}

// The program as a user starts it: `environment` and `arguments` on the command line, within a
// time limit, so that a program that waits for a box nobody sees fails instead of hanging.
testsupport::TCommandResult RunProgram(const std::string& prefix, const std::string& environment,
                                       const std::string& arguments) {
    // The program runs from the prefix folder with WINEPREFIX set and a 60-second timeout. Stdin
    // is /dev/null, so a console box that waits for input sees end of file instead of hanging. The
    // executable's path comes from the TALLYPORT_ZIPPER_EXE macro, joined to the adjacent
    // literals.
    return testsupport::RunCommand("cd '" + prefix + "' && env " + environment + " WINEPREFIX='" +
                                   prefix + "' timeout 60 '" TALLYPORT_ZIPPER_EXE "' " + arguments +
                                   " </dev/null");
}

// In a terminal without a display, or with one that shows nothing.
TEST_F(FormMainTest, ProgramEndsWithTheJobInTheConsole) {
    WriteSmallData();
    fs::create_directories(Drive + "/Empty/Data");
    // env -u removes each variable, so the program finds no display to use.
    const std::string noDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
    struct TCase {
        std::string Environment;
        std::string Arguments;
        std::string Hive;
        int Status;
        std::string Expected;
    };
    const std::string found = HiveWithDataPath("C:\\App\\Data");
    // Expected text is searched for as a substring of the output. The cases cover the console
    // summary with \n line breaks, no display without --console, an offscreen Qt platform, a
    // missing folder, an empty data folder, --version, --help and an unknown option ending with
    // status 2.
    const TCase cases[] = {
        {noDisplay, "--console", found, 0,
         "[Information] Tallyport data has been zipped into: \n\n        C:\\App\\TlyData.zip\n\n"
         "Please send as attachments to separate emails.\n  [o] OK\n"},
        {noDisplay, "", found, 0, "[Information] Tallyport data has been zipped into: "},
        {"-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen", "", found, 0,
         "[Information] Tallyport data has been zipped into: "},
        {noDisplay, "--console", HiveWithDataPath("C:\\Nowhere"), 1,
         "[Error] Unable to locate Tallyport database!\n"},
        {noDisplay, "--console", HiveWithDataPath("C:\\Empty\\Data"), 1,
         "[Error] No data files were found in \"C:\\Empty\\Data\\\"!\n"},
        {noDisplay, "--version", found, 0, "tallyport-zipper 1.0.0\n"},
        {noDisplay, "--help", found, 0, "--console"},
        {noDisplay, "--bogus", found, 2, "--bogus"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Environment + " " + test.Arguments);
        Prefix.WriteSystemReg(test.Hive);
        auto result = RunProgram(Prefix.Path(), test.Environment, test.Arguments);
        EXPECT_EQ(result.Status, test.Status) << result.Output;
        EXPECT_NE(result.Output.find(test.Expected), std::string::npos) << result.Output;
    }
    // The successful runs left the archive in the real folder.
    EXPECT_TRUE(fs::exists(Drive + "/App/TlyData.zip"));
    // The empty data folder's failed run wrote nothing beside Data.
    EXPECT_EQ(FileNamesIn(Drive + "/Empty"), std::set<std::string>{"Data"});
}

// After sudo, or with a wrong XAUTHORITY, the X server refuses the program: it works in the
// terminal instead of letting Qt end the process. Needs an X server that checks cookies: ctest
// runs it under one (run_under_xvfb.sh).
TEST_F(FormMainTest, ProgramUsesTheConsoleWhenTheDisplayRefusesIt) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server; see AppOnAnXServer";
    // If xdpyinfo connects with an empty XAUTHORITY, the server checks no cookies, and a refusal
    // cannot be shown.
    if (testsupport::RunCommand("XAUTHORITY=/dev/null xdpyinfo").Status == 0) {
        GTEST_SKIP() << "this X server lets anyone in";
    }
    WriteSmallData();
    auto result =
        RunProgram(Prefix.Path(), "-u QT_QPA_PLATFORM -u WAYLAND_DISPLAY XAUTHORITY=/dev/null", "");
    EXPECT_EQ(result.Status, 0) << result.Output;
    EXPECT_NE(result.Output.find("[Information] Tallyport data has been zipped into: "),
              std::string::npos)
        << result.Output;
}

}  // namespace
}  // namespace tallyport
