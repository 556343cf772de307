#include "platform/name_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

using TName = std::optional<std::string>;

TEST(NameCacheTest, KeepsNothingOutsideAnOperationAndForgetsAllAtItsEnd) {
    TNameCache cache;
    cache.Found("/d", "a.txt", "A.TXT");
    cache.SetCurrentDir("C:\\Work");
    EXPECT_EQ(cache.Find("/d", "a.txt"), TName());
    EXPECT_EQ(cache.CurrentDir(), TName());

    cache.Begin();
    cache.Begin();  // nested
    cache.Found("/d", "a.txt", "A.TXT");
    cache.SetCurrentDir("C:\\Work");
    cache.SetHostPath("C:\\d\\a.txt", "/d/A.TXT");
    cache.End();
    EXPECT_EQ(cache.Find("/d", "a.txt"), TName("A.TXT"));
    EXPECT_EQ(cache.CurrentDir(), TName("C:\\Work"));
    EXPECT_EQ(cache.HostPath("C:\\d\\a.txt"), TName("/d/A.TXT"));
    cache.End();
    EXPECT_FALSE(cache.Active());
    EXPECT_EQ(cache.Find("/d", "a.txt"), TName());
    EXPECT_EQ(cache.CurrentDir(), TName());
    EXPECT_EQ(cache.HostPath("C:\\d\\a.txt"), TName());
}

// A listing answers as the disk would: the exact name first, else the first in byte order of
// those that differ only in case; our own changes keep it so.
TEST(NameCacheTest, AListingAnswersAsTheDiskAndFollowsOurOwnChanges) {
    TNameCache cache;
    cache.Begin();
    cache.SetListing("/e", {"data.dat", "Data.DAT", "Other"});
    cache.Found("/e/sub", "x", "X");
    cache.SetHostPath("C:\\e\\Other", "/e/Other");
    struct TCase {
        const char* Step;
        const char* Change;  // "+path" made, "-path" taken away
        const char* Part;
        TName Expected;
    };
    const TCase cases[] = {
        {"exact", "", "data.dat", "data.dat"},
        {"by case", "", "DATA.DAT", "Data.DAT"},
        {"missing", "", "none", std::nullopt},
        {"made exactly", "+/e/DATA.DAT", "DATA.DAT", "DATA.DAT"},
        {"made first in order", "", "data.Dat", "DATA.DAT"},
        {"taken away", "-/e/DATA.DAT", "DATA.DAT", "Data.DAT"},
        {"the last of a name", "-/e/Other", "OTHER", std::nullopt},
        {"made anew", "+/e/OTHER", "other", "OTHER"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Step);
        const std::string change = c.Change;
        if (!change.empty() && change[0] == '+') cache.Added(change.substr(1));
        if (!change.empty() && change[0] == '-') cache.Removed(change.substr(1));
        EXPECT_EQ(cache.Find("/e", c.Part), c.Expected);
    }
    // Any change forgets whole names; a folder taken away takes what was found below it.
    EXPECT_EQ(cache.HostPath("C:\\e\\Other"), TName());
    EXPECT_EQ(cache.Find("/e/sub", "x"), TName("X"));
    cache.Removed("/e/sub");
    EXPECT_EQ(cache.Find("/e/sub", "x"), TName());
    cache.End();
}

}  // namespace
}  // namespace platform
