/*
 * Checks MakeVolumeFileName, which turns the archive name and a 0-based volume number into that
 * volume's file name. The result depends on the spanning mode, naming style and stub set on the
 * archiver. The file also checks HasSFXExtension. A table drives the plain naming, and a second
 * test maps drive A: to a host folder and puts files there. That shows when the call switches to
 * the other naming style.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/temp_prefix.h"
#include "zipengine/archiver/base_archiver.h"

namespace zipengine {
namespace {

// One naming case: archive name, mode, advanced flag, SFXStub path (empty for none), volume number
// (-1 for the last) and the expected name.
struct NameCase {
    const char* FileName;
    TZFSpanningMode Mode;
    bool Advanced;
    const char* SFXStub;
    int32_t Number;
    const char* Expected;
};

// Classic split names take the letter case of the archive's extension, so that readers which
// look for "x.z01" beside "x.zip" find the volumes; everything else is named as written.
const NameCase kNameCases[] = {
    {"C:\\Data\\TlyData.zip", smSplitting, false, "", 0, "C:\\Data\\TlyData.z01"},
    {"C:\\Data\\TlyData.zip", smSplitting, false, "", 8, "C:\\Data\\TlyData.z09"},
    {"C:\\Data\\TlyData.zip", smSplitting, false, "", 9, "C:\\Data\\TlyData.z10"},
    {"C:\\Data\\TlyData.zip", smSplitting, false, "", 11, "C:\\Data\\TlyData.z12"},
    {"C:\\Data\\TlyData.zip", smSplitting, false, "", 99, "C:\\Data\\TlyData.z100"},
    {"C:\\Data\\TlyData.zip", smSplitting, false, "", -1, "C:\\Data\\TlyData.zip"},
    {"C:\\Data\\TlyData.ZIP", smSplitting, false, "", 0, "C:\\Data\\TlyData.Z01"},
    {"C:\\Data\\TlyData.Zip", smSplitting, false, "", 9, "C:\\Data\\TlyData.Z10"},
    {"C:\\Data\\TlyData.ZIP", smSplitting, false, "", -1, "C:\\Data\\TlyData.ZIP"},
    {"C:\\Data\\archive", smSplitting, false, "", 0, "C:\\Data\\archive.z01"},
    {"C:\\my.dir\\archive", smSplitting, false, "", 1, "C:\\my.dir\\archive.z02"},
    {"TlyData.zip", smSplitting, false, "", 2, "TlyData.z03"},
    // Advanced naming.
    {"C:\\Data\\TlyData.zip", smSplitting, true, "", 0, "C:\\Data\\TlyData_001.zip"},
    {"C:\\Data\\TlyData.zip", smSplitting, true, "", 11, "C:\\Data\\TlyData_012.zip"},
    {"C:\\Data\\TlyData.ZIP", smSplitting, true, "", 999, "C:\\Data\\TlyData_1000.ZIP"},
    {"C:\\Data\\TlyData.zip", smSplitting, true, "", -1, "C:\\Data\\TlyData.zip"},
    // A stub: an .exe archive name or an SFXStub; the first volume holds it.
    {"C:\\Data\\Setup.exe", smSplitting, false, "", 0, "C:\\Data\\Setup.exe"},
    {"C:\\Data\\Setup.exe", smSplitting, false, "", 1, "C:\\Data\\Setup.z02"},
    {"C:\\Data\\Setup.exe", smSplitting, false, "", -1, "C:\\Data\\Setup.zip"},
    {"C:\\Data\\Setup.EXE", smSplitting, false, "", 0, "C:\\Data\\Setup.exe"},
    {"C:\\Data\\Setup.EXE", smSplitting, false, "", 1, "C:\\Data\\Setup.Z02"},
    {"C:\\Data\\Setup.EXE", smSplitting, false, "", -1, "C:\\Data\\Setup.ZIP"},
    {"C:\\Data\\a.zip", smSplitting, false, "C:\\sfx.bin", 0, "C:\\Data\\a.exe"},
    {"C:\\Data\\a.zip", smSplitting, false, "C:\\sfx.bin", 2, "C:\\Data\\a.z03"},
    {"C:\\Data\\a.zip", smSplitting, false, "C:\\sfx.bin", -1, "C:\\Data\\a.zip"},
    {"C:\\Data\\a.zip", smSplitting, true, "C:\\sfx.bin", 0, "C:\\Data\\a.exe"},
    {"C:\\Data\\a.zip", smSplitting, true, "C:\\sfx.bin", 1, "C:\\Data\\a_002.zip"},
    // Spanning: one name on every disk, or numbered; the stub makes it an .exe.
    {"A:\\a.zip", smSpanning, false, "", 3, "A:\\a.zip"},
    {"A:\\a.zip", smSpanning, false, "C:\\sfx.bin", 3, "A:\\a.exe"},
    {"A:\\a.zip", smSpanning, true, "", 0, "A:\\a_001.zip"},
    {"A:\\a.ZIP", smSpanning, true, "", 2, "A:\\a_003.ZIP"},
    {"A:\\Setup.exe", smSpanning, true, "", 1, "A:\\Setup_002.exe"},
    {"A:\\a.zip", smSpanning, true, "C:\\sfx.bin", 0, "A:\\a_001.exe"},
    {"A:\\a.zip", smSpanning, true, "C:\\sfx.bin", -1, "A:\\a.zip"},
    {"A:\\Setup.exe", smSpanning, false, "", -1, "A:\\Setup.exe"},
    // One file: the name as it is.
    {"C:\\Data\\a.zip", smNone, false, "", 0, "C:\\Data\\a.zip"},
    {"C:\\Data\\a.zip", smNone, true, "", 5, "C:\\Data\\a.zip"},
    {"C:\\Data\\Setup.exe", smNone, false, "C:\\sfx.bin", -1, "C:\\Data\\Setup.exe"},
};

// Classic split numbers are shown 1-based with at least two digits: 0 gives .z01, 9 gives .z10 and
// 99 gives .z100. Advanced naming adds _NNN with at least three digits before the kept extension,
// so 999 gives _1000. An .exe archive's last volume becomes .zip in its letter case, and stubbed
// volume 0 is a lower-case .exe. With smNone the name is returned unchanged.
TEST(VolumeNamerTest, NamesEveryCase) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(std::string(c.FileName) + " #" + std::to_string(c.Number) +
                     (c.Advanced ? " advanced" : " classic") + " mode " + std::to_string(c.Mode) +
                     " stub " + c.SFXStub);
        DEduReded archiver(nullptr);
        archiver.SetSpanningMode(c.Mode);
        archiver.SpanningOptions().SetAdvancedNaming(c.Advanced);
        archiver.SetSFXStub(c.SFXStub);
        std::string name = c.FileName;
        // The false argument turns off the look for the other naming on disk, so no file system
        // access is needed.
        archiver.MakeVolumeFileName(name, c.Number, false);
        EXPECT_EQ(name, c.Expected);
    }
}

// For volume 2 with TryOther set, the name from the active style is kept when that file exists or
// when neither exists. The other style's name is taken when only that file is on the disk. With
// TryOther false, or in splitting mode, the active style's name is returned regardless of the
// disk.
TEST(VolumeNamerTest, TryOtherNamingFollowsTheFilesOnTheDisk) {
    testsupport::TempWinePrefix prefix;
    const std::string host = prefix.MapNewDrive('A');

    struct Case {
        const char* What;
        TZFSpanningMode Mode;
        bool Advanced;
        const char* Existing;  // host file name, or ""
        bool TryOther;
        const char* Expected;
    };
    const Case cases[] = {
        {"nothing on the disk keeps the first name", smSpanning, false, "", true, "A:\\a.zip"},
        {"only the advanced name exists", smSpanning, false, "a_003.zip", true, "A:\\a_003.zip"},
        {"only the classic name exists", smSpanning, true, "a.zip", true, "A:\\a.zip"},
        {"the first name exists", smSpanning, true, "a_003.zip", true, "A:\\a_003.zip"},
        {"not asked to try", smSpanning, false, "a_003.zip", false, "A:\\a.zip"},
        {"splitting never tries", smSplitting, false, "a_003.zip", true, "A:\\a.z03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Both candidate files are removed before each case, since all cases share one folder.
        std::filesystem::remove(host + "/a.zip");
        std::filesystem::remove(host + "/a_003.zip");
        if (*c.Existing) testsupport::WriteFile(host + "/" + c.Existing, "x");

        DEduReded archiver(nullptr);
        archiver.SetSpanningMode(c.Mode);
        archiver.SpanningOptions().SetAdvancedNaming(c.Advanced);
        std::string name = "A:\\a.zip";
        archiver.MakeVolumeFileName(name, 2, c.TryOther);
        EXPECT_EQ(name, c.Expected);
    }
}

// Only the extension of the last path component counts, in any letter case. An .exe inside the
// name or in a folder does not match, and neither does a name without an extension.
TEST(VolumeNamerTest, SFXExtension) {
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Setup.exe", true},     {"C:\\Setup.EXE", true}, {"C:\\a.exe.zip", false},
        {"C:\\x.exe\\a.zip", false}, {"C:\\a.exex", true},    {"Setup", false},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TZFBaseArchiver::HasSFXExtension(name), expected);
    }
}

}  // namespace
}  // namespace zipengine
