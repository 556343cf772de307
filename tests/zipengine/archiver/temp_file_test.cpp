#include "zipengine/archiver/temp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_data.h"

namespace zipengine {
namespace {

namespace fs = std::filesystem;

class SpillStreamTest : public ::testing::Test {
protected:
    testsupport::TempWinePrefix Prefix;
    std::string Host = Prefix.MapNewDrive('C');

    void SetUp() override { fs::create_directories(Host + "/tmp"); }

    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Host + "/tmp")) {
            names.push_back(entry.path().filename());
        }
        return names;
    }
    static std::string ReadAll(platform::TStream& stream) {
        std::string bytes(static_cast<size_t>(stream.Size()), '\0');
        stream.SetPosition(0);
        stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        return bytes;
    }
};

// Bytes stay in memory up to the limit; the write that would pass it moves them into one
// temporary file, where they go on as they were, and the file goes with the stream.
TEST_F(SpillStreamTest, MovesIntoAFileOnlyBeyondItsLimitAndLeavesNothingBehind) {
    const std::string head = testsupport::RandomBytes(600, 1);
    const std::string tail = testsupport::RandomBytes(600, 2);
    {
        TZFSpillStream stream("C:\\tmp", 1000);
        stream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
        EXPECT_FALSE(stream.Spilled());
        EXPECT_TRUE(TempFiles().empty());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), head.size()), head);

        stream.WriteBuffer(tail.data(), static_cast<int64_t>(tail.size()));
        EXPECT_TRUE(stream.Spilled());
        ASSERT_EQ(TempFiles().size(), 1u);
        EXPECT_EQ(TempFiles()[0].substr(0, 2), "FC");
        EXPECT_EQ(stream.Size(), 1200);
        EXPECT_EQ(ReadAll(stream), head + tail);

        // Rewriting the start, as the local header is rewritten, works the same in the file.
        stream.SetPosition(0);
        stream.WriteBuffer("PK", 2);
        EXPECT_EQ(ReadAll(stream).substr(0, 2), "PK");
    }
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SpillStreamTest, AFolderThatTakesNoFileFailsTheWriteThatNeedsIt) {
    TZFSpillStream stream("C:\\missing", 10);
    stream.WriteBuffer("0123456789", 10);
    EXPECT_THROW(stream.WriteBuffer("x", 1), platform::EFCreateError);
    EXPECT_EQ(ReadAll(stream), "0123456789");
}

}  // namespace
}  // namespace zipengine
