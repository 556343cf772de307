/*
 * Tests Windows-style file name helpers run on plain strings: splitting a name into folder, file,
 * extension and drive, adding and removing the trailing backslash, relative paths, expansion
 * against a given current folder, and wildcard matching. Both "\" and "/" end a folder when
 * splitting, and a drive is either "C:" or a UNC "\\server\share" prefix.
 */
#include "platform/file_names.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FileNames, SplitsWindowsNames) {
    struct Case {
        const char* name;
        const char* path;
        const char* file;
        const char* ext;
        const char* drive;
    };
    // The extension is taken only from the file part after its last dot: "C:\Da.ta\TlyData" has
    // none, and "a.b.c" gives ".c".
    const Case cases[] = {
        {"C:\\Data\\TlyData.zip", "C:\\Data\\", "TlyData.zip", ".zip", "C:"},
        {"C:TlyData.zip", "C:", "TlyData.zip", ".zip", "C:"},
        {"C:\\Da.ta\\TlyData", "C:\\Da.ta\\", "TlyData", "", "C:"},
        {"rel/dir/a.b.c", "rel/dir/", "a.b.c", ".c", ""},
        {"\\\\server\\share\\x.dat", "\\\\server\\share\\", "x.dat", ".dat", "\\\\server\\share"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFilePath(c.name), c.path);
        EXPECT_EQ(ExtractFileName(c.name), c.file);
        EXPECT_EQ(ExtractFileExt(c.name), c.ext);
        EXPECT_EQ(ExtractFileDrive(c.name), c.drive);
    }
    EXPECT_EQ(ExtractFileDir("C:\\Data\\x"), "C:\\Data");
    // For a file in the root, the backslash stays, so "C:\" still names the root.
    EXPECT_EQ(ExtractFileDir("C:\\x"), "C:\\");
    EXPECT_EQ(ChangeFileExt("C:\\Data\\TlyData.zip", ".z01"), "C:\\Data\\TlyData.z01");
    EXPECT_EQ(ChangeFileExt("C:\\Da.ta\\TlyData", ".z01"), "C:\\Da.ta\\TlyData.z01");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\Data"), "C:\\Data\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\Data\\"), "C:\\Data\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\Data\\"), "C:\\Data");
}

TEST(FileNames, RelativePaths) {
    EXPECT_EQ(ExtractRelativePath("C:\\Data\\", "C:\\Data\\Sub\\x.dat"), "Sub\\x.dat");
    EXPECT_EQ(ExtractRelativePath("c:\\data\\", "C:\\Data\\x.dat"), "x.dat");
    EXPECT_EQ(ExtractRelativePath("C:\\Data\\Sub\\", "C:\\Other\\x.dat"), "..\\..\\Other\\x.dat");
    EXPECT_EQ(ExtractRelativePath("C:\\Data\\", "D:\\x.dat"), "D:\\x.dat");
}

TEST(FileNames, ExpandsAgainstTheCurrentFolder) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // ".." never climbs above the root, a leading "\" takes the current drive, "/" becomes "\",
    // and "D:rel.dat" resolves at the root of D:, while "c:" matches the current drive and uses
    // its folder.
    const Case cases[] = {
        {"x.dat", "C:\\Work\\Dir\\x.dat"},
        {"..\\x.dat", "C:\\Work\\x.dat"},
        {"..\\..\\..\\x.dat", "C:\\x.dat"},
        {".\\a\\.\\b\\", "C:\\Work\\Dir\\a\\b\\"},
        {"\\root.dat", "C:\\root.dat"},
        {"D:\\y/z.dat", "D:\\y\\z.dat"},
        {"D:rel.dat", "D:\\rel.dat"},
        {"c:rel.dat", "C:\\Work\\Dir\\rel.dat"},
        {"\\\\srv\\share\\a\\..\\b", "\\\\srv\\share\\b"},
        {"", "C:\\Work\\Dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpandFileNameIn(c.name, "C:\\Work\\Dir"), c.expected);
    }
}

// Matching ignores case, even for "é" and "É"; "?" matches "é", two bytes in UTF-8, as one
// character; "*.*" matches a name with no dot; and a pattern must cover the whole name.
TEST(FileNames, SearchPatterns) {
    EXPECT_TRUE(MatchesSearchPattern("TlyData.Z01", "*.z01"));
    EXPECT_TRUE(MatchesSearchPattern("noext", "*.*"));
    EXPECT_TRUE(MatchesSearchPattern("é.dat", "?.DAT"));
    EXPECT_TRUE(MatchesSearchPattern("É.dat", "é*"));
    EXPECT_FALSE(MatchesSearchPattern("x.data", "*.dat"));
    EXPECT_FALSE(MatchesSearchPattern("ab", "a"));
}

}  // namespace
}  // namespace platform
