// Share modes between opens of the same file, within one process and across two.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/exception.h"
#include "platform/file_system.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

// Each test maps a fresh drive C in its own prefix and writes the 7-byte file "content" there.
class ShareModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string drive = FPrefix.MapNewDrive('C');
        testsupport::WriteFile(drive + "/shared.dat", "content");
    }

    // The stream is released as soon as this statement ends, so a probe holds no share of the file
    // afterwards. fmCreate conflicts raise EFCreateError and the others EFOpenError, and both
    // count as refused.
    static bool CanOpen(uint16_t mode) {
        try {
            OpenFileStream("C:\\shared.dat", mode);
            return true;
        } catch (const EFOpenError&) {
            return false;
        } catch (const EFCreateError&) {
            return false;
        }
    }

    testsupport::TempWinePrefix FPrefix;
};

TEST_F(ShareModeTest, ASecondOpenThatConflictsFails) {
    struct Case {
        uint16_t first;
        uint16_t second;
        bool allowed;
    };
    const uint16_t read = fmOpenRead, write = fmOpenWrite, readWrite = fmOpenReadWrite;
    // Each case opens `first`, tries `second` while it is held, and states whether the second open
    // may succeed.
    const Case cases[] = {
        {read | fmShareDenyNone, read | fmShareDenyNone, true},
        {read | fmShareDenyNone, readWrite | fmShareDenyNone, true},
        {read | fmShareDenyWrite, read | fmShareDenyNone, true},
        {read | fmShareDenyWrite, write | fmShareDenyNone, false},
        {readWrite | fmShareDenyWrite, read | fmShareDenyNone, true},
        {readWrite | fmShareDenyWrite, read | fmShareDenyWrite,
         false},  // would deny the first's write
        {read | fmShareDenyRead, read | fmShareDenyNone, false},
        {read | fmShareExclusive, read | fmShareDenyNone, false},
        {read | fmShareCompat, read | fmShareDenyNone, false},
        {read | fmShareDenyNone, fmCreate, false},
        {fmCreate, read | fmShareDenyNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        // `first` is released at the end of each pass, so the cases do not affect each other.
        auto first = OpenFileStream("C:\\shared.dat", c.first);
        EXPECT_EQ(CanOpen(c.second), c.allowed);
    }
    EXPECT_TRUE(CanOpen(fmOpenReadWrite | fmShareExclusive));  // every earlier open is closed
}

TEST_F(ShareModeTest, AFailedCreateLeavesTheContent) {
    auto reader = OpenFileStream("C:\\shared.dat", fmOpenRead | fmShareDenyWrite);
    EXPECT_THROW(OpenFileStream("C:\\shared.dat", fmCreate), EFCreateError);
    // The refused create did not truncate the file: it still holds its 7 bytes.
    EXPECT_EQ(reader->Size(), 7);
}

TEST_F(ShareModeTest, ASecondProcessIsRefusedToo) {
    auto writer = OpenFileStream("C:\\shared.dat", fmCreate);
    // The child reports through its exit status; _exit leaves it without running the test
    // framework's teardown or exit handlers.
    pid_t child = fork();
    if (child == 0) {
        bool refused = !CanOpen(fmOpenRead | fmShareDenyNone);
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Once the writer is released, a new child may open the same file.
    writer.reset();
    child = fork();
    if (child == 0) _exit(CanOpen(fmOpenRead | fmShareDenyNone) ? 0 : 1);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace platform
