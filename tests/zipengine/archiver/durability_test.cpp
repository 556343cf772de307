// What the archive's name holds while the engine writes: the old archive, untouched, until the
// new one is complete; nothing until a new one is. What a killed run left beside it goes at the
// next open. Failures name their cause in the system's words.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/engine_sandbox.h"
#include "tests/support/test_data.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

namespace fs = std::filesystem;
using platform::TComponent;

class DurabilityTest : public ::testing::Test, protected testsupport::TEngineSandbox {
protected:
    DEduReded Zip{nullptr};

    void SetUp() override {
        for (const char* folder : {"src", "out"}) fs::create_directories(Host + "/" + folder);
        Zip.SetName("VidAzove");
        Zip.SetFileName("C:\\out\\a.zip");
        Zip.SetBaseDir("C:\\src");
        Zip.Options().SetStorePath(spNoPath);
    }

    std::string Src(const std::string& name, const std::string& content) {
        testsupport::WriteFile(Host + "/src/" + name, content);
        return Host + "/src/" + name;
    }
    std::string Archive() const { return testsupport::ReadFile(Host + "/out/a.zip"); }

    void Add(const std::vector<std::string>& masks) {
        Zip.FileMasks().Clear();
        for (const std::string& mask : masks) Zip.FileMasks().Add(mask);
        Zip.OpenArchive();
        Zip.AddFiles();
        Zip.CloseArchive();
    }

