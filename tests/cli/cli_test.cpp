// The command-line tool as a user runs it on a real folder, its archives checked by Python's
// zipfile, Info-ZIP and 7-Zip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/stream.h"
#include "tests/support/command.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_data.h"

namespace {

using testsupport::ShellQuote;

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::RunCommand;

// Every entry of an archive as Python's zipfile reads it (which checks each entry's CRC), one
// line each, in directory order: name, CRC and the data (its SHA-1 when longer than 64 bytes).
constexpr const char* kEntriesScript = R"PY(
import hashlib, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    data = z.read(i)
    shown = data.hex() if len(data) <= 64 else hashlib.sha1(data).hexdigest()
    print('%s|%08x|%s' % (i.filename, i.CRC, shown))
)PY";

// Archives of other writers for the round trip: Python's zipfile with entries of the same name
// and names beyond ASCII, 70,000 entries in all (with its Zip64 end records, and without them as
// older writers leave it: the count modulo 65,536); Info-ZIP and 7-Zip over a tree of 20,000
// files and names beyond ASCII.
constexpr const char* kForeignArchivesScript = R"PY(
import os, struct, subprocess, zipfile
with zipfile.ZipFile('python.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo('0-first.txt', (1990, 1, 1, 0, 0, 0)), 'first')
    z.writestr('dup.txt', 'the first dup.txt')
    z.writestr('café.txt', 'coffee ' * 20)
    z.writestr('naïve/Straße.txt', 'street')
    z.writestr('dup.txt', 'the second dup.txt, longer than the first ' * 3)
    for i in range(70000):
        z.writestr('many/f%05d.txt' % i, 'entry %d' % i, zipfile.ZIP_STORED)
d = open('python.zip', 'rb').read()
e = d.rfind(b'PK\x05\x06')
record = struct.unpack('<Q', d[e - 12:e - 4])[0]
n, size, offset = struct.unpack('<QQQ', d[record + 32:record + 56])
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n % 65536, n % 65536, size, offset, 0)
open('python-no-zip64.zip', 'wb').write(d[:record] + end)

os.makedirs('tree/many')
os.makedirs('tree/naïve')
open('tree/0-first.txt', 'w').write('first')
open('tree/café.txt', 'w').write('coffee')
open('tree/naïve/Straße.txt', 'w').write('street')
for i in range(20000):
    open('tree/many/f%05d.txt' % i, 'w').write('entry %d' % i)
files = ['0-first.txt', 'café.txt', 'naïve', 'many']
subprocess.run(['zip', '-q', '-r', '../info.zip'] + files, cwd='tree', check=True)
subprocess.run(['7zz', 'a', '-tzip', '-bso0', '-bsp0', '../7zip.zip'] + files, cwd='tree', check=True)
)PY";

// Python's zipfile description of an archive, as JSON: the directory's start and, per entry,
// the fields the tool's listing has too.
constexpr const char* kDescribeScript = R"PY(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({'cd_offset': z.start_dir, 'comment': z.comment.decode('latin-1'), 'entries': [
    {'name': i.filename, 'compressed_size': i.compress_size, 'uncompressed_size': i.file_size,
     'crc32': i.CRC, 'local_header_offset': i.header_offset, 'method': i.compress_type,
     'flags': i.flag_bits, 'external_attributes': i.external_attr} for i in z.infolist()]}))
)PY";

// Runs a command with its standard error on a terminal (a pseudo-terminal) and standard input on
// /dev/null, or on the terminal too when argv[3] (what the user types) is not empty: argv[1]
// receives standard output, argv[2] what the terminal received.
constexpr const char* kOnTerminalScript = R"PY(
import os, pty, subprocess, sys
master, slave = pty.openpty()
typed = sys.argv[3].encode()
with open(sys.argv[1], 'wb') as out:
    process = subprocess.Popen(sys.argv[4:], stdin=slave if typed else subprocess.DEVNULL,
                               stdout=out, stderr=slave)
os.write(master, typed)
os.close(slave)
received = b''
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    received += chunk
with open(sys.argv[2], 'wb') as screen:
    screen.write(received)
sys.exit(process.wait())
)PY";

// The lines a terminal shows after receiving `bytes`: a carriage return goes back to the start
// of the line, and what follows overwrites it. Trailing blanks are dropped.
std::vector<std::string> ScreenLines(const std::string& bytes) {
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size()) {
                line[column] = c;
            } else {
                line += c;
            }
            ++column;
        }
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

// The tool's standard output and standard error, apart.
struct TSeparateResult {
    int Status;
    std::string Output;
    std::string Errors;
};

// A folder of files to archive under a temporary prefix whose drive Z: is the host's root, as
// without a prefix.
class CliTest : public ::testing::Test {
protected:
    testsupport::TempWinePrefix Prefix;
    std::string Work = Prefix.Path() + "/work";

