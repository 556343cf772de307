/*
 * Tests TZFBaseArchiver and DEduReded on their own, with no archive file: their defaults, how
 * compression level and mode set each other, the guards on thread count and spanning mode, the
 * fixed version string, copying of mask lists and options, and the Do* trigger methods that hand
 * values to event handlers. Table-driven tests run every row against both classes through
 * kArchiverClasses, so each expectation holds for each class unless the row says otherwise.
 * Failing setters are checked both for their exception and for leaving the earlier state
 * untouched.
 */
#include "zipengine/archiver/base_archiver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/format.h"
#include "zipengine/util/errors.h"

namespace zipengine {
namespace {

using platform::TComponent;
using platform::TStringList;

// Marks an archive open the way opening one does, so that the setters' checks can be reached.
template <typename Archiver>
class Openable : public Archiver {
public:
    using Archiver::Archiver;
    // Writes the protected open flag directly, so a setter that refuses changes on an open archive
    // can be reached without any file.
    void MarkOpen(bool open) { this->FIsOpen = open; }
};

// One archiver class under test: how to build it for a given owner, and the only default that
// differs between the classes.
struct ArchiverClass {
    const char* ClassName;
    std::function<std::unique_ptr<TZFBaseArchiver>(TComponent*)> Make;
    TZip64Mode Zip64Mode;
};

// Both table tests loop over these two rows, so a default or setter rule is checked on the base
// class and on DEduReded alike.
const std::vector<ArchiverClass> kArchiverClasses = {
    {"TZFBaseArchiver", [](TComponent* owner) { return std::make_unique<TZFBaseArchiver>(owner); },
     zmAuto},
    {"DEduReded", [](TComponent* owner) { return std::make_unique<DEduReded>(owner); }, zmDisabled},
};

TEST(ArchiverDefaultsTest, BothClassesStartAsDocumented) {
    for (const ArchiverClass& cls : kArchiverClasses) {
        SCOPED_TRACE(cls.ClassName);
        // A parent component, so the test can check that the constructor records it as Owner().
        TComponent form(nullptr);
        std::unique_ptr<TZFBaseArchiver> archiver = cls.Make(&form);
        const TZFBaseArchiver& a = *archiver;

        EXPECT_EQ(a.ClassName(), cls.ClassName);
        EXPECT_EQ(a.Owner(), &form);
        EXPECT_FALSE(a.ExtractCorruptedFiles());
        EXPECT_EQ(a.CompressionLevel(), clFastest);
        EXPECT_EQ(a.CompressionMode(), 1);
        EXPECT_EQ(a.CurrentMethod(), 8);
        // The expected version text has a trailing space.
        EXPECT_EQ(a.CurrentVersion(), "2.72 ");
        EXPECT_EQ(a.Password(), "");
        EXPECT_EQ(a.FileName(), "");
        EXPECT_EQ(a.BaseDir(), "");
        EXPECT_EQ(a.TempDir(), "");
        EXPECT_EQ(a.CompressionThreads(), 0);  // one per core
        EXPECT_EQ(a.SpanningMode(), smNone);
        EXPECT_EQ(a.SFXStub(), "");
        EXPECT_EQ(a.FileMasks().Count(), 0);
        EXPECT_EQ(a.ExclusionMasks().Count(), 0);
        EXPECT_EQ(a.NoCompressionMasks().Count(), 0);
        EXPECT_FALSE(a.InMemory());
        EXPECT_EQ(a.Zip64Mode(), cls.Zip64Mode);

        const TZFSpanningOptions& spanning = a.SpanningOptions();
        EXPECT_TRUE(spanning.AdvancedNaming());
        EXPECT_EQ(spanning.FirstVolumeSize(), 0);
        EXPECT_EQ(spanning.VolumeSize(), vsAutoDetect);
        EXPECT_EQ(spanning.CustomVolumeSize(), 0);

        const TZFOptions& options = a.Options();
        EXPECT_TRUE(options.Recurse());
        EXPECT_EQ(options.StorePath(), spRelativePath);
        EXPECT_EQ(options.ShareMode(), smShareDenyNone);
        EXPECT_EQ(options.OverwriteMode(), omAlways);
        EXPECT_TRUE(options.CreateDirs());
        EXPECT_TRUE(options.ReplaceReadOnly());
        EXPECT_TRUE(options.SetAttributes());
        // 10431 is 0x28BF, the value the collector tests also assert as the default search
        // attributes.
        EXPECT_EQ(options.SearchAttr(), 10431);
        EXPECT_TRUE(options.FlushBuffers());
        EXPECT_TRUE(options.OEMFileNames());

        EXPECT_EQ(a.CurrentVolume().Kind, vkUnknown);
        EXPECT_EQ(a.CurrentVolume().Number, -1);
        EXPECT_EQ(a.CurrentVolume().LastNumber, -1);

        // Every event starts unset; the Do* tests below depend on this to check what happens
        // without a handler.
        EXPECT_FALSE(a.OnFileProgress || a.OnOverallProgress || a.OnCopyTempFileProgress ||
                     a.OnConfirmOverwrite || a.OnConfirmProcessFile || a.AfterOpen ||
                     a.OnPassword || a.OnProcessFileFailure || a.OnRequestBlankVolume ||
                     a.OnRequestFirstVolume || a.OnRequestLastVolume || a.OnRequestMiddleVolume ||
                     a.OnDiskFull || a.OnStoreFile || a.OnExtractFile);
    }
}

// One compression setting, applied after `before`; `fails` when it must raise native error 5
// and leave everything as `before` left it.
struct CompressionCase {
    const char* What;
    std::function<void(TZFBaseArchiver&)> Before;
    std::function<void(TZFBaseArchiver&)> Act;
    // When true, Act must raise native error 5 and Level, Mode and Method must still be what
    // Before left.
    bool Fails;
    // Level, Mode and Method are read back after Act, on failing rows too.
    TZFCompressionLevel Level;
    int Mode;
    int Method;
};

// A Before step that changes nothing, so the defaults (clFastest, mode 1) are the starting state.
void Nothing(TZFBaseArchiver&) {}
// Returns a step that sets a compression level, usable as Before or Act.
auto Level(TZFCompressionLevel level) {
    return [level](TZFBaseArchiver& a) { a.SetCompressionLevel(level); };
}
auto Mode(int mode) {
    return [mode](TZFBaseArchiver& a) { a.SetCompressionMode(mode); };
}

// Levels map to modes clNone 0, clFastest 1, clNormal 6, clMax 9; modes read back as levels 0
// clNone, 1 to 3 clFastest, 4 to 6 clNormal, 7 to 9 clMax. Method is 0 for mode 0 and 8 otherwise.
// For example, mode 5 reads back as clNormal, and setting clNormal again turns it into mode 6.
// Rows with a Before step show the setter replaces the earlier state rather than being stopped by
// it.
const std::vector<CompressionCase> kCompressionCases = {
    {"level clNone", Nothing, Level(clNone), false, clNone, 0, 0},
    {"level clFastest", Level(clMax), Level(clFastest), false, clFastest, 1, 8},
    {"level clNormal", Nothing, Level(clNormal), false, clNormal, 6, 8},
    {"level clMax", Nothing, Level(clMax), false, clMax, 9, 8},
    {"mode 0", Nothing, Mode(0), false, clNone, 0, 0},
    {"mode 3", Level(clMax), Mode(3), false, clFastest, 3, 8},
    {"mode 4", Nothing, Mode(4), false, clNormal, 4, 8},
    {"mode 6", Nothing, Mode(6), false, clNormal, 6, 8},
    {"mode 7", Nothing, Mode(7), false, clMax, 7, 8},
    {"mode 9 after mode 0", Mode(0), Mode(9), false, clMax, 9, 8},
    {"mode 5 read back as a level and set again", Mode(5),
     [](TZFBaseArchiver& a) { a.SetCompressionLevel(a.CompressionLevel()); }, false, clNormal, 6,
     8},
    {"mode 10 keeps clMax", Level(clMax), Mode(10), true, clMax, 9, 8},
    {"mode 10 keeps stored", Mode(0), Mode(10), true, clNone, 0, 0},
    {"mode -1", Mode(2), Mode(-1), true, clFastest, 2, 8},
    {"mode 256 does not wrap to 0", Mode(5), Mode(256), true, clNormal, 5, 8},
};

// Each row runs on a fresh archiver of each class, so no row sees another's settings.
TEST(ArchiverCompressionTest, LevelAndModeSettersAsOneTable) {
    for (const ArchiverClass& cls : kArchiverClasses) {
        for (const CompressionCase& c : kCompressionCases) {
            SCOPED_TRACE(std::string(cls.ClassName) + ": " + c.What);
            std::unique_ptr<TZFBaseArchiver> archiver = cls.Make(nullptr);
            // The name appears as the prefix of the error message checked below.
            archiver->SetName("VidAzove");
            c.Before(*archiver);
            if (c.Fails) {
                try {
                    c.Act(*archiver);
                    ADD_FAILURE() << "no exception";
                } catch (const EZFException& e) {
                    // The exception carries native error 5, and the message names the archiver and
                    // ends with the error as five digits.
                    EXPECT_EQ(e.NativeError(), 5);
                    EXPECT_EQ(e.Message(),
                              "VidAzove: Invalid compression mode. Mode must be in [0-9] range - "
                              "Native error: 00005");
                }
            } else {
                c.Act(*archiver);
            }
            // On failing rows this proves the rejected value left level, mode and method as Before
            // set them.
            EXPECT_EQ(archiver->CompressionLevel(), c.Level);
            EXPECT_EQ(archiver->CompressionMode(), c.Mode);
            EXPECT_EQ(archiver->CurrentMethod(), c.Method);
        }
    }
}

// Thread counts 0 to 256 inclusive are accepted; anything outside raises a plain
// platform::Exception and keeps the earlier value.
TEST(ArchiverCompressionTest, ThreadCountsOutside0To256AreRefused) {
    DEduReded archiver(nullptr);
    // 0 is set last so that the refusals below start from a known value.
    for (int threads : {1, 256, 0}) {
        archiver.SetCompressionThreads(threads);
        EXPECT_EQ(archiver.CompressionThreads(), threads);
    }
    // A value other than 0, so an unchanged count cannot be confused with a reset to the default.
    archiver.SetCompressionThreads(4);
    for (int threads : {-1, 257}) {
        SCOPED_TRACE(threads);
        try {
            archiver.SetCompressionThreads(threads);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), "Invalid number of compression threads: " +
                                       std::to_string(threads) + " (0 to 256)");
        }
        EXPECT_EQ(archiver.CompressionThreads(), 4);
    }
}

