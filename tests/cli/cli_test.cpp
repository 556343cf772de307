// The command-line tool as a user runs it on a real folder, its archives checked by Python's
// zipfile, Info-ZIP and 7-Zip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_data.h"

namespace {

using testsupport::ShellQuote;

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::RunCommand;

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

// The engine's failures: exit status 1 and its message, once prefixed.
TEST_F(CliTest, EngineFailuresExitWithStatus1AndTheEngineMessage) {
    testsupport::WriteFile(Work + "/broken.zip", "this is not an archive at all");
    struct TCase {
        const char* Arguments;
        std::string Message;
    };
    const std::string folder = "Z:" + [&] {
        std::string windows = Work;
        for (char& c : windows) c = c == '/' ? '\\' : c;
        return windows;
    }();
    for (const TCase& c :
         {TCase{"list missing.zip", "zipengine: File \"" + folder +
                                        "\\missing.zip\" not found - Native error: 00012\n"},
          TCase{"list broken.zip", "zipengine: Invalid archive file. - Native error: 00035\n"},
          TCase{"add broken.zip a.txt --base data",
                "zipengine: Invalid archive file. - Native error: 00035\n"}}) {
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
    for (const char* option :
         {"--split", "--level", "--exclude", "--store", "--store-path", "--zip64", "--password"}) {
        EXPECT_NE(addHelp.Output.find(option), std::string::npos) << option;
    }
}

}  // namespace