    void SetUp() override {
        Prefix.MapDrive('Z', "/");
        testsupport::WriteFile(Work + "/data/a.txt", "alpha\n");
        std::string numbers;
        for (int i = 0; i < 20000; ++i) numbers += std::to_string(i) + "\n";
        testsupport::WriteFile(Work + "/data/b.dat", numbers);
        testsupport::WriteFile(Work + "/data/empty.txt", "");
        testsupport::WriteFile(Work + "/data/sub/c.txt", numbers.substr(0, 5000));
        testsupport::WriteFile(Work + "/data/skip.log", "a log");
        std::string noise(100'000, '\0');
        uint32_t x = 99;
        for (char& c : noise) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        testsupport::WriteFile(Work + "/data/noise.bin", noise);
        testsupport::WriteFile(Work + "/describe.py", kDescribeScript);
    }

    // Runs the tool in the work folder; standard error is dropped unless withErrors.
    testsupport::TCommandResult Tool(const std::string& arguments, bool withErrors = true) {
        const std::string command = ShellQuote(ZIPENGINE_TOOL) + " " + arguments;
        return RunCommand("cd " + ShellQuote(Work) + " && " +
                          (withErrors ? command : "(" + command + " 2>/dev/null)"));
    }

    // Runs the tool in the work folder with its standard output and standard error apart.
    TSeparateResult ToolApart(const std::string& arguments) {
        const std::string out = Prefix.Path() + "/stdout", err = Prefix.Path() + "/stderr";
        auto [status, ignored] =
            RunCommand("(cd " + ShellQuote(Work) + " && " + ShellQuote(ZIPENGINE_TOOL) + " " +
                       arguments + " >" + ShellQuote(out) + " 2>" + ShellQuote(err) + ")");
        return {status, testsupport::ReadFile(out), testsupport::ReadFile(err)};
    }

    // Runs the tool in the work folder with its standard error on a terminal; Errors holds what
    // the terminal received. With `typed`, standard input is the terminal, where it is typed.
    TSeparateResult ToolOnTerminal(const std::string& arguments, const std::string& typed = "") {
        const std::string script = Prefix.Path() + "/on_terminal.py";
        const std::string out = Prefix.Path() + "/stdout", screen = Prefix.Path() + "/screen";
        testsupport::WriteFile(script, kOnTerminalScript);
        auto [status, ignored] =
            RunCommand("cd " + ShellQuote(Work) + " && python3 " + ShellQuote(script) + " " +
                       ShellQuote(out) + " " + ShellQuote(screen) + " " + ShellQuote(typed) + " " +
                       ShellQuote(ZIPENGINE_TOOL) + " " + arguments);
        return {status, testsupport::ReadFile(out), testsupport::ReadFile(screen)};
    }

    // A split set s.zip of 64 KiB volumes whose directory starts in a middle volume and runs
    // over several volumes; answers the number of its volumes.
    int WriteSplitSetWithALongDirectory() {
        fs::create_directories(Work + "/many");
        fs::copy_file(Work + "/data/noise.bin", Work + "/many/noise.bin");
        for (int i = 0; i < 600; ++i) {
            testsupport::WriteFile(
                Work + "/many/" + std::string(180, 'n') + std::to_string(1000 + i), "x");
        }
        auto added = Tool("add s.zip '*' --base many --split 64k");
        EXPECT_EQ(added.Status, 0) << added.Output;
        const json end = ListJson("s.zip")["end_record"];
        EXPECT_GT(end["cd_disk"], 0);
        EXPECT_LT(end["cd_disk"], end["this_disk"].get<int>() - 1);
        return end["this_disk"].get<int>() + 1;
    }

    json ListJson(const std::string& archive) {
        auto [status, output] = Tool("list " + ShellQuote(archive) + " --json", false);
        EXPECT_EQ(status, 0) << output;
        return json::parse(output, nullptr, false);
    }

    json Describe(const std::string& archive) {
        auto [status, output] =
            RunCommand("cd " + ShellQuote(Work) + " && python3 describe.py " + ShellQuote(archive));
        EXPECT_EQ(status, 0) << output;
        return json::parse(output, nullptr, false);
    }

    static std::set<std::string> Names(const json& listing) {
        std::set<std::string> names;
        for (const json& entry : listing["entries"]) names.insert(entry["name"].get<std::string>());
        return names;
    }
};

// An archive made and then updated by the tool; its JSON listing gives what Python reads.
TEST_F(CliTest, AddThenListDescribesTheArchiveAsPythonReadsIt) {
    auto added = Tool("add out.zip a.txt b.dat sub --base data");
    ASSERT_EQ(added.Status, 0) << added.Output;
    added = Tool("add out.zip empty.txt --base data");
    ASSERT_EQ(added.Status, 0) << added.Output;
    auto test = RunCommand("unzip -tq " + ShellQuote(Work + "/out.zip"));
    EXPECT_EQ(test.Status, 0) << test.Output;

    const json ours = ListJson("out.zip");
    const json python = Describe("out.zip");
    ASSERT_TRUE(ours.is_object());
    EXPECT_EQ(ours["archive"], "out.zip");
    EXPECT_EQ(ours["spanning_mode"], "none");
    EXPECT_EQ(ours["zip64"], false);
    EXPECT_EQ(ours["stub_size"], 0);
    EXPECT_EQ(ours["comment"], "");
    const json& end = ours["end_record"];
    EXPECT_EQ(end["this_disk"], 0);
    EXPECT_EQ(end["cd_disk"], 0);
    EXPECT_EQ(end["entries_this_disk"], python["entries"].size());
    EXPECT_EQ(end["entries_total"], python["entries"].size());
    EXPECT_EQ(end["cd_offset"], python["cd_offset"]);
    EXPECT_EQ(end["comment_length"], 0);
    EXPECT_EQ(end["cd_size"].get<int64_t>() + end["cd_offset"].get<int64_t>() + 22,
              static_cast<int64_t>(fs::file_size(Work + "/out.zip")));
    ASSERT_EQ(ours["entries"].size(), python["entries"].size());
    for (size_t i = 0; i < python["entries"].size(); ++i) {
        const json& mine = ours["entries"][i];
        for (const auto& [key, value] : python["entries"][i].items())
            EXPECT_EQ(mine[key], value) << key;
        for (const char* key : {"version_made_by", "version_needed", "dos_time", "dos_date",
                                "disk_number", "internal_attributes", "extra_ids", "comment"}) {
            EXPECT_TRUE(mine.contains(key)) << key;
        }
    }
    EXPECT_EQ(Names(ours),
              (std::set<std::string>{"a.txt", "b.dat", "sub/", "sub/c.txt", "empty.txt"}));
}

TEST_F(CliTest, ListPrintsATableWithoutJson) {
    ASSERT_EQ(Tool("add out.zip a.txt b.dat --base data").Status, 0);
    auto [status, output] = Tool("list out.zip", false);
    ASSERT_EQ(status, 0) << output;
    std::istringstream lines(output);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u) << output;
    EXPECT_NE(rows[0].find("Name"), std::string::npos);
    EXPECT_NE(rows[1].find(" 6 "), std::string::npos) << rows[1];  // a.txt's size
    EXPECT_EQ(rows[1].substr(rows[1].size() - 5), "a.txt");
    EXPECT_EQ(rows[2].substr(rows[2].size() - 5), "b.dat");
    EXPECT_NE(rows[3].find("2 entries"), std::string::npos) << rows[3];
}