// While open, SetSpanningMode raises a platform::Exception that is not an EZFException, and keeps
// the mode; once closed it accepts changes again.
TEST(ArchiverSpanningModeTest, RefusedWithThePlainExceptionWhileOpen) {
    Openable<DEduReded> archiver(nullptr);
    archiver.SetName("VidAzove");
    archiver.SetSpanningMode(smSplitting);
    EXPECT_EQ(archiver.SpanningMode(), smSplitting);

    // Only the flag is set; no file is opened, so the refusal depends on the open flag alone.
    archiver.MarkOpen(true);
    try {
        archiver.SetSpanningMode(smSpanning);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot set spanning mode on open archive");
        // The class name and the failed dynamic_cast together show the exception is the plain base
        // type, not an EZFException.
        EXPECT_EQ(e.ClassName(), "Exception");
        EXPECT_EQ(dynamic_cast<const EZFException*>(&e), nullptr);
    }
    EXPECT_EQ(archiver.SpanningMode(), smSplitting);

    // Clearing the flag shows the refusal came from the open state and not from the earlier value.
    archiver.MarkOpen(false);
    archiver.SetSpanningMode(smNone);
    EXPECT_EQ(archiver.SpanningMode(), smNone);
}

// The version is fixed text: the setter does not change it, it keeps a dot under a comma decimal
// separator, and reading it leaves the process-wide separator as it was.
TEST(ArchiverVersionTest, DotUnderACommaLocaleAndTheSeparatorComesBack) {
    const char saved = platform::DecimalSeparator();
    platform::SetDecimalSeparator(',');
    // Proves the comma separator really changes number formatting, so the dot in the version is
    // meaningful.
    ASSERT_EQ(platform::FormatFixed(2.72, 2), "2,72");  // the locale would show through

    DEduReded archiver(nullptr);
    archiver.SetCurrentVersion("9.99 Pro");
    EXPECT_EQ(archiver.CurrentVersion(), "2.72 ");
    // Reading the version must not leave the separator changed.
    EXPECT_EQ(platform::DecimalSeparator(), ',');

    // Restores the process-wide separator so later tests format numbers as before.
    platform::SetDecimalSeparator(saved);
}

