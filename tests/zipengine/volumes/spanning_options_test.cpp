/*
 * Checks TZFSpanningOptions in three areas: how a custom volume size is stored with a 65536-byte
 * floor, how GetVolumeSize picks a byte limit for a given volume, and how Assign copies between
 * instances. GetVolumeSize draws on the size preset, the custom size and a first-volume size. Each
 * case builds fresh options through the setters. It reads them back through the getters, or
 * through GetVolumeSize with descriptors for the first, a middle and the last volume.
 */
#include "zipengine/volumes/spanning_options.h"

#include <gtest/gtest.h>

#include "platform/exception.h"
#include "zipengine/archiver/options.h"

namespace zipengine {
namespace {

// Every assigned value below 65536, including zero and negatives, is stored as 65536. Larger
// values are kept as given, so 65537 stays 65537 and 5000000000, beyond the 32-bit range,
// survives.
TEST(SpanningOptionsTest, CustomVolumeSizeHasAFloor) {
    struct Case {
        int64_t Assigned;
        int64_t Stored;
    };
    const Case cases[] = {
        {1000, 65536},  {-5, 65536},    {0, 65536},         {65535, 65536},
        {65536, 65536}, {65537, 65537}, {2097152, 2097152}, {5000000000, 5000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Assigned);
        TZFSpanningOptions options;
        options.SetCustomVolumeSize(c.Assigned);
        EXPECT_EQ(options.CustomVolumeSize(), c.Stored);
    }
}

TEST(SpanningOptionsTest, VolumeSizeOfEachMember) {
    struct Case {
        TZFVolumeSize Size;
        int64_t Limit;
    };
    const Case cases[] = {
        {vsAutoDetect, -1},   {vsCustom, 2097152},    {vs1_44MB, 1457664},  {vs100MB, 104857600},
        {vs200MB, 209715200}, {vs250MB, 262144000},   {vs600MB, 629145600}, {vs650MB, 681574400},
        {vs700MB, 734003200}, {vs4700MB, 4928307200},
    };
    // Without a first-volume size, each preset gives one limit for volume 0, volume 1 and the last
    // volume alike. vsAutoDetect yields -1, and vsCustom yields the 2097152 custom size set below.
    TZFVolumeNumberInfo first, second, last;
    first.SetFirst();
    second.SetNumber(1);
    last.SetLast();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Size));
        TZFSpanningOptions options;
        options.SetVolumeSize(c.Size);
        options.SetCustomVolumeSize(2097152);
        EXPECT_EQ(options.GetVolumeSize(first), c.Limit);
        EXPECT_EQ(options.GetVolumeSize(second), c.Limit);
        EXPECT_EQ(options.GetVolumeSize(last), c.Limit);

        // A first-volume size applies to the first volume only.
        options.SetFirstVolumeSize(100000);
        EXPECT_EQ(options.GetVolumeSize(first), 100000);
        EXPECT_EQ(options.GetVolumeSize(second), c.Limit);
        EXPECT_EQ(options.GetVolumeSize(last), c.Limit);
    }
}

TEST(SpanningOptionsTest, FirstVolumeSizeCountsOnlyAboveZeroForVolumeZero) {
    TZFSpanningOptions options;
    options.SetVolumeSize(vs1_44MB);
    TZFVolumeNumberInfo zero, lastOfOne;
    zero.SetNumber(0);
    lastOfOne.LastNumber = 0;
    lastOfOne.SetLast();

    // A first-volume size of -1 is ignored and the 1457664 preset applies. A size of 70000
    // replaces the preset for volume 0. It also applies to a last volume whose LastNumber is 0,
    // since that descriptor counts as the first too.
    options.SetFirstVolumeSize(-1);
    EXPECT_EQ(options.GetVolumeSize(zero), 1457664);
    options.SetFirstVolumeSize(70000);
    EXPECT_EQ(options.GetVolumeSize(zero), 70000);
    EXPECT_EQ(options.GetVolumeSize(lastOfOne), 70000);
}

TEST(SpanningOptionsTest, CustomSizeNeverAssignedStillLeavesRoom) {
    // A zero limit would give every volume no room at all.
    TZFSpanningOptions options;
    options.SetVolumeSize(vsCustom);
    TZFVolumeNumberInfo second;
    second.SetNumber(1);
    // The stored custom size reads 0 because SetCustomVolumeSize was never called. GetVolumeSize
    // still hands out the 65536 floor.
    EXPECT_EQ(options.CustomVolumeSize(), 0);
    EXPECT_EQ(options.GetVolumeSize(second), 65536);
}

TEST(SpanningOptionsTest, AssignCopiesAllFourAndRefusesOtherClasses) {
    TZFSpanningOptions source;
    source.SetAdvancedNaming(false);
    source.SetFirstVolumeSize(123456);
    source.SetVolumeSize(vsCustom);
    source.SetCustomVolumeSize(2097152);

    TZFSpanningOptions target;
    target.Assign(source);
    EXPECT_FALSE(target.AdvancedNaming());
    EXPECT_EQ(target.FirstVolumeSize(), 123456);
    EXPECT_EQ(target.VolumeSize(), vsCustom);
    EXPECT_EQ(target.CustomVolumeSize(), 2097152);

    // Assigning from a TZFOptions throws EConvertError naming both classes. The target keeps the
    // values it had before the attempt.
    TZFOptions other;
    try {
        target.Assign(other);
        FAIL() << "no exception";
    } catch (const platform::EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TZFOptions to a TZFSpanningOptions");
    }
    EXPECT_EQ(target.CustomVolumeSize(), 2097152);
}

}  // namespace
}  // namespace zipengine