// Each option of `add` as the archive shows it.
TEST_F(CliTest, AddOptionsShapeTheArchive) {
    struct TCase {
        const char* Options;
        std::function<void(const json& ours, const json& python)> Check;
    };
    const std::vector<TCase> cases = {
        {"--level 0",
         [](const json& ours, const json&) {
             for (const json& entry : ours["entries"])
                 EXPECT_EQ(entry["method"], 0) << entry["name"];
         }},
        {"--level 9 --store '*.bin'",
         [](const json& ours, const json&) {
             for (const json& entry : ours["entries"]) {
                 const std::string name = entry["name"];
                 const bool stored =
                     name == "noise.bin" || name.back() == '/' || entry["uncompressed_size"] == 0;
                 EXPECT_EQ(entry["method"], stored ? 0 : 8) << name;
             }
         }},
        {"--exclude '*.log' --exclude 'sub'",
         [](const json& ours, const json&) {
             EXPECT_EQ(Names(ours),
                       (std::set<std::string>{"a.txt", "b.dat", "empty.txt", "noise.bin"}));
         }},
        {"--store-path none",
         [](const json& ours, const json&) { EXPECT_TRUE(Names(ours).count("c.txt")); }},
        {"--store-path full",
         [this](const json& ours, const json&) {
             // The full path without its drive.
             const std::string expected = (Work + "/data/sub/c.txt").substr(1);
             EXPECT_TRUE(Names(ours).count(expected)) << ours["entries"].dump();
         }},
        {"--zip64 always",
         [](const json& ours, const json&) {
             for (const json& entry : ours["entries"]) {
                 const auto& ids = entry["extra_ids"];
                 EXPECT_NE(std::find(ids.begin(), ids.end(), 1), ids.end()) << entry["name"];
             }
         }},
        {"--password secret",
         [this](const json& ours, const json&) {
             for (const json& entry : ours["entries"]) {
                 if (entry["name"].get<std::string>().back() == '/') continue;
                 EXPECT_EQ(entry["flags"].get<int>() & 1, 1) << entry["name"];
             }
             auto good = RunCommand("unzip -tq -P secret " + ShellQuote(Work + "/out.zip"));
             EXPECT_EQ(good.Status, 0) << good.Output;
             auto bad = RunCommand("unzip -tq -P wrong " + ShellQuote(Work + "/out.zip"));
             EXPECT_NE(bad.Status, 0) << bad.Output;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Options);
        fs::remove(Work + "/out.zip");
        auto added = Tool(std::string("add out.zip '*' --base data ") + c.Options);
        ASSERT_EQ(added.Status, 0) << added.Output;
        if (std::string(c.Options).find("password") == std::string::npos) {
            auto test = RunCommand("unzip -tq " + ShellQuote(Work + "/out.zip"));
            EXPECT_EQ(test.Status, 0) << test.Output;
        }
        const json ours = ListJson("out.zip");
        const json python = Describe("out.zip");
        ASSERT_EQ(ours["entries"].size(), python["entries"].size());
        for (size_t i = 0; i < python["entries"].size(); ++i) {
            EXPECT_EQ(ours["entries"][i]["name"], python["entries"][i]["name"]);
            EXPECT_EQ(ours["entries"][i]["crc32"], python["entries"][i]["crc32"]);
        }
        c.Check(ours, python);
    }
}

// --split writes volumes of at most the size given, which 7-Zip reads back and the tool lists.
TEST_F(CliTest, SplitWritesVolumesWithinTheirSize) {
    auto added = Tool("add out.zip '*' --base data --split 64k");
    ASSERT_EQ(added.Status, 0) << added.Output;
    ASSERT_TRUE(fs::exists(Work + "/out.z01"));
    int volumes = 0;
    for (const auto& entry : fs::directory_iterator(Work)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("out.", 0) != 0) continue;
        ++volumes;
        EXPECT_LE(entry.file_size(), 65536u + 22) << name;
        if (name != "out.zip") {
            EXPECT_LE(entry.file_size(), 65536u) << name;
        }
    }
    EXPECT_GE(volumes, 2);
    auto test = RunCommand("7zz t " + ShellQuote(Work + "/out.zip"));
    EXPECT_EQ(test.Status, 0) << test.Output;

    const json ours = ListJson("out.zip");
    EXPECT_EQ(ours["spanning_mode"], "splitting");
    EXPECT_EQ(ours["advanced_naming"], false);
    EXPECT_EQ(ours["end_record"]["this_disk"], volumes - 1);
    EXPECT_EQ(Names(ours), (std::set<std::string>{"a.txt", "b.dat", "empty.txt", "noise.bin",
                                                  "skip.log", "sub/", "sub/c.txt"}));
}

