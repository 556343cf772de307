/*
 * Exercises the archiver's built-in prompts, which run when no handler is set. They cover
 * overwrite confirmation, password input, processing failures, requests for blank, first, middle
 * and last volumes, and full disks. Each test builds a PromptHarness: a sandbox with a temporary
 * drive C: whose console records every box shown and answers from a queue. The test calls a Do*
 * trigger directly, then checks the out parameters and the recorded boxes. Captions and messages
 * come from the shared PromptTexts table, which a test may replace while it runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console_gui.h"
#include "platform/gui.h"
#include "platform/stream.h"
#include "platform/testing/fault_file_system.h"
#include "tests/support/engine_sandbox.h"
#include "tests/support/temp_prefix.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/util/errors.h"
#include "zipengine/volumes/prompt_texts.h"

namespace zipengine {
namespace {

using platform::TComponent;
using platform::TModalResult;
using platform::TMsgDlgButtons;
using enum platform::TMsgDlgBtn;

// Adds only a public setter for the protected FOpenMode, so volume-request cases can set it before
// firing; the constructors are inherited from DEduReded.
class PromptArchiver : public DEduReded {
public:
    using DEduReded::DEduReded;
    void SetOpenMode(uint16_t mode) { FOpenMode = mode; }
};

// An archiver without handlers on a temporary drive C:, whose prompts a console answers.
struct PromptHarness : testsupport::TEngineSandbox {
    // Built with a null owner and no event handlers, so every trigger falls back to its built-in
    // prompt.
    PromptArchiver Archiver{nullptr};

    explicit PromptHarness(TZFSpanningMode mode) {
        // Advanced naming starts off, so volume names take the classic .zNN form unless a case
        // switches it on.
        Archiver.SetSpanningMode(mode);
        Archiver.SpanningOptions().SetAdvancedNaming(false);
    }

    // The one box shown since the harness was made.
    const platform::TShownDialog& OnlyBox() const {
        // The count is only an expectation, so the test carries on and the last box is returned
        // even when more were shown.
        EXPECT_EQ(Console.Dialogs().size(), 1u);
        return Console.Dialogs().back();
    }
};

// A built-in prompt box here is a confirmation box, not an input box, with the default "Confirm"
// caption, the given text and exactly the given buttons.
void ExpectConfirmBox(const platform::TShownDialog& box, const std::string& text,
                      const TMsgDlgButtons& buttons) {
    EXPECT_FALSE(box.Input);
    EXPECT_EQ(box.Caption, "Confirm");
    EXPECT_EQ(box.Type, platform::TMsgDlgType::mtConfirmation);
    EXPECT_EQ(box.Text, text);
    EXPECT_EQ(box.Buttons, buttons);
}

// Yes and No decide this file only and leave the mode at omPrompt. NoToAll and YesToAll also
// switch the mode to omNever or omAlways for the rest of the run. A closed box (mrNone) counts as
// No. Both names hold a literal %s and appear verbatim in the text, so neither name is used as a
// format string.
TEST(PromptTest, OverwriteAsksAndMayDecideForTheRestOfTheRun) {
    struct Case {
        TModalResult Answer;
        bool Confirm;
        TZFOverwriteMode Mode;
    };
    const Case cases[] = {
        {TModalResult::mrYes, true, omPrompt},     {TModalResult::mrNo, false, omPrompt},
        {TModalResult::mrNoToAll, false, omNever}, {TModalResult::mrYesToAll, true, omAlways},
        {TModalResult::mrNone, false, omPrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ModalResultName(c.Answer));
        PromptHarness h(smNone);
        h.Archiver.Options().SetOverwriteMode(omPrompt);
        h.Console.PushAnswer(c.Answer);
        std::string dest = "Sub\\a%s.dat";
        // confirm starts opposite to the expected value, so the check proves the trigger wrote it.
        bool confirm = !c.Confirm;
        h.Archiver.DoConfirmOverwrite("C:\\Data\\Sub\\a%s.dat", dest, confirm);
        EXPECT_EQ(confirm, c.Confirm);
        EXPECT_EQ(h.Archiver.Options().OverwriteMode(), c.Mode);
        EXPECT_EQ(dest, "Sub\\a%s.dat");
        ExpectConfirmBox(h.OnlyBox(),
                         "Overwrite file \"Sub\\a%s.dat\" with \"C:\\Data\\Sub\\a%s.dat\"",
                         {mbYes, mbNo, mbNoToAll, mbYesToAll});
    }
}

TEST(PromptTest, PasswordComesFromTheInputBox) {
    {
        PromptHarness h(smNone);
        // The queued input replaces the old password, and skip is cleared even though it started
        // true.
        h.Console.PushInput("s3cret");
        std::string password = "old";
        bool skip = true;
        h.Archiver.DoPassword("a.dat", password, skip);
        EXPECT_EQ(password, "s3cret");
        EXPECT_FALSE(skip);
        const platform::TShownDialog& box = h.OnlyBox();
        EXPECT_TRUE(box.Input);
        EXPECT_EQ(box.Caption, "Password for \"a.dat\"");
        EXPECT_EQ(box.Text, "Enter password: ");
    }
    {
        PromptHarness h(smNone);
        // Cancelling the input box keeps the old password and sets skip.
        h.Console.PushInputCancel();
        std::string password = "old";
        bool skip = false;
        h.Archiver.DoPassword("a.dat", password, skip);
        EXPECT_EQ(password, "old");
        EXPECT_TRUE(skip);
    }
}

// neVolumeRequestCancelled aborts at once with no box. neFileNameTooLong shows the message as
// given with Abort and Ignore. neStreamWrite appends a disk-full hint and also offers Retry. In
// both boxes a closed box (mrNone) counts as Abort.
TEST(PromptTest, FailureHookAsksByTheKindOfFailure) {
    struct Case {
        int NativeError;
        std::optional<TModalResult> Answer;  // nothing: no box
        const char* Text;
        TMsgDlgButtons Buttons;
        TZFAction Action;
    };
    const std::string message = "VidAzove: Write to stream error - Native error: 00046";
    const std::string processing = message + ". File processing error, possibly disk is full";
    const Case cases[] = {
        {neVolumeRequestCancelled, std::nullopt, "", {}, fxaAbort},
        {neFileNameTooLong,
         TModalResult::mrIgnore,
         message.c_str(),
         {mbAbort, mbIgnore},
         fxaIgnore},
        {neFileNameTooLong, TModalResult::mrAbort, message.c_str(), {mbAbort, mbIgnore}, fxaAbort},
        {neFileNameTooLong, TModalResult::mrNone, message.c_str(), {mbAbort, mbIgnore}, fxaAbort},
        {neStreamWrite,
         TModalResult::mrRetry,
         processing.c_str(),
         {mbAbort, mbRetry, mbIgnore},
         fxaRetry},
        {neStreamWrite,
         TModalResult::mrIgnore,
         processing.c_str(),
         {mbAbort, mbRetry, mbIgnore},
         fxaIgnore},
        {neStreamWrite,
         TModalResult::mrAbort,
         processing.c_str(),
         {mbAbort, mbRetry, mbIgnore},
         fxaAbort},
        {neStreamWrite,
         TModalResult::mrNone,
         processing.c_str(),
         {mbAbort, mbRetry, mbIgnore},
         fxaAbort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.NativeError) + " " +
                     (c.Answer ? platform::ModalResultName(*c.Answer) : "-"));
        PromptHarness h(smSplitting);
        if (c.Answer) h.Console.PushAnswer(*c.Answer);
        TZFAction action = fxaRetry;
        // The message passed here becomes the box text, extended with the processing hint for
        // neStreamWrite.
        h.Archiver.DoProcessFileFailure("C:\\a.dat", poAdd, c.NativeError, 1, message, action);
        EXPECT_EQ(action, c.Action);
        if (c.Answer) {
            ExpectConfirmBox(h.OnlyBox(), c.Text, c.Buttons);
        } else {
            EXPECT_TRUE(h.Console.Dialogs().empty());
        }
    }
}

// One volume request without a handler: the name it leaves, its answer and the boxes it shows.
struct VolumeRequestCase {
    const char* What;
    TZFSpanningMode Mode;
    bool Advanced;
    std::vector<const char*> Files;     // on drive C:
    std::vector<TModalResult> Answers;  // scripted, in order
    // Fire calls one Do* request trigger with the name and cancel flag. The blank and middle
    // helpers bind a 0-based volume number into it.
    std::function<void(PromptArchiver&, std::string&, bool&)> Fire;
    // Name and Cancel are the values expected after Fire. Texts lists each box text in the order
    // shown, and each box is checked for OK and Cancel buttons.
    const char* Name;
    bool Cancel;
    std::vector<std::string> Texts;
};

// The table is built once in a function-local static and returned by reference. Numbers are
// 0-based inside and shown 1-based: blank(2) names X.z03 or X_003.zip and asks for disk #3, and
// blank(-1) is treated as number 0. In splitting mode no box appears; first, last and middle
// requests only test whether the file exists and set cancel when it is missing. In spanning mode a
// box asks for the disk. After OK, the name of the other naming style is taken when that file is
// on the disk.
const std::vector<VolumeRequestCase>& VolumeRequestCases() {
    using enum TModalResult;
    auto blank = [](int32_t number) {
        return [number](PromptArchiver& a, std::string& name, bool& cancel) {
            a.DoRequestBlankVolume(number, name, cancel);
        };
    };
    auto first = [](PromptArchiver& a, std::string& name, bool& cancel) {
        a.DoRequestFirstVolume(name, cancel);
    };
    auto last = [](PromptArchiver& a, std::string& name, bool& cancel) {
        a.DoRequestLastVolume(name, cancel);
    };
    auto middle = [](int32_t number) {
        return [number](PromptArchiver& a, std::string& name, bool& cancel) {
            a.DoRequestMiddleVolume(number, name, cancel);
        };
    };
    // After OK, when the last disk still lacks the file, this text is shown; the prompt repeats
    // until Cancel, so three answers give three boxes.
    const std::string notFound =
        "File 'C:\\X.zip' not found on inserted disk. Please insert last disk with required file";
    static const std::vector<VolumeRequestCase> cases = {
        {"blank, splitting: no prompt",
         smSplitting,
         false,
         {},
         {},
         blank(2),
         "C:\\X.z03",
         false,
         {}},
        {"blank, unknown number counts as the first",
         smSplitting,
         false,
         {},
         {},
         blank(-1),
         "C:\\X.z01",
         false,
         {}},
        {"blank, spanning, OK",
         smSpanning,
         true,
         {},
         {mrOk},
         blank(2),
         "C:\\X_003.zip",
         false,
         {"Please insert a blank disk #3"}},
        {"blank, spanning, Cancel",
         smSpanning,
         false,
         {},
         {mrCancel},
         blank(0),
         "C:\\X.zip",
         true,
         {"Please insert a blank disk #1"}},
        {"blank, spanning, closed",
         smSpanning,
         false,
         {},
         {mrNone},
         blank(0),
         "C:\\X.zip",
         true,
         {"Please insert a blank disk #1"}},
        {"first, splitting, present",
         smSplitting,
         false,
         {"X.z01"},
         {},
         first,
         "C:\\X.z01",
         false,
         {}},
        {"first, splitting, missing", smSplitting, false, {}, {}, first, "C:\\X.z01", true, {}},
        {"first, spanning, the disk holds the other naming",
         smSpanning,
         false,
         {"X_001.zip"},
         {mrOk},
         first,
         "C:\\X_001.zip",
         false,
         {"Please insert the first disk"}},
        {"first, spanning, Cancel",
         smSpanning,
         false,
         {},
         {mrCancel},
         first,
         "C:\\X.zip",
         true,
         {"Please insert the first disk"}},
        {"last, splitting, present",
         smSplitting,
         false,
         {"X.zip"},
         {},
         last,
         "C:\\X.zip",
         false,
         {}},
        {"last, splitting, missing", smSplitting, false, {}, {}, last, "C:\\X.zip", true, {}},
        {"last, spanning, on the disk",
         smSpanning,
         false,
         {"X.zip"},
         {mrOk},
         last,
         "C:\\X.zip",
         false,
         {"Please insert the last disk"}},
        {"last, spanning, asks until cancelled",
         smSpanning,
         false,
         {},
         {mrOk, mrOk, mrCancel},
         last,
         "C:\\X.zip",
         true,
         {"Please insert the last disk", notFound, notFound}},
        {"middle, splitting, present",
         smSplitting,
         false,
         {"X.z03"},
         {},
         middle(2),
         "C:\\X.z03",
         false,
         {}},
        {"middle, splitting, missing",
         smSplitting,
         true,
         {},
         {},
         middle(2),
         "C:\\X_003.zip",
         true,
         {}},
        {"middle, spanning, the disk holds the other naming",
         smSpanning,
         true,
         {"X.zip"},
         {mrOk},
         middle(2),
         "C:\\X.zip",
         false,
         {"Please insert disk #3"}},
        {"middle, spanning, Cancel",
         smSpanning,
         true,
         {},
         {mrCancel},
         middle(2),
         "C:\\X_003.zip",
         true,
         {"Please insert disk #3"}},
    };
    return cases;
}

TEST(PromptTest, VolumeRequestsWithoutHandler) {
    for (const VolumeRequestCase& c : VolumeRequestCases()) {
        SCOPED_TRACE(c.What);
        PromptHarness h(c.Mode);
        h.Archiver.SpanningOptions().SetAdvancedNaming(c.Advanced);
        h.Archiver.SetOpenMode(platform::fmOpenRead | platform::fmShareDenyNone);
        // Files are written into the host folder that backs drive C:, so Host/X.z01 is seen as
        // C:\X.z01.
        for (const char* file : c.Files) testsupport::WriteFile(h.Host + "/" + file, "x");
        for (TModalResult answer : c.Answers) h.Console.PushAnswer(answer);

        // Every request starts from the archive name C:\X.zip. cancel starts opposite to the
        // expected value, so the trigger must write it.
        std::string name = "C:\\X.zip";
        bool cancel = !c.Cancel;
        c.Fire(h.Archiver, name, cancel);
        EXPECT_EQ(name, c.Name);
        EXPECT_EQ(cancel, c.Cancel);
        ASSERT_EQ(h.Console.Dialogs().size(), c.Texts.size());
        for (size_t i = 0; i < c.Texts.size(); ++i) {
            ExpectConfirmBox(h.Console.Dialogs()[i], c.Texts[i], {mbOK, mbCancel});
        }
        // No queued answer may be left over, so each case shows exactly as many boxes as it
        // scripts answers.
        EXPECT_EQ(h.Console.PendingAnswers(), 0u);
    }
}

// A console whose user puts the wanted disk in after the given number of boxes.
class DiskSwappingConsole : public platform::TConsoleGui {
public:
    // A console whose swap callback runs once the box count reaches afterBoxes. It runs at most
    // that once, since the count only grows.
    DiskSwappingConsole(std::istream& input, std::ostream& output, std::function<void()> swap,
                        size_t afterBoxes)
        : TConsoleGui(input, output, false), FSwap(std::move(swap)), FAfterBoxes(afterBoxes) {}

protected:
    TModalResult DoMessageDlg(const std::string& caption, const std::string& text,
                              platform::TMsgDlgType type, const TMsgDlgButtons& buttons) override {
        // The base class records the box and takes its queued answer first; only then is the count
        // compared. With afterBoxes 3, the file appears after the third box has been answered.
        TModalResult result = TConsoleGui::DoMessageDlg(caption, text, type, buttons);
        if (Dialogs().size() == FAfterBoxes) FSwap();
        return result;
    }

private:
    std::function<void()> FSwap;
    size_t FAfterBoxes;
};

// Three OKs are queued, and X.zip appears after the third box. The first box asks for the last
// disk and the next two report it not found. The check after the third OK finds the file, so
// cancel ends false and no fourth box is shown.
TEST(PromptTest, LastDiskPromptRepeatsUntilTheFileIsOnTheDisk) {
    PromptHarness h(smSpanning);
    std::istringstream input;
    std::ostringstream output;
    DiskSwappingConsole console(
        input, output, [&] { testsupport::WriteFile(h.Host + "/X.zip", "x"); }, 3);
    // Makes this console the one prompts go to while the scoped object lives.
    platform::TScopedGui scoped(console);
    for (int i = 0; i < 3; ++i) console.PushAnswer(TModalResult::mrOk);

    std::string name = "C:\\X.zip";
    bool cancel = true;
    h.Archiver.DoRequestLastVolume(name, cancel);
    EXPECT_FALSE(cancel);
    ASSERT_EQ(console.Dialogs().size(), 3u);
    EXPECT_EQ(console.Dialogs()[0].Text, "Please insert the last disk");
    EXPECT_EQ(console.Dialogs()[2].Text,
              "File 'C:\\X.zip' not found on inserted disk. Please insert last disk with required "
              "file");
}

TEST(PromptTest, HandlersSeeTheFirstNamingOnly) {
    // The other naming is tried only for the built-in prompts; a handler names the volume itself.
    PromptHarness h(smSpanning);
    testsupport::WriteFile(h.Host + "/X_001.zip", "x");
    testsupport::WriteFile(h.Host + "/X_003.zip", "x");
    std::vector<std::string> seen;
    // cancel starts true and the handlers never touch it, yet it ends false, so the trigger clears
    // it before calling a handler. The handlers see C:\X.zip even though X_001.zip and X_003.zip
    // exist.
    h.Archiver.OnRequestFirstVolume = [&](TComponent*, std::string& name, bool&) {
        seen.push_back(name);
    };
    h.Archiver.OnRequestMiddleVolume = [&](TComponent*, int32_t, std::string& name, bool&) {
        seen.push_back(name);
    };
    std::string first = "C:\\X.zip", middle = "C:\\X.zip";
    bool cancel = true;
    h.Archiver.DoRequestFirstVolume(first, cancel);
    EXPECT_FALSE(cancel);
    h.Archiver.DoRequestMiddleVolume(2, middle, cancel);
    EXPECT_EQ(seen, (std::vector<std::string>{"C:\\X.zip", "C:\\X.zip"}));
    EXPECT_TRUE(h.Console.Dialogs().empty());
}

// In splitting mode a full disk cancels with no box. In spanning mode the box compares the
// volume's GetVolumeSize limit with the 1000000 bytes the fault file system reports free. vs1_44MB
// gives 1457664. vsCustom gives the 2000000 first-volume size for volume 0 and the 3000000 custom
// size for volume 1. With vsAutoDetect (no limit) the text asks for 65537 bytes.
TEST(PromptTest, DiskFullWithoutHandler) {
    struct Case {
        const char* What;
        TZFSpanningMode Mode;
        TZFVolumeSize Size;
        int32_t Number;
        std::optional<TModalResult> Answer;  // nothing: no box
        const char* Text;
        bool Cancel;
    };
    const Case cases[] = {
        {"splitting gives up", smSplitting, vsCustom, 0, std::nullopt, "", true},
        {"spanning, OK", smSpanning, vs1_44MB, 0, TModalResult::mrOk,
         "Disk is full. Required free space: 1457664 bytes, but available only: 1000000 bytes. "
         "Clean the disk or find another blank disk",
         false},
        {"spanning, Cancel", smSpanning, vs1_44MB, 0, TModalResult::mrCancel,
         "Disk is full. Required free space: 1457664 bytes, but available only: 1000000 bytes. "
         "Clean the disk or find another blank disk",
         true},
        {"the first volume's own limit", smSpanning, vsCustom, 0, TModalResult::mrOk,
         "Disk is full. Required free space: 2000000 bytes, but available only: 1000000 bytes. "
         "Clean the disk or find another blank disk",
         false},
        {"a later volume takes the general limit", smSpanning, vsCustom, 1, TModalResult::mrOk,
         "Disk is full. Required free space: 3000000 bytes, but available only: 1000000 bytes. "
         "Clean the disk or find another blank disk",
         false},
        {"no limit: more than 64 KiB", smSpanning, vsAutoDetect, 0, TModalResult::mrOk,
         "Disk is full. Required free space: 65537 bytes, but available only: 1000000 bytes. "
         "Clean the disk or find another blank disk",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        PromptHarness h(c.Mode);
        h.Archiver.SpanningOptions().SetVolumeSize(c.Size);
        h.Archiver.SpanningOptions().SetCustomVolumeSize(3000000);
        // The first-volume size is set only with vsCustom; elsewhere 0 leaves the preset in
        // charge, as the 1457664 text shows.
        h.Archiver.SpanningOptions().SetFirstVolumeSize(c.Size == vsCustom ? 2000000 : 0);
        h.Faults.SetDiskFree(1000000);
        if (c.Answer) h.Console.PushAnswer(*c.Answer);
        bool cancel = !c.Cancel;
        h.Archiver.DoDiskFull(c.Number, "C:\\X.zip", cancel);
        EXPECT_EQ(cancel, c.Cancel);
        if (c.Answer) {
            ExpectConfirmBox(h.OnlyBox(), c.Text, {mbOK, mbCancel});
        } else {
            EXPECT_TRUE(h.Console.Dialogs().empty());
        }
    }
}

// PromptTexts returns one shared, writable table. Here the caption and the blank-disk format are
// replaced, and volume 4 is shown as #5. The table is reset to a default TZFPromptTexts before any
// check, so a failing expectation cannot leave the replaced texts for later tests.
TEST(PromptTest, PromptTextsCanBeReplaced) {
    PromptHarness h(smSpanning);
    PromptTexts().Caption = "Bestätigen";
    PromptTexts().SInsertBlankDisk = "Leere Diskette #%d einlegen";
    h.Console.PushAnswer(TModalResult::mrOk);
    std::string name = "C:\\X.zip";
    bool cancel = true;
    h.Archiver.DoRequestBlankVolume(4, name, cancel);
    PromptTexts() = TZFPromptTexts{};
    EXPECT_FALSE(cancel);
    EXPECT_EQ(h.OnlyBox().Caption, "Bestätigen");
    EXPECT_EQ(h.OnlyBox().Text, "Leere Diskette #5 einlegen");
    EXPECT_EQ(PromptTexts().SInsertBlankDisk, "Please insert a blank disk #%d");
}

}  // namespace
}  // namespace zipengine