// Each setter copies the lines: the archiver keeps its own list, replaces what it held, is not
// affected by later changes to the source, and survives being given its own list.
TEST(ArchiverMaskListsTest, SettersCopyTheLines) {
    using MaskList = TStringList& (TZFBaseArchiver::*)();
    using MaskSetter = void (TZFBaseArchiver::*)(const TStringList&);
    struct Case {
        const char* What;
        MaskList List;
        MaskSetter Set;
    };
    // Member pointers let one loop body cover all three mask lists.
    const Case cases[] = {
        {"FileMasks", &TZFBaseArchiver::FileMasks, &TZFBaseArchiver::SetFileMasks},
        {"ExclusionMasks", &TZFBaseArchiver::ExclusionMasks, &TZFBaseArchiver::SetExclusionMasks},
        {"NoCompressionMasks", &TZFBaseArchiver::NoCompressionMasks,
         &TZFBaseArchiver::SetNoCompressionMasks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        DEduReded archiver(nullptr);
        (archiver.*c.List)().Add("old.txt");
        TStringList source{"*.dat", "TermList.cfg"};

        (archiver.*c.Set)(source);
        // Changing and growing the source after the set must not reach the archiver's copy.
        source.Put(0, "*.bad");
        source.Add("*.exe");

        const TStringList& owned = (archiver.*c.List)();
        // The getter returns the archiver's own list object, not the source.
        EXPECT_NE(&owned, &source);
        ASSERT_EQ(owned.Count(), 2);
        EXPECT_EQ(owned[0], "*.dat");
        EXPECT_EQ(owned[1], "TermList.cfg");

        (archiver.*c.Set)(owned);  // assigning the list to itself keeps it
        EXPECT_EQ((archiver.*c.List)().Count(), 2);
    }
}

// Every one of the ten option values is set away from its default, so a value that Assign skipped
// would still show its default.
TEST(ArchiverOptionsTest, AssignCopiesAllTenValues) {
    TZFOptions source;
    source.SetRecurse(false);
    source.SetStorePath(spFullPathWithDrive);
    source.SetShareMode(smShareExclusive);
    source.SetOverwriteMode(omIfOlder);
    source.SetCreateDirs(false);
    source.SetReplaceReadOnly(false);
    source.SetSetAttributes(false);
    // 0x21 differs from the default 10431, so a copied value is distinguishable.
    source.SetSearchAttr(0x21);
    source.SetFlushBuffers(false);
    source.SetOEMFileNames(false);

    DEduReded archiver(nullptr);
    TZFOptions& target = archiver.Options();
    target.Assign(source);

    EXPECT_FALSE(target.Recurse());
    EXPECT_EQ(target.StorePath(), spFullPathWithDrive);
    EXPECT_EQ(target.ShareMode(), smShareExclusive);
    EXPECT_EQ(target.OverwriteMode(), omIfOlder);
    EXPECT_FALSE(target.CreateDirs());
    EXPECT_FALSE(target.ReplaceReadOnly());
    EXPECT_FALSE(target.SetAttributes());
    EXPECT_EQ(target.SearchAttr(), 0x21);
    EXPECT_FALSE(target.FlushBuffers());
    EXPECT_FALSE(target.OEMFileNames());
}

// Assigning from an unrelated class raises platform::EConvertError naming both class names and
// changes nothing already set.
TEST(ArchiverOptionsTest, AssignFromAnotherClassIsRefusedAndChangesNothing) {
    DEduReded archiver(nullptr);
    archiver.Options().SetStorePath(spNoPath);
    try {
        // A TZFSpanningOptions is another persistent class, so the refusal comes from the type
        // check and not from missing data.
        archiver.Options().Assign(archiver.SpanningOptions());
        FAIL() << "no exception";
    } catch (const platform::EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TZFSpanningOptions to a TZFOptions");
    }
    EXPECT_EQ(archiver.Options().StorePath(), spNoPath);
    // A string list is refused the same way.
    EXPECT_THROW(archiver.Options().Assign(archiver.FileMasks()), platform::EConvertError);
}

// Records what a handler was given.
struct Seen {
    // How many times the handler ran; each row expects exactly one call.
    int Calls = 0;
    TComponent* Sender = nullptr;
    std::string Name;
    // The bool the handler found on entry; empty until the handler runs.
    std::optional<bool> Flag;
    int32_t Number = 0;
};

// One trigger with a bool answer, fired with the answer preset to true; what the handler must see
// and what comes back when no handler is set (nullopt: the default is not given here).
struct FlagTriggerCase {
    const char* What;
    std::function<void(DEduReded&, Seen&)> SetHandler;
    // Fires the trigger with the test's flag; for the confirm row it first sets it to false.
    std::function<void(DEduReded&, bool&)> Fire;
    // The value the handler must find and must still be in the caller's flag afterwards.
    bool SeenByHandler;
    // What the flag becomes when no handler is set, starting from true.
    std::optional<bool> WithoutHandler;
};

// Progress triggers pass the caller's flag through as it was (true here) but set it to false when
// no handler is set; copy progress and every volume or disk-full trigger preset false before
// calling; confirm presets true.
const std::vector<FlagTriggerCase> kFlagTriggerCases = {
    {"overall progress keeps the pass's shared flag",
     [](DEduReded& a, Seen& s) {
         a.OnOverallProgress = [&s](TComponent* sender, double, TZFProcessOperation,
                                    TZFProgressPhase, bool& cancel) {
             ++s.Calls;
             s.Sender = sender;
             s.Flag = cancel;
         };
     },
     [](DEduReded& a, bool& cancel) { a.DoOverallProgress(50, poAdd, ppProcess, cancel); }, true,
     false},
    {"file progress keeps the pass's shared flag",
     [](DEduReded& a, Seen& s) {
         a.OnFileProgress = [&s](TComponent* sender, const std::string&, double,
                                 TZFProcessOperation, TZFProgressPhase, bool& cancel) {
             ++s.Calls;
             s.Sender = sender;
             s.Flag = cancel;
         };
     },
     [](DEduReded& a, bool& cancel) { a.DoFileProgress("a.dat", 50, poAdd, ppEnd, cancel); }, true,
     false},
    {"copy progress presets false",
     [](DEduReded& a, Seen& s) {
         a.OnCopyTempFileProgress = [&s](TComponent* sender, double, TZFProgressPhase,
                                         bool& cancel) {
             ++s.Calls;
             s.Sender = sender;
             s.Flag = cancel;
         };
     },
     [](DEduReded& a, bool& cancel) { a.DoCopyTempFileProgress(0, ppStart, cancel); }, false,
     false},
    {"confirm process file presets true",
     [](DEduReded& a, Seen& s) {
         a.OnConfirmProcessFile = [&s](TComponent* sender, const std::string&, TZFProcessOperation,
                                       bool& confirm) {
             ++s.Calls;
             s.Sender = sender;
             s.Flag = confirm;
         };
     },
     [](DEduReded& a, bool& confirm) {
         // Starting from false shows the trigger itself sets true before calling the handler,
         // instead of passing the caller's value on.
         confirm = false;
         a.DoConfirmProcessFile("a.dat", poAdd, confirm);
     },
     true, true},
    {"disk full presets false",
     [](DEduReded& a, Seen& s) {
         a.OnDiskFull = [&s](TComponent* sender, int32_t, const std::string&, bool& cancel) {
             ++s.Calls;
             s.Sender = sender;
             s.Flag = cancel;
         };
     },
     [](DEduReded& a, bool& cancel) { a.DoDiskFull(0, "C:\\x.Z01", cancel); }, false, std::nullopt},
    {"blank volume presets false",
     [](DEduReded& a, Seen& s) {
         a.OnRequestBlankVolume = [&s](TComponent* sender, int32_t, std::string&, bool& cancel) {
             ++s.Calls;
             s.Sender = sender;
             s.Flag = cancel;
         };
     },
     [](DEduReded& a, bool& cancel) {
         std::string name = "C:\\x.zip";
         a.DoRequestBlankVolume(0, name, cancel);
     },
     false, std::nullopt},
    {"first volume presets false",
     [](DEduReded& a, Seen& s) {
         a.OnRequestFirstVolume = [&s](TComponent* sender, std::string&, bool& cancel) {
             ++s.Calls;
             s.Sender = sender;
             s.Flag = cancel;
         };
     },
     [](DEduReded& a, bool& cancel) {
         std::string name = "C:\\x.zip";
         a.DoRequestFirstVolume(name, cancel);
     },
     false, std::nullopt},
    {"last volume presets false",
     [](DEduReded& a, Seen& s) {
         a.OnRequestLastVolume = [&s](TComponent* sender, std::string&, bool& cancel) {
             ++s.Calls;
             s.Sender = sender;
             s.Flag = cancel;
         };
     },
     [](DEduReded& a, bool& cancel) {
         std::string name = "C:\\x.zip";
         a.DoRequestLastVolume(name, cancel);
     },
     false, std::nullopt},
    {"middle volume presets false",
     [](DEduReded& a, Seen& s) {
         a.OnRequestMiddleVolume = [&s](TComponent* sender, int32_t, std::string&, bool& cancel) {
             ++s.Calls;
             s.Sender = sender;
             s.Flag = cancel;
         };
     },
     [](DEduReded& a, bool& cancel) {
         std::string name = "C:\\x.zip";
         a.DoRequestMiddleVolume(1, name, cancel);
     },
     false, std::nullopt},
};

// First fires with a handler set to see what it receives, then on a fresh archiver without
// handlers to see what the flag becomes.
TEST(ArchiverTriggersTest, FlagsAsTheHandlerSeesThemAndWithoutHandler) {
    for (const FlagTriggerCase& c : kFlagTriggerCases) {
        SCOPED_TRACE(c.What);
        {
            DEduReded archiver(nullptr);
            Seen seen;
            c.SetHandler(archiver, seen);
            // Preset true so that a trigger that resets the flag to false is seen as doing so.
            bool flag = true;
            c.Fire(archiver, flag);
            EXPECT_EQ(seen.Calls, 1);
            EXPECT_EQ(seen.Sender, &archiver);
            EXPECT_EQ(seen.Flag, c.SeenByHandler);
            EXPECT_EQ(flag, c.SeenByHandler);  // the handler left it as it saw it
        }
        // Rows with nullopt skip the check without a handler.
        if (c.WithoutHandler) {
            DEduReded archiver(nullptr);
            bool flag = true;
            c.Fire(archiver, flag);
            EXPECT_EQ(flag, *c.WithoutHandler);
        }
    }
}

// A handler's write to its bool reference reaches the caller's variable for progress, confirm and
// copy triggers.
TEST(ArchiverTriggersTest, HandlersAnswerThroughTheirReferences) {
    DEduReded archiver(nullptr);
    archiver.OnOverallProgress = [](TComponent*, double, TZFProcessOperation, TZFProgressPhase,
                                    bool& cancel) { cancel = true; };
    archiver.OnConfirmProcessFile = [](TComponent*, const std::string&, TZFProcessOperation,
                                       bool& confirm) { confirm = false; };
    archiver.OnCopyTempFileProgress = [](TComponent*, double, TZFProgressPhase, bool& cancel) {
        cancel = true;
    };

    bool cancel = false;
    archiver.DoOverallProgress(10, poAdd, ppProcess, cancel);
    EXPECT_TRUE(cancel);
    bool confirm = true;
    archiver.DoConfirmProcessFile("a.dat", poAdd, confirm);
    EXPECT_FALSE(confirm);
    cancel = false;
    archiver.DoCopyTempFileProgress(10, ppProcess, cancel);
    EXPECT_TRUE(cancel);
}

// The handler receives the name with forward slashes turned into backslashes; the caller's own
// string is not changed.
TEST(ArchiverTriggersTest, FileProgressHandsTheNameWithBackslashes) {
    DEduReded archiver(nullptr);
    std::string seenName;
    double seenProgress = 0;
    TZFProcessOperation seenOperation = poTest;
    TZFProgressPhase seenPhase = ppStart;
    archiver.OnFileProgress = [&](TComponent*, const std::string& fileName, double progress,
                                  TZFProcessOperation operation, TZFProgressPhase phase, bool&) {
        seenName = fileName;
        seenProgress = progress;
        seenOperation = operation;
        seenPhase = phase;
    };
    bool cancel = false;
    const std::string name = "Data/Sub/Ärger.dat";
    archiver.DoFileProgress(name, 37.5, poMove, ppProcess, cancel);
    // Each "/" becomes "\"; the non-ASCII letter passes through unchanged.
    EXPECT_EQ(seenName, "Data\\Sub\\Ärger.dat");
    EXPECT_EQ(seenProgress, 37.5);
    EXPECT_EQ(seenOperation, poMove);
    EXPECT_EQ(seenPhase, ppProcess);
    EXPECT_EQ(name, "Data/Sub/Ärger.dat");
}

// The handler sees backslashes and the original path; its answer comes back with "/" separators,
// together with the attributes and comment it set.
TEST(ArchiverTriggersTest, StoreFileTurnsSlashesForTheHandlerAndBack) {
    DEduReded archiver(nullptr);
    std::string seenName, seenOriginal;
    archiver.OnStoreFile = [&](TComponent*, std::string& fileName, uint32_t& fileAttr,
                               std::string& comment, const std::string& originalFileName) {
        seenName = fileName;
        seenOriginal = originalFileName;
        fileName = "Renamed\\" + fileName;
        fileAttr = 0x21;
        comment = "checked";
    };
    std::string name = "Data/Sub/a.dat";
    uint32_t attr = 0x20;
    std::string comment;
    archiver.DoStoreFile(name, attr, comment, "C:\\Data\\Sub\\a.dat");
    EXPECT_EQ(seenName, "Data\\Sub\\a.dat");
    EXPECT_EQ(seenOriginal, "C:\\Data\\Sub\\a.dat");
    // "Renamed\\" plus the backslashed name, turned back: every "\" becomes "/".
    EXPECT_EQ(name, "Renamed/Data/Sub/a.dat");
    EXPECT_EQ(attr, 0x21u);
    EXPECT_EQ(comment, "checked");

    // Without a handler the name is left exactly as it came, whatever its separators.
    archiver.OnStoreFile = nullptr;
    name = "Data/Sub\\a.dat";
    archiver.DoStoreFile(name, attr, comment, "C:\\Data\\Sub\\a.dat");
    EXPECT_EQ(name, "Data/Sub\\a.dat");
}

// Unlike DoStoreFile, separators are turned to backslashes even with no handler; a handler's
// answer is returned as it gave it.
TEST(ArchiverTriggersTest, ExtractFileTurnsSlashesWithOrWithoutHandler) {
    DEduReded archiver(nullptr);
    std::string name = "Data/Sub/a.dat";
    uint32_t attr = 0x20;
    archiver.DoExtractFile(name, attr, "");
    // No handler set: the conversion alone is what changed the name.
    EXPECT_EQ(name, "Data\\Sub\\a.dat");

    std::string seenName, seenComment;
    archiver.OnExtractFile = [&](TComponent*, std::string& fileName, uint32_t& fileAttr,
                                 const std::string& comment) {
        seenName = fileName;
        seenComment = comment;
        fileName = "D:\\Out\\b.dat";
        fileAttr = 0x01;
    };
    name = "x/y.dat";
    archiver.DoExtractFile(name, attr, "note");
    EXPECT_EQ(seenName, "x\\y.dat");
    EXPECT_EQ(seenComment, "note");
    // The handler's name comes back untouched, still with backslashes.
    EXPECT_EQ(name, "D:\\Out\\b.dat");
    EXPECT_EQ(attr, 0x01u);
}

// Whatever the caller passes, the handler finds fxaIgnore; its own choice then reaches the caller,
// and the other arguments arrive unchanged.
TEST(ArchiverTriggersTest, FailureHookPresetsIgnoreAndPassesTheError) {
    DEduReded archiver(nullptr);
    std::vector<std::string> seen;
    TZFAction seenAction = fxaRetry;
    archiver.OnProcessFileFailure = [&](TComponent*, const std::string& fileName,
                                        TZFProcessOperation operation, int32_t nativeError,
                                        int32_t errorCode, const std::string& errorMessage,
                                        TZFAction& action) {
        seen = {fileName, std::to_string(operation), std::to_string(nativeError),
                std::to_string(errorCode), errorMessage};
        seenAction = action;
        action = fxaRetry;
    };
    TZFAction action = fxaAbort;
    archiver.DoProcessFileFailure("C:\\a.dat", poUpdate, 33, 12, "cannot open", action);
    EXPECT_EQ(seenAction, fxaIgnore);
    // poUpdate formats as "3".
    EXPECT_EQ(seen, (std::vector<std::string>{"C:\\a.dat", "3", "33", "12", "cannot open"}));
    EXPECT_EQ(action, fxaRetry);
}

// Volume triggers hand zero-based numbers to handlers as one-based: -1 and 0 both reach them as 1,
// 4 as 5, 2 as 3. A name the handler sets goes back to the caller.
TEST(ArchiverTriggersTest, VolumeNumbersReachTheHostOneBased) {
    DEduReded archiver(nullptr);
    std::vector<int32_t> numbers;
    std::vector<std::string> names;
    archiver.OnRequestBlankVolume = [&](TComponent*, int32_t number, std::string& name, bool&) {
        numbers.push_back(number);
        names.push_back(name);
        name = "E:\\other.Z01";
    };
    archiver.OnRequestMiddleVolume = [&](TComponent*, int32_t number, std::string& name, bool&) {
        numbers.push_back(number);
        names.push_back(name);
    };
    archiver.OnDiskFull = [&](TComponent*, int32_t number, const std::string& name, bool&) {
        numbers.push_back(number);
        names.push_back(name);
    };
    bool cancel = false;
    std::string name = "C:\\x.Z01";
    archiver.DoRequestBlankVolume(-1, name, cancel);  // a number not yet known counts as the first
    EXPECT_EQ(name, "E:\\other.Z01");
    name = "C:\\x.Z05";
    archiver.DoRequestBlankVolume(4, name, cancel);
    name = "C:\\x.Z03";
    archiver.DoRequestMiddleVolume(2, name, cancel);
    archiver.DoDiskFull(0, "C:\\x.Z01", cancel);
    // The four calls in order: -1 to 1, 4 to 5, 2 to 3, 0 to 1.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 5, 3, 1}));
    EXPECT_EQ(names,
              (std::vector<std::string>{"C:\\x.Z01", "C:\\x.Z05", "C:\\x.Z03", "C:\\x.Z01"}));
}

// Overwrite and password handlers answer through their string and bool references.
TEST(ArchiverTriggersTest, OverwriteAndPasswordHandlersAnswerThroughReferences) {
    DEduReded archiver(nullptr);
    archiver.OnConfirmOverwrite = [](TComponent*, const std::string& source, std::string& dest,
                                     bool& confirm) {
        dest = dest + "<-" + source;
        confirm = true;
    };
    archiver.OnPassword = [](TComponent*, const std::string& fileName, std::string& password,
                             bool& skip) {
        password = "pw:" + fileName;
        skip = false;
    };
    std::string dest = "a.dat";
    bool confirm = false;
    archiver.DoConfirmOverwrite("C:\\a.dat", dest, confirm);
    EXPECT_EQ(dest, "a.dat<-C:\\a.dat");
    EXPECT_TRUE(confirm);

    std::string password;
    bool skip = true;
    archiver.DoPassword("b.dat", password, skip);
    EXPECT_EQ(password, "pw:b.dat");
    EXPECT_FALSE(skip);
}

// Without a handler DoAfterOpen does nothing; with one it passes the archiver itself as sender.
TEST(ArchiverTriggersTest, AfterOpenNamesTheArchiver) {
    DEduReded archiver(nullptr);
    archiver.DoAfterOpen();  // nothing set: nothing happens
    std::vector<TComponent*> senders;
    archiver.AfterOpen = [&](TComponent* sender) { senders.push_back(sender); };
    archiver.DoAfterOpen();
    EXPECT_EQ(senders, std::vector<TComponent*>{&archiver});
}

// Tells when it is destroyed.
class WatchedArchiver : public DEduReded {
public:
    // `destroyed` must outlive the object, since the destructor writes through it.
    WatchedArchiver(TComponent* owner, bool* destroyed) : DEduReded(owner), FDestroyed(destroyed) {}
    // Set when the object is destroyed, so the test sees the owner destroyed it.
    ~WatchedArchiver() override { *FDestroyed = true; }

private:
    bool* FDestroyed;
};

// An archiver created through its owner is found by name and destroyed when the owner goes out of
// scope.
TEST(ArchiverComponentTest, LivesAndDiesWithItsOwner) {
    bool destroyed = false;
    {
        TComponent form(nullptr);
        // The owner creates and keeps the component; the test never deletes it.
        auto& archiver = form.CreateOwned<WatchedArchiver>(&destroyed);
        archiver.SetName("VidAzove");
        archiver.FileMasks().Add("*.dat");
        EXPECT_EQ(archiver.Owner(), &form);
        // The name set as "VidAzove" is found when looked up as "VIDAZOVE".
        EXPECT_EQ(form.FindComponent("VIDAZOVE"), &archiver);
        EXPECT_FALSE(destroyed);
    }
    // Only the owner's destruction can have set the flag.
    EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace zipengine