// The engine's failures: exit status 1 and its message, once prefixed, naming files by the host
// paths the tool was given.
TEST_F(CliTest, EngineFailuresExitWithStatus1AndTheEngineMessage) {
    testsupport::WriteFile(Work + "/broken.zip", "this is not an archive at all");
    struct TCase {
        const char* Arguments;
        std::string Message;
    };
    for (const TCase& c :
         {TCase{"list missing.zip",
                "zipengine: File \"" + Work + "/missing.zip\" not found - Native error: 00012\n"},
          TCase{"list broken.zip", "zipengine: Invalid archive file. - Native error: 00035\n"},
          TCase{"add broken.zip a.txt --base data",
                "zipengine: Archive is damaged. Open failed - Native error: 00048\n"
                "zipengine: the file is left as it is; --repair rebuilds its directory from the "
                "local headers\n"}}) {
        SCOPED_TRACE(c.Arguments);
        auto [status, output] = Tool(c.Arguments);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(output, c.Message);
    }
    EXPECT_EQ(testsupport::ReadFile(Work + "/broken.zip"), "this is not an archive at all");
}

// Arguments that make no sense: exit status 2, a message that names the problem, no archive.
TEST_F(CliTest, BadArgumentsExitWithStatus2AndHelpWithStatus0) {
    struct TCase {
        const char* Arguments;
        const char* Message;
    };
    for (const TCase& c : {TCase{"add out.zip a.txt --level 12", "--level"},
                           TCase{"add out.zip a.txt --threads 257", "--threads"},
                           TCase{"add out.zip a.txt --split 10x", "not a size"},
                           TCase{"add out.zip", "masks is required"},
                           TCase{"add out.zip a.txt --store-path sideways", "--store-path"},
                           TCase{"add out.zip a.txt --zip64 maybe", "--zip64"},
                           TCase{"list", "archive is required"}, TCase{"", "subcommand"}}) {
        SCOPED_TRACE(c.Arguments);
        auto [status, output] = Tool(c.Arguments);
        EXPECT_EQ(status, 2) << output;
        EXPECT_NE(output.find(c.Message), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(Work + "/out.zip"));
    }
    auto [status, output] = Tool("--help");
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("add"), std::string::npos);
    EXPECT_NE(output.find("list"), std::string::npos);
    auto addHelp = Tool("add --help");
    EXPECT_EQ(addHelp.Status, 0);
    for (const char* option : {"--split", "--level", "--threads", "--exclude", "--store",
                               "--store-path", "--zip64", "--password"}) {
        EXPECT_NE(addHelp.Output.find(option), std::string::npos) << option;
    }
}

// Names are shown escaped in the table, so that a name cannot command the terminal or break the
// table; JSON keeps them as stored.
TEST_F(CliTest, ListShowsControlCharactersInNamesEscaped) {
    struct TCase {
        const char* Stored;
        const char* Shown;
    };
    const TCase cases[] = {
        {"title\x1b]0;owned\x07.txt", "title\\x1b]0;owned\\a.txt"},
        {"two\nlines.txt", "two\\nlines.txt"},
        {"tab\there\r.txt", "tab\\there\\r.txt"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
        {"back\\slash.txt", "back\\\\slash.txt"},
    };
    // Names stored in the OEM code page, as the engine reads them.
    std::string script =
        "import zipfile\n"
        "class Cp437Name(zipfile.ZipInfo):\n"
        "    def _encodeFilenameFlags(self):\n"
        "        return self.filename.encode('cp437'), self.flag_bits\n"
        "with zipfile.ZipFile('names.zip', 'w') as z:\n";
    for (const TCase& c : cases) {
        script += "    z.writestr(Cp437Name(" + json(c.Stored).dump() + "), 'x')\n";
    }
    testsupport::WriteFile(Work + "/names.py", script);
    auto made = RunCommand("cd " + ShellQuote(Work) + " && python3 names.py");
    ASSERT_EQ(made.Status, 0) << made.Output;

    auto [status, output, errors] = ToolApart("list names.zip");
    ASSERT_EQ(status, 0) << errors;
    EXPECT_EQ(output.find_first_of("\x1b\x07\r\t"), std::string::npos);
    std::istringstream lines(output);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), std::size(cases) + 2) << output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string shown = cases[i].Shown;
        ASSERT_GE(rows[i + 1].size(), shown.size());
        EXPECT_EQ(rows[i + 1].substr(rows[i + 1].size() - shown.size()), shown);
    }

    std::set<std::string> stored;
    for (const TCase& c : cases) stored.insert(c.Stored);
    EXPECT_EQ(Names(ListJson("names.zip")), stored);
}

// A volume that the directory needs and that is not there is named by its host path on standard
// error, and nothing reaches standard output: neither a prompt nor half a listing.
TEST_F(CliTest, AMissingVolumeIsNamedOnStandardError) {
    const int volumes = WriteSplitSetWithALongDirectory();
    const json listing = ListJson("s.zip");
    const int firstOfDirectory = listing["end_record"]["cd_disk"].get<int>() + 1;
    // The volume where the directory starts, and the one before the last, which decides whether
    // the set is taken for split volumes at all.
    for (const int missing : {firstOfDirectory, volumes - 1}) {
        SCOPED_TRACE(missing);
        char name[16];
        std::snprintf(name, sizeof name, "s.z%02d", missing);
        fs::rename(Work + "/" + name, Work + "/moved-away");
        for (const char* format : {"", " --json"}) {
            auto [status, output, errors] = ToolApart(std::string("list s.zip") + format);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(output, "");
            const std::string named = "zipengine: volume " + std::to_string(missing) + " of " +
                                      Work + "/s.zip is missing: " + Work + "/" + name + "\n";
            EXPECT_EQ(errors.rfind(named, 0), 0u) << errors;
        }
        fs::rename(Work + "/moved-away", Work + "/" + name);
    }
    EXPECT_EQ(ListJson("s.zip")["entries"].size(), listing["entries"].size());
}

