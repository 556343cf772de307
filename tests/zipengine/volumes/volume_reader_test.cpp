#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/engine_sandbox.h"
#include "tests/support/temp_prefix.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/directory/dir_manager.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

using platform::TComponent;

// A split set X.zip of 64 KiB volumes whose directory runs over several volumes, written to the
// folder `out` of the drive given; answers the 0-based number of its last volume.
int32_t WriteSplitSet(const std::string& driveFolder, char drive) {
    const std::string source = driveFolder + "/src/";
    for (int i = 0; i < 300; ++i) {
        testsupport::WriteFile(source + std::string(180, 'n') + std::to_string(1000 + i), "x");
    }
    std::filesystem::create_directories(driveFolder + "/out");
    std::filesystem::create_directories(driveFolder + "/tmp");
    DEduReded writer(nullptr);
    const std::string root = std::string(1, drive) + ":\\";
    writer.SetFileName(root + "out\\X.zip");
    writer.SetBaseDir(root + "src");
    writer.SetTempDir(root + "tmp");
    writer.SetSpanningMode(smSplitting);
    writer.SpanningOptions().SetAdvancedNaming(false);
    writer.SpanningOptions().SetVolumeSize(vsCustom);
    writer.SpanningOptions().SetCustomVolumeSize(65536);
    writer.FileMasks().Add("*");
    writer.OpenArchive();
    writer.AddFiles();
    const TEndOfCentralDir end = writer.DirManager()->EndRecord();
    writer.CloseArchive();
    // The directory must need the volume before the last.
    EXPECT_LT(end.DirectoryDisk, end.ThisDisk);
    return end.ThisDisk;
}

// A split set on a fixed drive that lacks its volume before the last is read as a split set, so
// that the volume missing is asked for by its number and name; on a removable drive the volumes
// before the last are looked for on other disks.
TEST(VolumeReaderTest, AVolumeMissingBeforeTheLastIsAskedForByItsName) {
    struct Case {
        char Drive;
        TZFSpanningMode Mode;
    };
    for (const Case& c : {Case{'C', smSplitting}, Case{'A', smSpanning}}) {
        SCOPED_TRACE(c.Drive);
        testsupport::TEngineSandbox sandbox;
        const std::string folder = c.Drive == 'C' ? sandbox.Host : sandbox.Prefix.MapNewDrive('A');
        const int32_t lastDisk = WriteSplitSet(folder, c.Drive);
        const std::string missing = (lastDisk < 10 ? "X.z0" : "X.z") + std::to_string(lastDisk);
        ASSERT_TRUE(std::filesystem::remove(folder + "/out/" + missing));

        DEduReded reader(nullptr);
        reader.SetFileName(std::string(1, c.Drive) + ":\\out\\X.zip");
        std::vector<std::pair<int32_t, std::string>> requests;
        reader.OnRequestMiddleVolume = [&](TComponent*, int32_t number, std::string& name,
                                           bool& cancel) {
            requests.emplace_back(number, name);
            cancel = !platform::FileExists(name);
        };
        EXPECT_THROW(reader.OpenArchive(platform::fmOpenRead | platform::fmShareDenyNone),
                     EZFException);
        EXPECT_EQ(reader.SpanningMode(), c.Mode);
        if (c.Mode == smSplitting) {
            ASSERT_FALSE(requests.empty());
            // The host sees the volume's number 1-based: X.z05 is volume 5, number 4 inside.
            EXPECT_EQ(requests.back(), std::make_pair(lastDisk, "C:\\out\\" + missing));
        }
    }
}

}  // namespace
}  // namespace zipengine
