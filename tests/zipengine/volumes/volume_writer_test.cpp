/*
 * Tests for the archiver's multi-volume writer. They cover creating the first volume, splitting
 * writes across size-limited volumes while header blocks stay whole, free-space and disk-full
 * handling, blank-disk prompts under spanning, writes that can never be placed, the volume buffer,
 * copying streams with progress and abort, one-file and in-memory archives, and opening volumes
 * for reading. A Harness on the engine sandbox sets up an archive of 64 KiB custom volumes,
 * records each blank-volume request, and reads the staged or final host files back in request
 * order for byte comparison. Each test calls CreateFirstVolume before WriteToVolumes or
 * CopyToVolumes, since those write to the archive stream it opens.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_gui.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/gui.h"
#include "platform/stream.h"
#include "platform/testing/fault_file_system.h"
#include "tests/support/engine_sandbox.h"
#include "tests/support/temp_prefix.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

using platform::TComponent;
using platform::TModalResult;
using platform::TMsgDlgBtn;

// The archiver with its open mode settable, as opening an archive sets it.
class VolumeArchiver : public DEduReded {
public:
    using DEduReded::DEduReded;
    // Writes the protected FOpenMode that OpenVolumeFile opens with: the harness sets
    // platform::fmCreate so volumes are created, and the reading test switches to a read mode.
    void SetOpenMode(uint16_t mode) { FOpenMode = mode; }
};

// Bytes that differ from block to block, so that a misplaced block shows.
std::string Pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // The i / 251 term shifts the byte sequence every 251 bytes, so bytes 256 apart still
        // differ and a block moved by 256 bytes shows. For seed 1, byte 0 is 7 and byte 1 is 38.
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// The native error that fn raises; 0 when it raises nothing.
int NativeErrorOf(const std::function<void()>& fn) {
    // Only EZFException is caught; any other exception leaves the helper and fails the test.
    try {
        fn();
    } catch (const EZFException& e) {
        return e.NativeError();
    }
    return 0;
}

// A split archive C:\out\X.zip of 64 KiB volumes on a temporary drive, with a file system that
// can fail and a console that answers the prompts; the blank-volume requests are recorded.
struct Harness : testsupport::TEngineSandbox {
    // No owner, so the harness alone holds the archiver.
    VolumeArchiver Archiver{nullptr};
    // The volume numbers as handlers get them, 1-based, in request order.
    std::vector<int32_t> Blank;
    // The file name each request proposed; Volumes() reads the volumes back by these names.
    std::vector<std::string> Names;

    explicit Harness(TZFSpanningMode mode = smSplitting,
                     const std::string& fileName = "C:\\out\\X.zip") {
        // The host folder behind C:\out must exist before any volume file can be created in it.
        std::filesystem::create_directories(Host + "/out");
        Archiver.SetFileName(fileName);
        Archiver.SetSpanningMode(mode);
        // Without advanced naming, split volumes are named X.z01, X.z02 and so on, as the tests
        // expect.
        Archiver.SpanningOptions().SetAdvancedNaming(false);
        // vsCustom makes CustomVolumeSize the limit of each volume: 65536 bytes unless a test
        // changes it.
        Archiver.SpanningOptions().SetVolumeSize(vsCustom);
        Archiver.SpanningOptions().SetCustomVolumeSize(65536);
        Archiver.SetOpenMode(platform::fmCreate);
        RecordBlankRequests();
    }

    // also lets a test act on each request, for example by changing the free space before the next
    // volume is checked.
    void RecordBlankRequests(std::function<void(int32_t)> also = nullptr) {
        // The handler leaves cancel as the trigger preset it (false), so every request goes ahead.
        Archiver.OnRequestBlankVolume = [this, also](TComponent*, int32_t number, std::string& name,
                                                     bool&) {
            Blank.push_back(number);
            Names.push_back(name);
            if (also) also(number);
        };
    }

    void Write(const std::string& bytes, int64_t minContiguous,
               platform::TMemoryStream* volumeBuffer = nullptr) {
        // CurrentVolume() is passed by reference, so the writer advances it as volumes fill.
        Archiver.WriteToVolumes(bytes.data(), static_cast<int64_t>(bytes.size()),
                                Archiver.CurrentVolume(), minContiguous, volumeBuffer);
    }

    std::string HostOf(const std::string& name) const {
        return *platform::FileSystem().HostPath(name);
    }

    // The host file that holds volume `name`: until the archive is complete, the temporary one
    // beside it; empty when there is none.
    std::string VolumeFile(const std::string& name) const {
        // A volume is staged under a temporary name beside its final one, starting "." + file name
        // + ".zipengine-". The first such file found is taken.
        const std::filesystem::path host = HostOf(name);
        const std::string prefix = "." + host.filename().string() + ".zipengine-";
        for (const auto& entry : std::filesystem::directory_iterator(host.parent_path())) {
            // rfind at position 0 tests whether the name starts with the prefix.
            if (entry.path().filename().string().rfind(prefix, 0) == 0) return entry.path();
        }
        // Without a staged file, the volume is the final file if it exists.
        return std::filesystem::exists(host) ? host.string() : std::string();
    }

    // The contents of the volumes created, in order.
    std::vector<std::string> Volumes() const {
        std::vector<std::string> volumes;
        for (const std::string& name : Names) {
            const std::string file = VolumeFile(name);
            // A volume with no file counts as empty, so the list still has one entry per request.
            volumes.push_back(file.empty() ? std::string() : testsupport::ReadFile(file));
        }
        return volumes;
    }

    std::vector<size_t> VolumeSizes() const {
        std::vector<size_t> sizes;
        for (const std::string& volume : Volumes()) sizes.push_back(volume.size());
        return sizes;
    }

    std::string AllVolumes() const {
        std::string all;
        for (const std::string& volume : Volumes()) all += volume;
        return all;
    }
};

TEST(VolumeWriterTest, CreatingASplitArchiveOpensItsFirstVolume) {
    Harness h;
    h.Archiver.CreateFirstVolume();
    // Handlers get 1-based numbers, while CurrentVolume().Number is 0-based.
    EXPECT_EQ(h.Blank, std::vector<int32_t>{1});
    EXPECT_EQ(h.Names, std::vector<std::string>{"C:\\out\\X.z01"});
    EXPECT_EQ(h.Archiver.CurrentVolumeName(), "C:\\out\\X.z01");
    // Under a temporary name until the archive is complete: no empty X.z01 ever shows.
    EXPECT_FALSE(std::filesystem::exists(h.Host + "/out/X.z01"));
    EXPECT_NE(h.VolumeFile("C:\\out\\X.z01"), "");
    ASSERT_NE(h.Archiver.DirManager(), nullptr);
    EXPECT_EQ(h.Archiver.CurrentVolume().Kind, vkFirst);
    EXPECT_EQ(h.Archiver.CurrentVolume().Number, 0);
    // A blank-volume handler is set, so no built-in prompt appears.
    EXPECT_TRUE(h.Console.Dialogs().empty());
}

TEST(VolumeWriterTest, HeaderBlocksStayWholeWhileDataRunsAcrossVolumes) {
    Harness h;
    h.Archiver.CreateFirstVolume();
    const std::string data1 = Pattern(60000, 1);
    // 65536 - 60000 leaves 5536 bytes, too few for the 10000-byte header that minContiguous 0
    // keeps whole.
    const std::string header = Pattern(10000, 2);  // does not fit into the 5536 bytes left
    const std::string data2 = Pattern(130000, 3);
    h.Write(data1, -1);
    h.Write(header, 0);
    h.Write(data2, -1);

    EXPECT_EQ(h.Blank, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(h.Names, (std::vector<std::string>{"C:\\out\\X.z01", "C:\\out\\X.z02",
                                                 "C:\\out\\X.z03", "C:\\out\\X.z04"}));
    // Volume 1 keeps 60000. Volume 2 takes the header plus 55536 of data2, for 65536. Volume 3
    // takes 65536, and the remaining 130000 - 55536 - 65536 = 8928 go to volume 4.
    EXPECT_EQ(h.VolumeSizes(), (std::vector<size_t>{60000, 65536, 65536, 8928}));
    const std::vector<std::string> volumes = h.Volumes();
    EXPECT_EQ(volumes[0], data1);
    EXPECT_EQ(volumes[1].substr(0, header.size()), header);
    EXPECT_EQ(h.AllVolumes(), data1 + header + data2);
    // The fourth volume, counted from 0.
    EXPECT_EQ(h.Archiver.CurrentVolume().Number, 3);
    EXPECT_EQ(h.Archiver.CurrentVolumeName(), "C:\\out\\X.z04");
}

TEST(VolumeWriterTest, FirstVolumeSizeLimitsOnlyTheFirstVolume) {
    Harness h;
    h.Archiver.SpanningOptions().SetFirstVolumeSize(70000);
    h.Archiver.SpanningOptions().SetCustomVolumeSize(100000);
    h.Archiver.CreateFirstVolume();
    const std::string data = Pattern(250000, 4);
    h.Write(data, -1);
    // 250000 bytes go as 70000 in the first volume, then 100000 and 80000 under the custom size.
    EXPECT_EQ(h.VolumeSizes(), (std::vector<size_t>{70000, 100000, 80000}));
    EXPECT_EQ(h.AllVolumes(), data);
}

TEST(VolumeWriterTest, TooLittleFreeSpaceRaisesDiskFull) {
    struct Case {
        const char* What;
        TZFSpanningMode Mode;
        TZFVolumeSize Size;
        int64_t Free;
        bool DiskFull;
    };
    // With 65536 bytes free the check fails, while one byte more passes. Under spanning with
    // vs1_44MB, 1000000 free fails and 1457664 passes.
    const Case cases[] = {
        {"splitting, 64 KiB free", smSplitting, vsCustom, 65536, true},
        {"splitting, a byte more", smSplitting, vsCustom, 65537, false},
        {"splitting needs no room for the whole volume", smSplitting, vs1_44MB, 100000, false},
        {"spanning needs room for the whole volume", smSpanning, vs1_44MB, 1000000, true},
        {"spanning, room for the whole volume", smSpanning, vs1_44MB, 1457664, false},
        {"spanning without a limit, 64 KiB free", smSpanning, vsAutoDetect, 65536, true},
        {"spanning without a limit, a byte more", smSpanning, vsAutoDetect, 65537, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh harness per case, so recorded requests and free space do not carry over.
        Harness h(c.Mode);
        h.Archiver.SpanningOptions().SetVolumeSize(c.Size);
        h.Faults.SetDiskFree(c.Free);
        std::vector<std::pair<int32_t, std::string>> diskFull;
        h.Archiver.OnDiskFull = [&](TComponent*, int32_t number, const std::string& name,
                                    bool& cancel) {
            diskFull.emplace_back(number, name);
            // Cancelling ends the request with neVolumeRequestCancelled instead of asking again.
            cancel = true;
        };
        const int error = NativeErrorOf([&] { h.Archiver.CreateFirstVolume(); });
        if (c.DiskFull) {
            EXPECT_EQ(error, neVolumeRequestCancelled);
            // Under spanning every disk's volume has the archive's own name; under splitting the
            // first volume is X.z01.
            const std::string name = c.Mode == smSpanning ? "C:\\out\\X.zip" : "C:\\out\\X.z01";
            EXPECT_EQ(diskFull, (std::vector<std::pair<int32_t, std::string>>{{1, name}}));
            // A cancelled creation leaves no archive stream open.
            EXPECT_EQ(h.Archiver.ArchiveStream(), nullptr);
        } else {
            EXPECT_EQ(error, 0);
            EXPECT_TRUE(diskFull.empty());
            EXPECT_NE(h.Archiver.ArchiveStream(), nullptr);
        }
    }
}

// Free space is asked where the volume goes, which may be another file system than the drive's
// root: a full folder meets the disk-full event, a full root does not matter.
TEST(VolumeWriterTest, FreeSpaceIsMeasuredInTheVolumesFolder) {
    struct Case {
        const char* What;
        int64_t RootFree;
        int64_t FolderFree;
        bool DiskFull;
    };
    const Case cases[] = {
        {"the volume's folder is full", 100'000'000, 1000, true},
        {"the drive's root is full", 1000, 100'000'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Harness h;
        h.Faults.SetDiskFree(c.RootFree);
        // The root and C:\out get different free space, so the outcome shows which one was
        // measured.
        h.Faults.SetDiskFreeIn("C:\\out", c.FolderFree);
        int diskFull = 0;
        h.Archiver.OnDiskFull = [&](TComponent*, int32_t, const std::string&, bool& cancel) {
            ++diskFull;
            cancel = true;
        };
        const int error = NativeErrorOf([&] {
            h.Archiver.CreateFirstVolume();
            // 70000 bytes need a second volume, so free space is checked for volume 1 and again
            // for volume 2.
            h.Write(Pattern(70000, 3), -1);
        });
        EXPECT_EQ(diskFull, c.DiskFull ? 1 : 0);
        EXPECT_EQ(error, c.DiskFull ? neVolumeRequestCancelled : 0);
        if (!c.DiskFull) {
            // The second volume holds 70000 - 65536 = 4464 bytes.
            EXPECT_EQ(h.VolumeSizes(), (std::vector<size_t>{65536, 70000 - 65536}));
        }
    }
}

TEST(VolumeWriterTest, SplittingOntoAFullDiskWithoutHandlerFailsWithoutPrompt) {
    Harness h;
    h.Faults.SetDiskFree(65536);
    // No OnDiskFull handler: the request ends cancelled.
    EXPECT_EQ(NativeErrorOf([&] { h.Archiver.CreateFirstVolume(); }), neVolumeRequestCancelled);
    EXPECT_TRUE(h.Console.Dialogs().empty());
    // Neither a final nor a prompt-created X.z01 appears.
    EXPECT_FALSE(std::filesystem::exists(h.Host + "/out/X.z01"));
}

TEST(VolumeWriterTest, DiskFullHandlerThatMakesRoomGetsANewBlankRequest) {
    Harness h;
    h.Faults.SetDiskFree(1000);
    int diskFull = 0;
    h.Archiver.OnDiskFull = [&](TComponent*, int32_t, const std::string&, bool&) {
        // cancel stays false and the limit is lifted (nullopt), so the writer asks for volume 1
        // again and this time finds room.
        ++diskFull;
        h.Faults.SetDiskFree(std::nullopt);  // the user cleaned the disk
    };
    h.Archiver.CreateFirstVolume();
    EXPECT_EQ(diskFull, 1);
    EXPECT_EQ(h.Blank, (std::vector<int32_t>{1, 1}));
    EXPECT_NE(h.VolumeFile("C:\\out\\X.z01"), "");
}

TEST(VolumeWriterTest, UnlimitedVolumesFillTheDiskThenMeetDiskFull) {
    Harness h;
    // vsAutoDetect sets no volume limit, so each volume is bounded by the disk's free space.
    h.Archiver.SpanningOptions().SetVolumeSize(vsAutoDetect);
    h.Faults.SetDiskFree(100000);
    h.RecordBlankRequests([&](int32_t number) {
        // The simulated free space does not shrink as bytes are written, so the hook lowers it to
        // 1000 when volume 2 is asked for.
        if (number == 2) h.Faults.SetDiskFree(1000);  // the first volume took the room
    });
    h.Archiver.CreateFirstVolume();
    const std::string data = Pattern(150000, 5);
    EXPECT_EQ(NativeErrorOf([&] { h.Write(data, -1); }), neVolumeRequestCancelled);
    EXPECT_EQ(h.Blank, (std::vector<int32_t>{1, 2}));
    // Volume 1 filled the 100000 free bytes; 1000 bytes are too few for volume 2, and with no
    // disk-full handler the write ends cancelled.
    EXPECT_EQ(h.Volumes()[0], data.substr(0, 100000));
}

TEST(VolumeWriterTest, SpanningOntoAFloppyAsksForBlankDisksAndLabelsThem) {
    Harness h(smSpanning, "A:\\X.zip");
    // The host folder behind the new drive A:; every disk's volume lands in it.
    const std::string floppy = h.Prefix.MapNewDrive('A');
    // With no handler, the built-in confirmation box asks for each disk, and the answers pushed to
    // the console reply.
    h.Archiver.OnRequestBlankVolume = nullptr;  // the built-in prompt asks
    h.Console.PushAnswer(TModalResult::mrOk);
    h.Archiver.CreateFirstVolume();

    ASSERT_EQ(h.Console.Dialogs().size(), 1u);
    const platform::TShownDialog& box = h.Console.Dialogs()[0];
    EXPECT_EQ(box.Caption, "Confirm");
    EXPECT_EQ(box.Type, platform::TMsgDlgType::mtConfirmation);
    EXPECT_EQ(box.Text, "Please insert a blank disk #1");
    EXPECT_EQ(box.Buttons, (platform::TMsgDlgButtons{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}));
    EXPECT_EQ(h.Archiver.CurrentVolumeName(), "A:\\X.zip");
    EXPECT_NE(h.VolumeFile("A:\\X.zip"), "");
    // The first disk's volume stays staged until it is complete.
    EXPECT_FALSE(std::filesystem::exists(floppy + "/X.zip"));  // until the disk is complete
    // The first disk is labelled with its 1-based number in three digits.
    EXPECT_EQ(platform::FileSystem().VolumeLabel("A:"), "pkback# 001");

    // The next disk: the same name, the next label.
    h.Console.PushAnswer(TModalResult::mrOk);
    // 70000 bytes overflow the 65536-byte disk, so a second disk is asked for.
    const std::string data = Pattern(70000, 6);
    h.Write(data, -1);
    ASSERT_EQ(h.Console.Dialogs().size(), 2u);
    EXPECT_EQ(h.Console.Dialogs()[1].Text, "Please insert a blank disk #2");
    EXPECT_EQ(platform::FileSystem().VolumeLabel("A:"), "pkback# 002");
    // The full disk's volume took its name before the disk was changed.
    EXPECT_EQ(testsupport::ReadFile(floppy + "/X.zip"), data.substr(0, 65536));
    // The second disk's staged file holds the remaining 70000 - 65536 = 4464 bytes.
    EXPECT_EQ(testsupport::ReadFile(h.VolumeFile("A:\\X.zip")), data.substr(65536));

    // Nobody answers the third request: the box's default is Cancel.
    EXPECT_EQ(NativeErrorOf([&] { h.Write(Pattern(70000, 7), -1); }), neVolumeRequestCancelled);
    // With no pushed answer the box closes with its default, Cancel; 4464 + 61072 bytes fill disk
    // 2 before disk 3 is asked for.
    EXPECT_EQ(h.Console.Dialogs().back().Result, TModalResult::mrCancel);
}

TEST(VolumeWriterTest, WritesThatCanNeverBePlacedFailInsteadOfLooping) {
    struct Case {
        const char* What;
        std::function<void(Harness&)> Setup;
        size_t Size;
        int64_t MinContiguous;
        int Error;  // 0: all bytes placed
        std::vector<size_t> Sizes;
    };
    // Sizes lists one entry per volume requested, so {0} also shows that only one volume was asked
    // for.
    const Case cases[] = {
        {"every write fails",
         [](Harness& h) { h.Faults.FailWritesTo("*X.z*", 0); },
         1000,
         -1,
         neStreamWrite,
         {0}},
        {"every write fails while spanning",
         [](Harness& h) {
             h.Archiver.SetSpanningMode(smSpanning);
             // A limit of 0 makes every write to the archive file fail at once.
             h.Faults.FailWritesTo("*X.zip*", 0);
             h.Archiver.OnRequestBlankVolume = [&h](TComponent*, int32_t number, std::string& name,
                                                    bool& cancel) {
                 h.Blank.push_back(number);
                 h.Names.push_back(name);
                 // After three requests the handler cancels, so a writer that kept asking would
                 // stop with a different error than the one expected.
                 cancel = h.Blank.size() > 3;  // a bound for a writer that would not stop
             };
         },
         1000,
         -1,
         neStreamWrite,
         {0}},
        {"each volume takes 100 bytes, then the next one goes on",
         [](Harness& h) { h.Faults.FailWritesTo("*X.z*", 100); }, 1000, -1, 0,
         std::vector<size_t>(10, 100)},
        {"a header larger than any volume", [](Harness&) {}, 70000, 0, neStreamWrite, {0}},
        {"a header larger than the first volume only",
         [](Harness& h) {
             // 80000 bytes fit in no part of the 66000-byte first volume, so that volume stays
             // empty and the header goes whole into the 100000-byte second one.
             h.Archiver.SpanningOptions().SetFirstVolumeSize(66000);
             h.Archiver.SpanningOptions().SetCustomVolumeSize(100000);
         },
         80000,
         0,
         0,
         {0, 80000}},
        {"a header larger than the free space of the disk",
         [](Harness& h) {
             h.Archiver.SpanningOptions().SetVolumeSize(vsAutoDetect);
             // With no volume limit the room is the 70000 free bytes, too few for an 80000-byte
             // header.
             h.Faults.SetDiskFree(70000);
         },
         80000,
         0,
         neStreamWrite,
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Harness h;
        c.Setup(h);
        h.Archiver.CreateFirstVolume();
        const std::string data = Pattern(c.Size, 8);
        EXPECT_EQ(NativeErrorOf([&] { h.Write(data, c.MinContiguous); }), c.Error);
        // In the 100-byte case, each volume accepts 100 bytes before its writes fail, so 1000
        // bytes spread over ten volumes.
        EXPECT_EQ(h.VolumeSizes(), c.Sizes);
        if (c.Error == 0) {
            EXPECT_EQ(h.AllVolumes(), data);
        }
    }
}

TEST(VolumeWriterTest, TheVolumeBufferCountsAgainstTheRoom) {
    struct Case {
        const char* What;
        TZFVolumeSize Size;
        std::optional<int64_t> Free;
        size_t FirstVolume;
    };
    const Case cases[] = {
        {"against the volume's limit", vsCustom, std::nullopt, 65536},
        {"against the disk's free space", vsAutoDetect, 100000, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Harness h;
        h.Archiver.SpanningOptions().SetVolumeSize(c.Size);
        h.Faults.SetDiskFree(c.Free);
        h.Archiver.CreateFirstVolume();
        // The writer fills this buffer; the test empties it itself at the end.
        platform::TMemoryStream buffer;
        const std::string data1 = Pattern(60000, 9);
        const std::string data2 = Pattern(50000, 10);
        h.Write(data1, -1, &buffer);
        // The 60000 bytes wait in the buffer, so the file is still empty.
        EXPECT_EQ(std::filesystem::file_size(h.VolumeFile("C:\\out\\X.z01")), 0u);  // held back
        h.Write(data2, -1, &buffer);

        // The full volume received the buffer; the rest waits in it for the next volume.
        EXPECT_EQ(h.Blank, (std::vector<int32_t>{1, 2}));
        // When room runs out, the buffer's first FirstVolume bytes go into volume 1, and volume 2
        // is created empty.
        EXPECT_EQ(h.VolumeSizes(), (std::vector<size_t>{c.FirstVolume, 0}));
        // With the custom size, 110000 - 65536 = 44464 bytes stay buffered; with 100000 free,
        // 10000 stay.
        EXPECT_EQ(static_cast<size_t>(buffer.Size()), 110000 - c.FirstVolume);

        const std::string rest(buffer.Bytes().begin(), buffer.Bytes().end());
        // Without a buffer, the rest goes straight into volume 2.
        h.Write(rest, -1);  // the caller flushes it
        EXPECT_EQ(h.AllVolumes(), data1 + data2);
    }
}

// A source that hands out at most 7 bytes per read, as a pipe may.
class TrickleStream : public platform::TMemoryStream {
public:
    int64_t Read(void* buffer, int64_t count) override {
        // Reads are capped at 7 bytes, so a 46-byte block arrives in 7 reads (six of 7 bytes, one
        // of 4).
        return TMemoryStream::Read(buffer, std::min<int64_t>(count, 7));
    }
};

TEST(VolumeWriterTest, CopyKeepsAHeaderWholeEvenFromShortReads) {
    Harness h;
    h.Archiver.CreateFirstVolume();
    const std::string data = Pattern(65500, 11);
    // 65536 - 65500 leaves 36 bytes, too few for the 46-byte header.
    h.Write(data, -1);  // 36 bytes left

    TrickleStream source;
    const std::string header = Pattern(46, 12);
    source.Write(header.data(), 46);
    source.SetPosition(0);
    bool abort = false;
    // minContiguous 0 and count 46 ask for the whole header in one volume, even though the source
    // delivers it in short reads.
    h.Archiver.CopyToVolumes(source, false, nullptr, 0, 46, abort, h.Archiver.CurrentVolume());
    EXPECT_EQ(h.Volumes(), (std::vector<std::string>{data, header}));
}

TEST(VolumeWriterTest, CopyOfASourceThatEndsEarlyFails) {
    Harness h;
    h.Archiver.CreateFirstVolume();
    platform::TMemoryStream source;
    const std::string bytes = Pattern(1000, 13);
    source.Write(bytes.data(), 1000);
    source.SetPosition(0);
    bool abort = false;
    EXPECT_EQ(NativeErrorOf([&] {
                  // 5000 bytes are asked for, but the source holds only 1000.
                  h.Archiver.CopyToVolumes(source, true, nullptr, -1, 5000, abort,
                                           h.Archiver.CurrentVolume());
              }),
              neStreamWrite);
    // The copy fails without creating a second volume.
    EXPECT_EQ(h.Blank, std::vector<int32_t>{1});
}

TEST(VolumeWriterTest, CopyReportsProgressPerBlockAndStopsWhenAborted) {
    using Event = std::pair<TZFProgressPhase, double>;
    struct Case {
        const char* What;
        bool WithProgress;
        int AbortAtEvent;  // -1: never
        int64_t StartPosition;
        int64_t Count;
        std::vector<Event> Events;
        size_t Copied;
        bool Abort;
    };
    const Case cases[] = {
        {"the whole source",
         true,
         -1,
         0,
         2500000,
         {{ppStart, 0}, {ppProcess, 40}, {ppProcess, 80}, {ppProcess, 100}, {ppEnd, 100}},
         2500000,
         false},
        {"from the position to the end",
         true,
         -1,
         500000,
         -1,
         {{ppStart, 0}, {ppProcess, 50}, {ppProcess, 100}, {ppEnd, 100}},
         2000000,
         false},
        {"aborted at the start", true, 0, 0, -1, {{ppStart, 0}}, 0, true},
        {"aborted after the first block",
         true,
         1,
         0,
         -1,
         {{ppStart, 0}, {ppProcess, 40}, {ppEnd, 100}},
         1000000,
         true},
        {"without progress", false, -1, 0, -1, {}, 2500000, false},
    };
    // 2500000 bytes are copied in blocks of 1000000, giving progress 40, 80 and 100 percent.
    const std::string bytes = Pattern(2500000, 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Harness h;
        // Volumes of 700000 bytes make the copied blocks run across volume boundaries.
        h.Archiver.SpanningOptions().SetCustomVolumeSize(700000);
        h.Archiver.CreateFirstVolume();
        std::vector<Event> events;
        h.Archiver.OnCopyTempFileProgress = [&](TComponent*, double progress,
                                                TZFProgressPhase phase, bool& cancel) {
            // Only the event at index AbortAtEvent sets cancel; -1 matches none. Cancelling at the
            // start copies nothing and sends no end event. Cancelling after the first block still
            // sends ppEnd 100.
            cancel = static_cast<int>(events.size()) == c.AbortAtEvent;
            events.emplace_back(phase, progress);
        };
        platform::TMemoryStream source;
        source.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        // From position 500000, count -1 copies the 2000000 bytes to the end: 50 percent per
        // block.
        source.SetPosition(c.StartPosition);
        bool abort = false;
        h.Archiver.CopyToVolumes(source, c.WithProgress, nullptr, -1, c.Count, abort,
                                 h.Archiver.CurrentVolume());
        EXPECT_EQ(events, c.Events);
        EXPECT_EQ(abort, c.Abort);
        EXPECT_EQ(h.AllVolumes(), bytes.substr(c.StartPosition, c.Copied));
        // No volume exceeds its limit, even with blocks larger than the room left.
        for (size_t size : h.VolumeSizes()) EXPECT_LE(size, 700000u);
    }
}

TEST(VolumeWriterTest, OneFileArchivesWriteStraightThrough) {
    {
        SCOPED_TRACE("smNone creates FileName itself");
        // smNone writes FileName itself, with no volume requests or limit.
        Harness h(smNone);
        h.Archiver.CreateFirstVolume();
        EXPECT_TRUE(h.Blank.empty());
        EXPECT_EQ(h.Archiver.CurrentVolumeName(), "C:\\out\\X.zip");
        EXPECT_TRUE(h.Archiver.CurrentVolume().IsFirst());
        const std::string data = Pattern(100000, 15);  // no volume limit applies
        h.Write(data, 0);
        EXPECT_EQ(testsupport::ReadFile(h.VolumeFile("C:\\out\\X.zip")), data);
        // The archive stays under its temporary name until it is complete.
        EXPECT_FALSE(std::filesystem::exists(h.Host + "/out/X.zip"));  // until it is complete

        // The file already holds 100000 bytes, so it accepts only 10 more. The next write fails,
        // since smNone has no further volume to go on to.
        h.Faults.FailWritesTo("*X.zip*", 100000 + 10);
        EXPECT_EQ(NativeErrorOf([&] { h.Write(data, -1); }), neStreamWrite);
    }
    {
        SCOPED_TRACE("in memory");
        Harness h(smSplitting);
        // In memory, even with smSplitting, no volume file is created.
        h.Archiver.SetInMemory(true);
        h.Archiver.CreateFirstVolume();
        auto* memory = dynamic_cast<platform::TMemoryStream*>(h.Archiver.ArchiveStream());
        ASSERT_NE(memory, nullptr);
        EXPECT_TRUE(h.Blank.empty());
        // Nothing is written to the host folder.
        EXPECT_TRUE(std::filesystem::is_empty(h.Host + "/out"));
        ASSERT_NE(h.Archiver.DirManager(), nullptr);
        EXPECT_TRUE(h.Archiver.CurrentVolume().IsFirst());
    }
}

TEST(VolumeWriterTest, ReadingOpensTheVolumeAsked) {
    Harness h;
    h.Archiver.OnRequestBlankVolume = nullptr;
    // Volumes are opened for reading, so CurrentVolumeName names the existing files.
    h.Archiver.SetOpenMode(platform::fmOpenRead | platform::fmShareDenyNone);
    for (const char* name : {"X.z01", "X.z02", "X.zip"}) {
        // Each file holds its own name, so reading its first byte shows the stream is open at the
        // start of a real file.
        testsupport::WriteFile(h.Host + "/out/" + name, name);
    }
    // The number is used only for vkNumbered; first and last volumes take theirs from SetFirst or
    // SetLast.
    auto volume = [](int32_t number, TZFVolumeKind kind) {
        TZFVolumeNumberInfo info;
        if (kind == vkFirst) info.SetFirst();
        if (kind == vkLast) info.SetLast();
        if (kind == vkNumbered) info.SetNumber(number);
        return info;
    };
    struct Case {
        TZFVolumeNumberInfo Wanted;
        const char* Opened;  // nullptr: native error 45
    };
    const Case cases[] = {
        {volume(1, vkNumbered), "C:\\out\\X.z02"},
        {volume(0, vkFirst), "C:\\out\\X.z01"},
        {volume(-1, vkLast), "C:\\out\\X.zip"},
        {volume(4, vkNumbered), nullptr},
    };
    // Numbered volume 1 (0-based) is X.z02. Volume 4 would be X.z05, which does not exist, so that
    // request ends cancelled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Wanted.Number);
        const int error = NativeErrorOf([&] { h.Archiver.OpenVolume(c.Wanted); });
        if (!c.Opened) {
            EXPECT_EQ(error, neVolumeRequestCancelled);
            continue;
        }
        EXPECT_EQ(error, 0);
        EXPECT_EQ(h.Archiver.CurrentVolumeName(), c.Opened);
        EXPECT_EQ(h.Archiver.CurrentVolume().Number, c.Wanted.Number);
        EXPECT_EQ(h.Archiver.CurrentVolume().Kind, c.Wanted.Kind);
        char first = 0;
        // Reads from the stream just opened; an earlier stream is never kept.
        h.Archiver.ArchiveStream()->Read(&first, 1);
        EXPECT_EQ(first, 'X');
    }

    // The volume already open is not asked for again.
    int requests = 0;
    // After the failed request, the last volume opened before it is still current, so asking for
    // it again fires no request.
    h.Archiver.OnRequestLastVolume = [&](TComponent*, std::string&, bool&) { ++requests; };
    h.Archiver.OpenVolume(volume(-1, vkLast));
    EXPECT_EQ(requests, 0);

    // A handler that leaves Cancel as the trigger preset it gets the volume; one that clears the
    // name while splitting ends the request without opening anything.
    h.Archiver.OnRequestFirstVolume = [&](TComponent*, std::string&, bool&) { ++requests; };
    // This handler changes neither name nor cancel, so the proposed X.z01 opens.
    h.Archiver.OpenVolume(volume(0, vkFirst));
    EXPECT_EQ(h.Archiver.CurrentVolumeName(), "C:\\out\\X.z01");
    h.Archiver.OnRequestMiddleVolume = [&](TComponent*, int32_t, std::string& name, bool&) {
        ++requests;
        // Clearing the name while splitting ends the request, so X.z01 stays open as volume 0.
        name.clear();
    };
    h.Archiver.OpenVolume(volume(1, vkNumbered));
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(h.Archiver.CurrentVolumeName(), "C:\\out\\X.z01");
    EXPECT_EQ(h.Archiver.CurrentVolume().Number, 0);
}

}  // namespace
}  // namespace zipengine