// On a terminal the progress line names files by their host paths, and a question or a message
// never runs on from it: each starts a line of its own, also naming the host file.
TEST_F(CliTest, PromptsAndMessagesOnATerminalStartTheirOwnLines) {
    // Held by another opener that shares it with nobody: it cannot be read for the archive.
    testsupport::WriteFile(Work + "/data/locked.txt", "in use");
    auto holder =
        platform::OpenFileStream(*platform::FileSystem().WindowsPath(Work + "/data/locked.txt"),
                                 platform::fmOpenRead | platform::fmShareExclusive);
    auto [status, output, screen] = ToolOnTerminal("add out.zip '*' --base data");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "");
    EXPECT_NE(screen.find("/data/a.txt"), std::string::npos) << screen;

    const std::vector<std::string> lines = ScreenLines(screen);
    auto lineStarting = [&](const std::string& start) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    const std::string failure = "zipengine: Cannot open file \"" + Work + "/data/locked.txt\"";
    EXPECT_EQ(lineStarting("[Confirm] " + failure), 1) << screen;
    EXPECT_EQ(lineStarting(failure), 1) << screen;
    EXPECT_EQ(screen.find("Z:\\"), std::string::npos) << screen;
    EXPECT_FALSE(fs::exists(Work + "/out.zip"));  // a new archive of an aborted job goes

    // The user goes on without it: the archive holds the rest, and the status tells.
    auto ignored = ToolOnTerminal("add out.zip '*' --base data --no-recurse", "i\n");
    EXPECT_EQ(ignored.Status, 1);
    EXPECT_NE(ignored.Errors.find("zipengine: 1 file was left out of " + Work + "/out.zip"),
              std::string::npos)
        << ignored.Errors;
    EXPECT_EQ(Names(Describe("out.zip")),
              (std::set<std::string>{"a.txt", "b.dat", "empty.txt", "noise.bin", "skip.log"}));
}

// --exclude and --store take one mask each, as often as given, with or without "=", and leave
// the masks after them to the command.
TEST_F(CliTest, MaskOptionsTakeOneMaskEach) {
    auto added = Tool(
        "add out.zip --exclude '*.bin' --store='*.txt' --store '*.log' "
        "a.txt b.dat noise.bin skip.log --base data --exclude=sub");
    ASSERT_EQ(added.Status, 0) << added.Output;
    std::map<std::string, int> methods;
    const json listing = ListJson("out.zip");
    for (const json& entry : listing["entries"]) methods[entry["name"]] = entry["method"];
    EXPECT_EQ(methods, (std::map<std::string, int>{{"a.txt", 0}, {"b.dat", 8}, {"skip.log", 0}}));

    auto help = Tool("add --help");
    EXPECT_NE(help.Output.find("Usage: zipengine add [OPTIONS] archive masks..."),
              std::string::npos)
        << help.Output;
    for (const char* option : {"--exclude MASK ", "--store MASK ", "--replace-volumes"}) {
        EXPECT_NE(help.Output.find(option), std::string::npos) << option;
    }
}

// Volume options that cannot be honoured are refused with status 2 and the reason, before
// anything is written.
TEST_F(CliTest, VolumeOptionsThatCannotBeHonouredAreRefused) {
    ASSERT_EQ(Tool("add kept.zip a.txt --base data").Status, 0);
    const std::string kept = testsupport::ReadFile(Work + "/kept.zip");
    struct TCase {
        const char* Arguments;
        std::string Message;
    };
    const std::string least = "a volume holds at least 64 KiB (65,536 bytes)";
    for (const TCase& c :
         {TCase{"add out.zip a.txt --split 0", "--split: " + least + ", not 0"},
          TCase{"add out.zip a.txt --split 1000", "--split: " + least + ", not 1000"},
          TCase{"add out.zip a.txt --split 64k --first-volume 10",
                "--first-volume: " + least + ", not 10"},
          TCase{"add out.zip a.txt --first-volume 64k", "--first-volume requires --split"},
          TCase{"add out.zip a.txt --advanced-naming", "--advanced-naming requires --split"},
          TCase{"add kept.zip b.dat --split 64k", "zipengine: --split makes a new archive, and " +
                                                      Work + "/kept.zip exists already\n"}}) {
        SCOPED_TRACE(c.Arguments);
        auto [status, output, errors] = ToolApart(std::string(c.Arguments) + " --base data");
        EXPECT_EQ(status, 2);
        EXPECT_EQ(output, "");
        EXPECT_NE(errors.find(c.Message), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(Work + "/out.zip"));
        EXPECT_FALSE(fs::exists(Work + "/out.z01"));
        EXPECT_EQ(testsupport::ReadFile(Work + "/kept.zip"), kept);
    }
}