    // The files of C:\out, temporary ones among them.
    std::vector<std::string> OutFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Host + "/out"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// While an update runs, each progress event finds the old archive under its name, byte for
// byte, and the new one growing beside it under a name that says what it is.
TEST_F(DurabilityTest, TheOldArchiveStaysWholeUntilTheNewOneIsComplete) {
    Src("a.dat", testsupport::RandomBytes(300'000, 1));
    Add({"a.dat"});
    ::chmod((Host + "/out/a.zip").c_str(), 0640);
    const std::string before = Archive();

    Src("b.dat", testsupport::RandomBytes(3'000'000, 2));
    int events = 0;
    Zip.OnFileProgress = [&](TComponent*, const std::string&, double, TZFProcessOperation,
                             TZFProgressPhase, bool&) {
        ++events;
        EXPECT_TRUE(Archive() == before);
        const std::vector<std::string> files = OutFiles();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].rfind(
                      ".a.zip.zipengine-" + std::to_string(platform::CurrentProcessId()) + "-", 0),
                  0u)
            << files[0];
    };
    Add({"b.dat"});
    EXPECT_GT(events, 3);
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"a.zip"});
    EXPECT_GT(Archive().size(), before.size() + 3'000'000);
    // The new archive keeps the old one's permissions.
    struct stat st {};
    ASSERT_EQ(::stat((Host + "/out/a.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// An archive reached through a symbolic link stays behind its link: the new archive replaces
// the link's target, and is written beside it, on its own file system.
TEST_F(DurabilityTest, AnArchiveBehindALinkIsReplacedBehindIt) {
    fs::create_directories(Host + "/real");
    Src("a.dat", "first");
    Zip.SetFileName("C:\\real\\a.zip");
    Add({"a.dat"});
    fs::create_symlink(Host + "/real/a.zip", Host + "/out/a.zip");
    Zip.SetFileName("C:\\out\\a.zip");
    Src("b.dat", "second");
    Zip.OnFileProgress = [&](TComponent*, const std::string&, double, TZFProcessOperation,
                             TZFProgressPhase,
                             bool&) { EXPECT_EQ(OutFiles(), std::vector<std::string>{"a.zip"}); };
    Add({"b.dat"});
    EXPECT_TRUE(fs::is_symlink(Host + "/out/a.zip"));
    EXPECT_EQ(fs::read_symlink(Host + "/out/a.zip"), Host + "/real/a.zip");
    std::vector<std::string> real;
    for (const auto& entry : fs::directory_iterator(Host + "/real"))
        real.push_back(entry.path().filename().string());
    EXPECT_EQ(real, std::vector<std::string>{"a.zip"});
    Zip.OpenArchive();
    EXPECT_EQ(Zip.DirManager()->Directory().Count(), 2);
    Zip.CloseArchive();
}

// A new archive, single or split, has no file under its names until it is complete, and none
// at all when its transaction fails.
TEST_F(DurabilityTest, ANewArchiveAppearsWholeOrNotAtAll) {
    Src("a.dat", testsupport::RandomBytes(200'000, 3));
    for (TZFSpanningMode mode : {smNone, smSplitting}) {
        for (bool fails : {false, true}) {
            SCOPED_TRACE(std::to_string(mode) + (fails ? " failing" : ""));
            fs::remove_all(Host + "/out");
            fs::create_directories(Host + "/out");
            Zip.SetSpanningMode(mode);
            Zip.SpanningOptions().SetVolumeSize(vsCustom);
            Zip.SpanningOptions().SetCustomVolumeSize(65536);
            Zip.SpanningOptions().SetAdvancedNaming(false);
            Zip.OnFileProgress = [&](TComponent*, const std::string&, double progress,
                                     TZFProcessOperation, TZFProgressPhase, bool&) {
                for (const std::string& name : OutFiles()) EXPECT_EQ(name[0], '.') << name;
                if (fails && progress > 50) throw EZFException(neCannotReadSource, &Zip);
            };
            if (fails) {
                EXPECT_THROW(Add({"a.dat"}), EZFException);
                Zip.CloseArchive();
                EXPECT_TRUE(OutFiles().empty());
            } else {
                Add({"a.dat"});
                const std::vector<std::string> whole =
                    mode == smNone ? std::vector<std::string>{"a.zip"}
                                   : std::vector<std::string>{"a.z01", "a.z02", "a.z03", "a.zip"};
                EXPECT_EQ(OutFiles(), whole);
            }
        }
    }
}

// What a killed run left beside the archive goes at the next open; what a run still at work
// writes stays, and a second creation of the same archive is refused meanwhile.
TEST_F(DurabilityTest, LeftoversOfAKilledRunGoAtTheNextOpen) {
    // A process that is gone: a child that has ended.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string dead = ".a.zip.zipengine-" + std::to_string(child) + "-0badf00d.tmp";
    const std::string deadVolume = ".a.z01.zipengine-" + std::to_string(child) + "-0badf00e.tmp";
    const std::string alive = ".a.zip.zipengine-1-0badf00f.tmp";  // init never goes
    const std::string foreign = ".b.zip.zipengine-" + std::to_string(child) + "-0badf010.tmp";
    for (const std::string& name : {dead, deadVolume, alive, foreign})
        testsupport::WriteFile(Host + "/out/" + name, "customer data");
    Src("a.dat", "content");

    try {
        Zip.OpenArchive();
        ADD_FAILURE() << "another run writes this archive";
    } catch (const EZFException& e) {
        EXPECT_EQ(e.NativeError(), 36);
    }
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{alive, foreign}));
    fs::remove(Host + "/out/" + alive);
    Add({"a.dat"});
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{foreign, "a.zip"}));
}

// Each failure of a file names its cause as the system gives it, with the engine's own number.
TEST_F(DurabilityTest, FailuresNameTheirCause) {
    struct TCase {
        const char* What;
        std::function<void(platform::testing::TFaultFileSystem&)> Inject;
        int NativeError;
        const char* Message;
    };
    const std::string big = testsupport::RandomBytes(3'000'000, 4);
    const TCase cases[] = {
        {"full disk", [](auto& f) { f.FailWritesTo("*a.zip*", 1'000'000); }, neStreamWrite,
         "VidAzove: Write to stream error: No space left on device - Native error: 00046"},
        {"permission denied", [](auto& f) { f.FailOpen("big.dat", EACCES); }, neCannotOpenSource,
         "VidAzove: Cannot open file \"C:\\src\\big.dat\": Permission denied - Native error: "
         "00033"},
        {"read error", [](auto& f) { f.FailReadsFrom("big.dat", 600'000, EIO); },
         neCannotReadSource,
         "VidAzove: Cannot read file \"C:\\src\\big.dat\": Input/output error - Native error: "
         "00066"},
        {"vanished source", [&](auto&) { fs::remove(Host + "/src/big.dat"); }, neCannotOpenSource,
         "VidAzove: Cannot open file \"C:\\src\\big.dat\": No such file or directory - Native "
         "error: 00033"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Faults.Reset();
        fs::remove_all(Host + "/out");
        fs::create_directories(Host + "/out");
        Src("big.dat", big);
        std::vector<std::string> messages;
        Zip.OnProcessFileFailure = [&](TComponent*, const std::string&, TZFProcessOperation,
                                       int32_t native, int32_t, const std::string& message,
                                       TZFAction& action) {
            EXPECT_EQ(native, c.NativeError);
            messages.push_back(message);
            action = fxaAbort;
        };
        Zip.FileMasks().Clear();
        Zip.FileMasks().Add("big.dat");
        Zip.OpenArchive();
        Zip.BeginUpdate();
        Zip.AddFiles();  // collected while the file is there
        c.Inject(Faults);
        EXPECT_THROW(Zip.EndUpdate(), EZFException);
        Zip.CloseArchive();
        EXPECT_EQ(messages, std::vector<std::string>{c.Message});
        EXPECT_TRUE(OutFiles().empty());
    }
}

}  // namespace
}  // namespace zipengine
