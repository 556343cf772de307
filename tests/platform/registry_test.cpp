/*
 * Tests of TRegistry against a Wine-format system.reg hive that TempWinePrefix writes into a
 * temporary prefix. SetUp writes the default hive, and a test may replace it with WriteSystemReg
 * before or between opens, because the registry reads the file again when it changes. Open always
 * sets the root to HKEY_LOCAL_MACHINE and opens without creating, so a missing key returns false
 * instead of adding one. Reads on a missing value, or with no key open, return an empty string;
 * reading a non-string value raises ERegistryException.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/exception.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

// The leading backslash makes the path absolute from the root, and "SOFTWARE" differs in case from
// the hive's "Software", so every open through this constant also checks case-insensitive
// matching.
constexpr const char* kTallyportKey =
    "\\SOFTWARE\\Data Access Corporation\\Visual DataFlex\\7\\Workspaces\\Tallyport";

// As Wine writes it: doubled backslashes in key paths, UTF-16 code units as \x escapes of
// varying length, long hex data continued over lines.
constexpr const char* kSystemReg = R"REG(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win32

[Software\\Data Access Corporation\\Visual DataFlex\\7\\Workspaces\\Tallyport] 1700000000
#time=1d9f0c1a2b3c4d5
"DataPath"="C:\\Tallyport\\Data"
"Quoted"="say \"hi\"\tnow\r\n"
"Accented"="R\x00e9sum\x00e9 caf\xe9"
"Emoji"="\xd83d\xde00!"
"Octal"="\101\102"
"Raw"="Grüße"
"Expand"=str(2):"%SystemRoot%\\system32"
"HexExpand"=hex(2):25,00,54,00,00,00
"Truncated"="before\0after"
@="default text"
"Count"=dword:0000001e
"Blob"=hex:01,02,\
  03,04
"Multi"=str(7):"one\0two\0"
"Big"=hex(b):01,00,00,00,00,00,00,00

[Software\\Wine\\Drives] 1700000000
"a:"="floppy"
"d:"="cdrom"
)REG";

// A hive with the utility's key and one value line.
std::string TallyportHive(const std::string& valueLine) {
    // Backslashes are doubled here as the hive format writes them; the result replaces the whole
    // hive, so the Drives key of the default hive is gone afterwards.
    return "WINE REGISTRY Version 2\n"
           "[Software\\\\Data Access Corporation\\\\Visual DataFlex\\\\7\\\\Workspaces\\\\"
           "Tallyport] 1700000000\n" +
           valueLine + "\n";
}

class RegistryTest : public testing::Test {
protected:
    // Runs before each test body, so a test that writes its own hive replaces this one before its
    // first Open.
    void SetUp() override { FPrefix.WriteSystemReg(kSystemReg); }

    // Opens `key` under HKEY_LOCAL_MACHINE as the utility does.
    bool Open(const std::string& key) {
        FRegistry.SetRootKey(HKEY_LOCAL_MACHINE);
        return FRegistry.OpenKey(key, false);
    }

    testsupport::TempWinePrefix FPrefix;
    TRegistry FRegistry{KEY_ALL_ACCESS};
};

// Value names match without regard to case ("datapath"), the empty name reads the "@" default
// value, a string stops at an embedded \0, and a missing value reads as "" without an exception.
TEST_F(RegistryTest, ReadsStringValuesOfEveryForm) {
    ASSERT_TRUE(Open(kTallyportKey));
    const std::pair<const char*, const char*> cases[] = {
        {"DataPath", "C:\\Tallyport\\Data"},
        {"datapath", "C:\\Tallyport\\Data"},
        {"Quoted", "say \"hi\"\tnow\r\n"},
        {"Accented", "R\u00e9sum\u00e9 caf\u00e9"},
        {"Emoji", "\U0001F600!"},
        {"Octal", "AB"},
        {"Raw", "Grüße"},
        {"Expand", "%SystemRoot%\\system32"},
        {"HexExpand", "%T"},
        {"Truncated", "before"},
        {"", "default text"},
        {"Missing", ""},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FRegistry.ReadString(name), expected);
    }
    // ValueExists also ignores case, and it holds for a dword value that ReadString would refuse.
    EXPECT_TRUE(FRegistry.ValueExists("COUNT"));
    EXPECT_FALSE(FRegistry.ValueExists("Missing"));
}

TEST_F(RegistryTest, RefusesToReadOtherTypesAsStrings) {
    ASSERT_TRUE(Open(kTallyportKey));
    // A dword, plain hex, a str(7) multi-string and hex(b) each raise; the message quotes the name
    // as it was asked for, so "count" stays lower case.
    for (const char* name : {"count", "Blob", "Multi", "Big"}) {
        SCOPED_TRACE(name);
        try {
            FRegistry.ReadString(name);
            ADD_FAILURE() << "no exception";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), "Invalid data type for '" + std::string(name) + "'");
            EXPECT_EQ(e.ClassName(), "ERegistryException");
        }
    }
}

TEST_F(RegistryTest, DataPathOfTheWrongTypeRaises) {
    FPrefix.WriteSystemReg(TallyportHive("\"DataPath\"=dword:00000001"));
    ASSERT_TRUE(Open(kTallyportKey));
    // The rethrow lets the message be checked through what() while EXPECT_THROW still confirms the
    // exception type.
    EXPECT_THROW(
        {
            try {
                FRegistry.ReadString("DataPath");
            } catch (const ERegistryException& e) {
                EXPECT_STREQ(e.what(), "Invalid data type for 'DataPath'");
                throw;
            }
        },
        ERegistryException);
}

TEST_F(RegistryTest, OpensKeysWithoutRegardToCaseAndThroughTheirParents) {
    // Both the key path and the value name "A:" differ in case from the hive's
    // "Software\\Wine\\Drives" and "a:".
    EXPECT_TRUE(Open("\\software\\WINE\\drives"));
    EXPECT_EQ(FRegistry.ReadString("A:"), "floppy");
    // Wine writes only keys with values; their parents exist all the same.
    EXPECT_TRUE(Open("\\Software\\Data Access Corporation"));
    // The parent opens although the hive has no section for it, and it has no values, so the read
    // gives "".
    EXPECT_EQ(FRegistry.ReadString("DataPath"), "");
    // Without a leading backslash a key is relative to the open one.
    EXPECT_TRUE(FRegistry.OpenKey("Visual DataFlex\\7\\Workspaces\\Tallyport", false));
    EXPECT_EQ(FRegistry.ReadString("DataPath"), "C:\\Tallyport\\Data");
    // A trailing backslash is accepted.
    EXPECT_TRUE(Open("Software\\Wine\\Drives\\"));
}

TEST_F(RegistryTest, MissingKeysFailWithoutAnException) {
    // No such key exists in the hive; OpenKey reports it with false rather than an exception.
    EXPECT_FALSE(Open("\\SOFTWARE\\Data Access Corporation\\Visual DataFlex\\8"));
    EXPECT_FALSE(Open("\\Software\\Wine\\Drives\\a:"));  // a value is no key
    EXPECT_FALSE(Open("\\Data Access Corporation"));     // a key below the root only
    // No key has opened in this test, so the read returns "" instead of throwing.
    EXPECT_EQ(FRegistry.ReadString("DataPath"), "");

    // A failed open keeps the key that was open.
    ASSERT_TRUE(Open("\\Software\\Wine\\Drives"));
    // This absolute open fails, and the Drives key stays open, which is why "d:" still reads.
    EXPECT_FALSE(FRegistry.OpenKey("\\Software\\Nothing", false));
    EXPECT_EQ(FRegistry.ReadString("d:"), "cdrom");
    FRegistry.CloseKey();
    // After CloseKey no key is open, so a value that existed a moment ago reads as "".
    EXPECT_EQ(FRegistry.ReadString("d:"), "");
}

TEST_F(RegistryTest, ReadsHkeyLocalMachineOnlyWhenAskedFor) {
    TRegistry registry;
    // The key exists only in the machine hive, so it cannot open until the root is switched.
    EXPECT_NE(registry.RootKey(), HKEY_LOCAL_MACHINE);  // the framework starts at the user's hive
    EXPECT_FALSE(registry.OpenKey(kTallyportKey, false));
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(registry.OpenKey(kTallyportKey, false));
}

TEST_F(RegistryTest, SkipsMalformedLines) {
    // The lines end in CRLF. Each bad value line is dropped alone; the section header without its
    // closing bracket opens no key, and the "Stray" value after it must not attach to [Good];
    // "Tail" ends in a continuation with no next line and is still kept.
    FPrefix.WriteSystemReg(
        "[Good] 1\r\n"
        "\"Kept\"=\"yes\"\r\n"
        "\"Unterminated=\"x\"\r\n"
        "\"NoValue\"=\r\n"
        "\"BadDword\"=dword:xyz\r\n"
        "\"BadHex\"=hex:01,zz\r\n"
        "\"Unknown\"=float:1.5\r\n"
        "garbage line\r\n"
        "[Broken\\\\Key 1\r\n"
        "\"Stray\"=\"must not land in Good\"\r\n"
        "[Other] 1\r\n"
        "\"Tail\"=hex:01,\\\r\n");
    ASSERT_TRUE(Open("\\Good"));
    EXPECT_EQ(FRegistry.ReadString("Kept"), "yes");
    for (const char* name : {"Unterminated", "NoValue", "BadDword", "BadHex", "Unknown", "Stray"}) {
        EXPECT_FALSE(FRegistry.ValueExists(name)) << name;
    }
    EXPECT_FALSE(Open("\\Broken"));
    ASSERT_TRUE(Open("\\Other"));
    EXPECT_TRUE(FRegistry.ValueExists("Tail"));
}

TEST_F(RegistryTest, ReadsTheHiveAgainWhenItChanges) {
    ASSERT_TRUE(Open(kTallyportKey));
    FPrefix.WriteSystemReg(TallyportHive("\"DataPath\"=\"D:\\\\Elsewhere\\\\Data\""));
    ASSERT_TRUE(Open(kTallyportKey));
    EXPECT_EQ(FRegistry.ReadString("DataPath"), "D:\\Elsewhere\\Data");
    // The new hive has no Drives key, so the old content was dropped rather than merged with the
    // new.
    EXPECT_FALSE(Open("\\Software\\Wine\\Drives"));

    // The same size and, as a coarse file clock gives it, the same time.
    std::string file = FPrefix.Path() + "/system.reg";
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    // "D:" and "E:" have the same length, so the file keeps its size, and utimensat restores the
    // old access and modification times; the change must still be picked up.
    FPrefix.WriteSystemReg(TallyportHive("\"DataPath\"=\"E:\\\\Elsewhere\\\\Data\""));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ASSERT_TRUE(Open(kTallyportKey));
    EXPECT_EQ(FRegistry.ReadString("DataPath"), "E:\\Elsewhere\\Data");

    // With the file gone the hive is empty and not even the key that was open before can open
    // again.
    std::remove(file.c_str());
    EXPECT_FALSE(Open(kTallyportKey));
}

TEST_F(RegistryTest, FollowsSymbolicLinks) {
    // Newer Wine saves CurrentControlSet nowhere: it is ControlSet001. An explicit link (the
    // target "\Registry\Machine\Software\Target" in UTF-16) is followed too, a loop is not.
    FPrefix.WriteSystemReg(R"REG(WINE REGISTRY Version 2
[System\\ControlSet001\\Control\\Nls\\CodePage] 1
"OEMCP"="850"
[Software\\Target] 1
"Where"="target"
[Software\\Link] 1
#link
"SymbolicLinkValue"=hex(6):5c,00,52,00,65,00,67,00,69,00,73,00,74,00,72,00,79,00,5c,00,4d,00,\
  61,00,63,00,68,00,69,00,6e,00,65,00,5c,00,53,00,6f,00,66,00,74,00,77,00,61,00,72,00,65,00,\
  5c,00,54,00,61,00,72,00,67,00,65,00,74,00
[Software\\Loop] 1
#link
"SymbolicLinkValue"=hex(6):5c,00,52,00,65,00,67,00,69,00,73,00,74,00,72,00,79,00,5c,00,4d,00,\
  61,00,63,00,68,00,69,00,6e,00,65,00,5c,00,53,00,6f,00,66,00,74,00,77,00,61,00,72,00,65,00,\
  5c,00,4c,00,6f,00,6f,00,70,00
)REG");
    // The hive holds only ControlSet001; the path through CurrentControlSet must reach it.
    ASSERT_TRUE(Open("\\System\\CurrentControlSet\\Control\\Nls\\CodePage"));
    EXPECT_EQ(FRegistry.ReadString("OEMCP"), "850");
    ASSERT_TRUE(Open("\\Software\\Link"));
    EXPECT_EQ(FRegistry.ReadString("Where"), "target");
    // The link value of Loop leads back to Loop, and the open fails rather than following it
    // forever.
    EXPECT_FALSE(Open("\\Software\\Loop"));
}

// Sets an environment variable, or removes it, for the lifetime of the object.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        // A null value removes the variable instead of setting it.
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvironmentGuard() { FOld ? setenv(FName, FOld->c_str(), 1) : unsetenv(FName); }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

TEST_F(RegistryTest, WithoutAPrefixTheHiveIsEmpty) {
    testsupport::TempDir home;
    // With WINEPREFIX removed and HOME pointing at an empty directory, no hive is found, so even
    // "\Software" does not open.
    EnvironmentGuard noPrefix("WINEPREFIX", nullptr);
    EnvironmentGuard emptyHome("HOME", home.Path().c_str());
    EXPECT_FALSE(Open(kTallyportKey));
    EXPECT_FALSE(Open("\\Software"));
    EXPECT_EQ(FRegistry.ReadString("DataPath"), "");
}

}  // namespace
}  // namespace platform