// A new split set is not made beside the volumes of an older one of the same name, unless they
// are to be replaced; the replacement leaves only the new set's volumes.
TEST_F(CliTest, OldVolumesOfTheSameNameAreRefusedOrReplaced) {
    struct TCase {
        std::vector<const char*> Old;
        const char* Options;
        std::vector<const char*> Named;  // in the refusal; empty: no refusal
    };
    const TCase cases[] = {
        {{"s.z01", "S.Z07"}, "", {"s.z01", "S.Z07"}},
        {{"s_005.zip"}, "--advanced-naming", {"s_005.zip"}},
        {{"s_005.zip", "s.z1", "s.zip.z07", "t.z05"}, "", {}},
        {{"s.z01", "S.Z07"}, "--replace-volumes", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Options);
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(Work)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        for (const fs::path& file : files) fs::remove(file);
        for (const char* name : c.Old) testsupport::WriteFile(Work + "/" + name, "old");
        auto [status, output, errors] =
            ToolApart(std::string("add s.zip '*' --base data --split 64k ") + c.Options);
        if (!c.Named.empty()) {
            EXPECT_EQ(status, 2);
            for (const char* name : c.Named) {
                EXPECT_NE(errors.find(Work + "/" + name), std::string::npos) << errors;
            }
            EXPECT_NE(errors.find("--replace-volumes"), std::string::npos) << errors;
            EXPECT_FALSE(fs::exists(Work + "/s.zip"));
            for (const char* name : c.Old)
                EXPECT_EQ(testsupport::ReadFile(Work + "/" + name), "old");
            continue;
        }
        EXPECT_EQ(status, 0) << errors;
        auto test = RunCommand("7zz t " + ShellQuote(Work + "/s.zip"));
        EXPECT_EQ(test.Status, 0) << test.Output;
        const bool replaced = std::string(c.Options) == "--replace-volumes";
        for (const char* name : c.Old) {
            // Replaced: deleted, or overwritten by a volume of the new set.
            EXPECT_EQ(testsupport::ReadFile(Work + "/" + name) == "old", !replaced) << name;
        }
    }
}

// A file without a readable directory (a volume of a split set, a download cut short) is not
// repaired behind the user's back: `add` refuses it with native error 48 and leaves it as it
// is, `list` says that what it shows was rebuilt, and `add --repair` rebuilds it.
TEST_F(CliTest, AnArchiveWithoutDirectoryIsRepairedOnlyWhenAsked) {
    ASSERT_EQ(Tool("add whole.zip a.txt b.dat sub --base data").Status, 0);
    const std::string whole = testsupport::ReadFile(Work + "/whole.zip");
    testsupport::WriteFile(Work + "/cut.zip", whole.substr(0, whole.find("PK\x01\x02") + 20));
    auto split = RunCommand("cd " + ShellQuote(Work + "/data") +
                            " && zip -q -s 64k ../s.zip noise.bin a.txt");
    ASSERT_EQ(split.Status, 0) << split.Output;

    for (const char* archive : {"s.z01", "cut.zip"}) {
        SCOPED_TRACE(archive);
        const std::string before = testsupport::ReadFile(Work + "/" + archive);
        auto [status, output, errors] =
            ToolApart(std::string("add ") + archive + " empty.txt --base data");
        EXPECT_EQ(status, 1);
        EXPECT_NE(errors.find("Native error: 00048"), std::string::npos) << errors;
        EXPECT_NE(errors.find("--repair"), std::string::npos) << errors;
        EXPECT_TRUE(testsupport::ReadFile(Work + "/" + archive) == before);

        const std::string warning =
            "zipengine: warning: " + std::string(archive) + " has no readable central directory";
        for (const char* format : {"", " --json"}) {
            auto listed = ToolApart(std::string("list ") + archive + format);
            EXPECT_EQ(listed.Status, 0) << listed.Errors;
            EXPECT_EQ(listed.Errors.rfind(warning, 0), 0u) << listed.Errors;
        }
        EXPECT_EQ(ListJson(archive)["recovered"], true);
    }
    EXPECT_EQ(ListJson("whole.zip")["recovered"], false);
    EXPECT_EQ(ToolApart("list whole.zip").Errors, "");

    auto repaired = ToolApart("add cut.zip empty.txt --base data --repair");
    EXPECT_EQ(repaired.Status, 0) << repaired.Errors;
    EXPECT_NE(repaired.Errors.find("rebuilt from the local headers"), std::string::npos)
        << repaired.Errors;
    auto test = RunCommand("unzip -tq " + ShellQuote(Work + "/cut.zip"));
    EXPECT_EQ(test.Status, 0) << test.Output;
    EXPECT_EQ(Names(ListJson("cut.zip")),
              (std::set<std::string>{"a.txt", "b.dat", "sub/", "sub/c.txt", "empty.txt"}));
    EXPECT_EQ(ListJson("cut.zip")["recovered"], false);
}

// Archives of Python, Info-ZIP and 7-Zip, with names beyond ASCII, entries of the same name and
// tens of thousands of entries, go through `add`, which replaces their first file (so that
// every entry behind it is copied) and adds one: every other entry keeps its name, its place and
// its data, as Python, Info-ZIP and 7-Zip read them.
TEST_F(CliTest, ArchivesOfOtherToolsRoundTripThroughAdd) {
    const std::string foreign = Work + "/foreign";
    testsupport::WriteFile(foreign + "/make.py", kForeignArchivesScript);
    testsupport::WriteFile(foreign + "/entries.py", kEntriesScript);
    auto made = RunCommand("cd " + ShellQuote(foreign) + " && python3 make.py");
    ASSERT_EQ(made.Status, 0) << made.Output;
    auto entries = [&](const std::string& archive) {
        auto [status, output] = RunCommand("python3 " + ShellQuote(foreign + "/entries.py") + " " +
                                           ShellQuote(foreign + "/" + archive));
        EXPECT_EQ(status, 0) << output.substr(0, 2000);
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    auto hex = [](const std::string& text) {
        std::string digits;
        for (unsigned char c : text)
            digits += "0123456789abcdef"[c >> 4], digits += "0123456789abcdef"[c & 15];
        return digits;
    };
    testsupport::WriteFile(foreign + "/new/nouveau-é.txt", "nouveau");

    for (const char* archive : {"python.zip", "python-no-zip64.zip", "info.zip", "7zip.zip"}) {
        SCOPED_TRACE(archive);
        const std::vector<std::string> before = entries(archive);
        ASSERT_GT(before.size(), 20000u);
        // The first file with a plain name: the user names it as the archive does.
        size_t first = 0;
        while (first < before.size() && (before[first].find("/|") != std::string::npos ||
                                         std::any_of(before[first].begin(), before[first].end(),
                                                     [](char c) { return c & 0x80; })))
            ++first;
        ASSERT_LT(first, before.size());
        const std::string firstName = before[first].substr(0, before[first].find('|'));
        testsupport::WriteFile(foreign + "/new/" + firstName, "replacement");

        auto added = ToolApart("add " + ShellQuote("foreign/" + std::string(archive)) + " " +
                               ShellQuote(firstName) + " 'nouveau-é.txt' --base foreign/new");
        ASSERT_EQ(added.Status, 0) << added.Errors;
        EXPECT_EQ(added.Errors, "");

        const std::vector<std::string> after = entries(archive);
        ASSERT_EQ(after.size(), before.size() + 1);
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            if (i == first) continue;
            if (after[i] != before[i] && ++changed <= 5)
                ADD_FAILURE() << before[i] << " became " << after[i];
        }
        EXPECT_EQ(changed, 0u);
        EXPECT_EQ(after[first].rfind(firstName + "|", 0), 0u) << after[first];
        EXPECT_EQ(after[first].substr(after[first].rfind('|') + 1), hex("replacement"));
        EXPECT_EQ(after.back().substr(0, after.back().find('|')), "nouveau-é.txt");
        EXPECT_EQ(after.back().substr(after.back().rfind('|') + 1), hex("nouveau"));

        auto unzip = RunCommand("unzip -tq " + ShellQuote(foreign + "/" + archive));
        EXPECT_EQ(unzip.Status, 0) << unzip.Output.substr(0, 2000);
        auto sevenZip = RunCommand("7zz t " + ShellQuote(foreign + "/" + archive));
        EXPECT_EQ(sevenZip.Status, 0) << sevenZip.Output.substr(0, 2000);
    }
}

// Every host file gets a name of its own, and the readers of other tools take it back: names
// beyond the OEM code page, characters Windows refuses, names that differ only in case, a
// trailing dot, a path longer than Windows allows, a folder reached through a link.
TEST_F(CliTest, EveryHostFileKeepsItsNameAndPeersReadItBack) {
    const std::string deep = std::string(140, 'd') + "/" + std::string(140, 'e') + "/deep.txt";
    const std::vector<std::string> hostNames = {"\xE6\x97\xA5\xE6\x9C\xAC.txt",
                                                "\xE4\xB8\xAD\xE5\x9B\xBD.txt",
                                                "\xED\x95\x9C\xEA\xB5\xAD.txt",
                                                "colon:name.txt",
                                                "what?.txt",
                                                "pipe|.txt",
                                                "UPPER.txt",
                                                "upper.txt",
                                                "trail.",
                                                deep};
    for (const std::string& name : hostNames) testsupport::WriteFile(Work + "/names/" + name, name);
    testsupport::WriteFile(Work + "/names/back\\slash.txt", "back\\slash.txt");
    testsupport::WriteFile(Work + "/elsewhere/far.txt", "linked/far.txt");
    fs::create_directory_symlink(Work + "/elsewhere", Work + "/names/linked");

    auto [status, output, errors] = ToolApart("add out.zip '*' --base names");
    ASSERT_EQ(status, 0) << errors;
    EXPECT_EQ(errors, "");

    // Stored name -> content; a "\" keeps the private-use form that a folder cannot be read into.
    std::map<std::string, std::string> expected;
    for (const std::string& name : hostNames) expected[name] = name;
    expected["back\uF05Cslash.txt"] = "back\\slash.txt";
    expected["linked/far.txt"] = "linked/far.txt";
    testsupport::WriteFile(Work + "/contents.py",
                           "import json, sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "assert z.testzip() is None\n"
                           "print(json.dumps({i.filename: z.read(i).decode('utf-8', 'replace')\n"
                           "                  for i in z.infolist() if not i.is_dir()}))\n");
    auto python = RunCommand("cd " + ShellQuote(Work) + " && python3 contents.py out.zip");
    ASSERT_EQ(python.Status, 0) << python.Output;
    using TContents = std::map<std::string, std::string>;
    EXPECT_EQ(json::parse(python.Output).get<TContents>(), expected);

    auto test = RunCommand("unzip -t " + ShellQuote(Work + "/out.zip"));
    EXPECT_EQ(test.Status, 0) << test.Output;
    std::set<std::string> files;
    for (const auto& [name, content] : expected) files.insert(name);
    auto readLines = [](const std::string& text, const std::string& prefix) {
        std::set<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix, 0) == 0 && line.back() != '/')
                lines.insert(line.substr(prefix.size()));
        }
        return lines;
    };
    auto unzip = RunCommand("unzip -Z1 " + ShellQuote(Work + "/out.zip"));
    EXPECT_EQ(readLines(unzip.Output, ""), files) << unzip.Output;
    auto sevenZip = RunCommand("7zz l -slt -ba " + ShellQuote(Work + "/out.zip"));
    std::set<std::string> sevenFiles;
    for (const std::string& path : readLines(sevenZip.Output, "Path = ")) {
        if (files.count(path) != 0 || !fs::is_directory(Work + "/names/" + path))
            sevenFiles.insert(path);
    }
    EXPECT_EQ(sevenFiles, files) << sevenZip.Output;

    // Read back and written again by an update, every name stays as it was.
    ASSERT_EQ(Tool("add out.zip a.txt --base data").Status, 0);
    expected["a.txt"] = "alpha\n";
    python = RunCommand("cd " + ShellQuote(Work) + " && python3 contents.py out.zip");
    ASSERT_EQ(python.Status, 0) << python.Output;
    EXPECT_EQ(json::parse(python.Output).get<TContents>(), expected);
    std::set<std::string> listed;
    for (const std::string& name : Names(ListJson("out.zip"))) {
        if (name.back() != '/') listed.insert(name);
    }
    files.insert("a.txt");
    EXPECT_EQ(listed, files);
}

// Nothing to do is no success: a base that is no folder, masks that match nothing and a missing
// file are named, and a new archive of nothing is not made.
TEST_F(CliTest, WhatMatchesNothingIsNamedAndAnArchiveOfNothingIsNotMade) {
    ASSERT_EQ(Tool("add kept.zip a.txt --base data").Status, 0);
    const std::string kept = testsupport::ReadFile(Work + "/kept.zip");
    struct TCase {
        const char* Arguments;
        int Status;
        std::string Errors;
        const char* Archive;  // what the command leaves; nullptr: no out.zip
    };
    const std::string notMade = "zipengine: nothing to add, so " + Work + "/out.zip was not made\n";
    const TCase cases[] = {
        {"add out.zip a.txt --base missing", 2, "zipengine: --base missing: no such folder\n",
         nullptr},
        {"add out.zip a.txt --base data/a.txt", 2, "zipengine: --base data/a.txt is not a folder\n",
         nullptr},
        {"add out.zip nope.txt '*.xyz' --base data", 1,
         "zipengine: nope.txt: no file matches\nzipengine: *.xyz: no file matches\n" + notMade,
         nullptr},
        {"add out.zip '*.log' --exclude '*.log' --base data", 1, notMade, nullptr},
        {"add out.zip a.txt nope.txt --base data", 1, "zipengine: nope.txt: no file matches\n",
         "out.zip"},
        {"add kept.zip nope.txt --base data", 1, "zipengine: nope.txt: no file matches\n",
         "kept.zip"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments);
        fs::remove(Work + "/out.zip");
        auto [status, output, errors] = ToolApart(c.Arguments);
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(errors, c.Errors);
        EXPECT_EQ(fs::exists(Work + "/out.zip"),
                  c.Archive != nullptr && c.Archive == std::string("out.zip"));
        if (c.Archive != nullptr && c.Archive == std::string("out.zip")) {
            EXPECT_EQ(Names(Describe("out.zip")), (std::set<std::string>{"a.txt"}));
        }
        EXPECT_EQ(testsupport::ReadFile(Work + "/kept.zip"), kept);
    }
}

// --no-recurse enters no folder, also none that "*" matches; a mask without a folder matches at
// every depth otherwise, and one with a folder and no wildcard names one file.
TEST_F(CliTest, NoRecurseIsHonouredAndMasksMatchAsDocumented) {
    testsupport::WriteFile(Work + "/data/sub/a.txt", "a below");
    testsupport::WriteFile(Work + "/data/sub/deeper/d.txt", "d");
    struct TCase {
        const char* Arguments;
        std::set<std::string> Expected;
    };
    const TCase cases[] = {
        {"'*' --no-recurse", {"a.txt", "b.dat", "empty.txt", "noise.bin", "skip.log"}},
        {"a.txt", {"a.txt", "sub/a.txt"}},
        {"a.txt --no-recurse", {"a.txt"}},
        {"./a.txt", {"a.txt"}},
        {"sub/a.txt", {"sub/a.txt"}},
        {"'sub/*.txt'", {"sub/a.txt", "sub/c.txt", "sub/deeper/d.txt"}},
        {"'sub/*.txt' --no-recurse", {"sub/a.txt", "sub/c.txt"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments);
        fs::remove(Work + "/out.zip");
        auto added = Tool(std::string("add out.zip --base data ") + c.Arguments);
        ASSERT_EQ(added.Status, 0) << added.Output;
        std::set<std::string> files;
        for (const std::string& name : Names(Describe("out.zip"))) {
            if (name.back() != '/') files.insert(name);
        }
        EXPECT_EQ(files, c.Expected);
    }
    const std::string help = Tool("add --help").Output;
    for (const char* text : {"in every folder below", "--no-recurse", "names that one file"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;
    }
}

// Files that cannot be stored apart, or read at all, fail the command without a terminal to
// ask: the reason is named, and no new archive is left.
TEST_F(CliTest, FilesThatCannotBeCollectedFailTheCommand) {
    testsupport::WriteFile(Work + "/data/sub/a.txt", "a second a.txt");
    auto [status, output, errors] = ToolApart("add out.zip '*' --base data --store-path none");
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("zipengine: Cannot store \"" + Work + "/data/sub/a.txt\" as \"a.txt\""),
              std::string::npos)
        << errors;
    EXPECT_FALSE(fs::exists(Work + "/out.zip"));

    // A folder its user may not read; root reads everything, so it runs as nobody then.
    fs::remove(Work + "/data/sub/a.txt");
    fs::create_directories(Work + "/data/locked");
    testsupport::WriteFile(Work + "/data/locked/in.txt", "hidden");
    for (const std::string& folder : {Prefix.Path(), Work, Work + "/data"}) {
        fs::permissions(folder, fs::perms::all, fs::perm_options::add);
    }
    fs::permissions(Work + "/data/locked", fs::perms::none);
    const std::string asNobody =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    auto locked = RunCommand("cd " + ShellQuote(Work) + " && " + asNobody +
                             ShellQuote(ZIPENGINE_TOOL) + " add out.zip '*' --base data 2>&1");
    fs::permissions(Work + "/data/locked", fs::perms::owner_all);
    EXPECT_EQ(locked.Status, 1);
    EXPECT_NE(locked.Output.find("zipengine: Cannot list folder \"" + Work + "/data/locked\""),
              std::string::npos)
        << locked.Output;
    EXPECT_FALSE(fs::exists(Work + "/out.zip"));
}

}  // namespace
