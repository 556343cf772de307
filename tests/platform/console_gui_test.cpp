/*
 * Tests TConsoleGui, a backend that shows message and input boxes as text on a stream and runs
 * timers in a loop. A fixture builds it on string streams and installs it with TScopedGui, so the
 * free functions MessageDlg, ShowMessage and InputQuery go to it. A box takes its answer from the
 * scripted queue first, then from the input when the terminal flag is set, and otherwise takes a
 * default chosen from its buttons; every box is recorded in Dialogs(). Run fires enabled timers
 * until Terminate; ConsoleClockTest swaps in a manual clock to check when the loop wakes.
 */
#include "platform/console_gui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/manual_clock.h"
#include "tests/support/watchdog.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

using enum TMsgDlgBtn;
using enum TMsgDlgType;
using enum TModalResult;

// A console backend on string streams, installed as the backend in use for the test.
class ConsoleGuiTest : public ::testing::Test {
protected:
    // The flag decides whether boxes read Input; the title set here is the caption used when a box
    // is given none, as the "[Tallyport Data Zipper] Plain" line shows.
    explicit ConsoleGuiTest(bool terminal = false) : Console(Input, Output, terminal) {
        Console.SetTitle("Tallyport Data Zipper");
    }

    std::istringstream Input;
    std::ostringstream Output;
    // Members are built in the order declared: Input and Output exist before Console takes them.
    // Scoped is built after Console and destroyed before it, so the backend is uninstalled before
    // Console goes away.
    TConsoleGui Console;
    TScopedGui Scoped{Console};
};

class ConsoleTerminalTest : public ConsoleGuiTest {
protected:
    ConsoleTerminalTest() : ConsoleGuiTest(true) {}
};

TEST_F(ConsoleGuiTest, WithoutTerminalEachButtonSetGetsItsSafeDefault) {
    struct Case {
        TMsgDlgButtons Buttons;
        TModalResult Expected;
        const char* Shown;
    };
    // Cancel wins whenever it is offered, Yes/No gives No, Abort wins over Retry and Ignore, Retry
    // with Ignore gives Ignore, Retry with OK gives OK, and no buttons gives OK.
    const Case cases[] = {
        {{mbOK}, mrOk, "OK"},
        {{mbOK, mbCancel}, mrCancel, "Cancel"},
        {{mbYes, mbNo}, mrNo, "No"},
        {{mbAbort, mbRetry, mbIgnore}, mrAbort, "Abort"},
        {{mbAbort, mbIgnore}, mrAbort, "Abort"},
        {{mbYes, mbNo, mbNoToAll, mbYesToAll}, mrNo, "No"},
        {{mbYes, mbNo, mbCancel}, mrCancel, "Cancel"},
        {{mbRetry, mbIgnore}, mrIgnore, "Ignore"},
        {{mbRetry, mbOK}, mrOk, "OK"},
        {{mbYesToAll, mbAll}, mrAll, "All"},
        {{}, mrOk, "OK"},  // no buttons: the box shows OK
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown);
        // Output is emptied on each case, so find sees only the lines of this box.
        Output.str("");
        EXPECT_EQ(MessageDlg("Question?", mtConfirmation, c.Buttons), c.Expected);
        EXPECT_NE(
            Output.str().find(std::string("-> ") + c.Shown + " (no terminal, default answer)"),
            std::string::npos)
            << Output.str();
    }
}

TEST_F(ConsoleGuiTest, BoxIsOneBlockWithTagTextLinesAndButtonsInOrder) {
    MessageDlg("Unable to locate Tallyport database!", mtError, {mbOK});
    MessageDlg("Confirm", "Please insert a blank disk #1", mtConfirmation, {mbOK, mbCancel});
    MessageDlg("Careful", mtWarning, {mbAbort, mbRetry, mbIgnore});
    MessageDlg(
        "Tallyport data has been zipped into: \r\n\r\n        C:\\App\\TlyData.zip\r\n"
        "        C:\\App\\TlyData.z01\r\n\r\nPlease send as attachments to separate emails.",
        mtInformation, {mbOK});
    ShowMessage("Plain");

    // Each box is one block: the tag is the type name, or the caption when one is given, or the
    // title for ShowMessage; CRLF in the text becomes LF; then the buttons with their keys, then
    // the answer line.
    EXPECT_EQ(Output.str(),
              "[Error] Unable to locate Tallyport database!\n"
              "  [o] OK\n"
              "  -> OK (no terminal, default answer)\n"
              "[Confirm] Please insert a blank disk #1\n"
              "  [o] OK  [c] Cancel\n"
              "  -> Cancel (no terminal, default answer)\n"
              "[Warning] Careful\n"
              "  [a] Abort  [r] Retry  [i] Ignore\n"
              "  -> Abort (no terminal, default answer)\n"
              "[Information] Tallyport data has been zipped into: \n"
              "\n"
              "        C:\\App\\TlyData.zip\n"
              "        C:\\App\\TlyData.z01\n"
              "\n"
              "Please send as attachments to separate emails.\n"
              "  [o] OK\n"
              "  -> OK (no terminal, default answer)\n"
              "[Tallyport Data Zipper] Plain\n"
              "  [o] OK\n"
              "  -> OK (no terminal, default answer)\n");
}

// Scripted answers are used in the order pushed; mrNone is printed as "closed". When the queue is
// empty, the box takes its default, mrOk for a lone OK.
TEST_F(ConsoleGuiTest, ScriptedAnswersComeFirstAndEveryBoxIsRecorded) {
    Console.PushAnswer(mrYes);
    Console.PushAnswer(mrNoToAll);
    Console.PushAnswer(mrNone);  // closed without a button
    EXPECT_EQ(MessageDlg("Abandon collection of files?", mtConfirmation, {mbYes, mbNo}), mrYes);
    EXPECT_EQ(MessageDlg("Confirm", "Overwrite file \"a\" with \"b\"", mtConfirmation,
                         {mbYes, mbNo, mbNoToAll, mbYesToAll}),
              mrNoToAll);
    EXPECT_EQ(MessageDlg("Disk full", mtWarning, {mbOK, mbCancel}), mrNone);
    EXPECT_EQ(MessageDlg("Failed", mtError, {mbOK}), mrOk);  // script used up: the default
    EXPECT_EQ(Console.PendingAnswers(), 0u);

    const auto& shown = Console.Dialogs();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_FALSE(shown[0].Input);
    EXPECT_EQ(shown[0].Type, mtConfirmation);
    EXPECT_EQ(shown[0].Caption, "Tallyport Data Zipper");
    EXPECT_EQ(shown[0].Text, "Abandon collection of files?");
    EXPECT_EQ(shown[0].Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(shown[0].Result, mrYes);
    EXPECT_EQ(shown[1].Caption, "Confirm");
    EXPECT_EQ(shown[1].Buttons, (TMsgDlgButtons{mbYes, mbNo, mbNoToAll, mbYesToAll}));
    EXPECT_EQ(shown[2].Result, mrNone);
    EXPECT_NE(Output.str().find("-> closed (scripted answer)"), std::string::npos);
    EXPECT_EQ(shown[3].Type, mtError);
    EXPECT_EQ(shown[3].Result, mrOk);
}

// The answer that does not fit is still taken from the queue, and the box is not recorded.
TEST_F(ConsoleGuiTest, ScriptedAnswerThatIsNoButtonOfTheBoxRaises) {
    Console.PushAnswer(mrYes);
    EXPECT_THROW(MessageDlg("Failed", mtError, {mbOK}), EInvalidOperation);
    EXPECT_EQ(Console.PendingAnswers(), 0u);
    EXPECT_TRUE(Console.Dialogs().empty());
}

// A scripted input sets value and returns true; a scripted cancel or no script without terminal
// returns false and leaves value as it was, recorded as mrCancel. An empty caption falls back to
// the title.
TEST_F(ConsoleGuiTest, InputBoxScriptedOrWithoutTerminal) {
    std::string value = "old";
    Console.PushInput("secret");
    Console.PushInputCancel();
    EXPECT_TRUE(InputQuery("Password for \"a.txt\"", "Enter password: ", value));
    EXPECT_EQ(value, "secret");
    EXPECT_FALSE(InputQuery("Password for \"b.txt\"", "Enter password: ", value));
    EXPECT_EQ(value, "secret");
    EXPECT_FALSE(InputQuery("", "Enter password: ", value));  // no script, no terminal
    EXPECT_EQ(value, "secret");

    const auto& shown = Console.Dialogs();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0].Input);
    EXPECT_EQ(shown[0].Caption, "Password for \"a.txt\"");
    EXPECT_EQ(shown[0].Text, "Enter password: ");
    EXPECT_EQ(shown[0].Result, mrOk);
    EXPECT_EQ(shown[0].Value, "secret");
    EXPECT_EQ(shown[1].Result, mrCancel);
    EXPECT_EQ(shown[2].Caption, "Tallyport Data Zipper");
    EXPECT_EQ(shown[2].Result, mrCancel);
}

TEST_F(ConsoleTerminalTest, AnswersFromTheTerminalByKeyOrCaption) {
    struct Case {
        const char* Typed;
        TModalResult Expected;
    };
    const TMsgDlgButtons overwrite{mbYes, mbNo, mbNoToAll, mbYesToAll};
    // Answers match without regard to case: a key letter, the key with "!" for the To All button,
    // or the caption with extra spaces and a trailing CR ignored. "ok" is not a button of this
    // box, so it is asked again like "maybe".
    const Case cases[] = {
        {"y\n", mrYes},
        {"YES\n", mrYes},
        {"n\n", mrNo},
        {"N!\n", mrNoToAll},
        {"  No  to ALL \r\n", mrNoToAll},
        {"y!\n", mrYesToAll},
        {"yes to all\n", mrYesToAll},
        {"maybe\n\nok\nn\n", mrNo},  // unknown, empty and foreign answers ask again
        {"", mrNo},                  // end of input: closed, the default answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        // The previous case ended at end of input, and str() does not reset the stream flags;
        // without clear() every read would see end of input.
        Input.clear();
        Input.str(c.Typed);
        Output.str("");
        EXPECT_EQ(MessageDlg("Confirm", "Overwrite?", mtConfirmation, overwrite), c.Expected);
    }
    EXPECT_NE(Output.str().find("-> No (end of input, default answer)"), std::string::npos);
}

TEST_F(ConsoleTerminalTest, ReAsksNamingTheKeysAndSeparatesAbortFromAll) {
    // Abort and All both start with a, so All takes the key "a!", which the repeated question
    // names.
    Input.str("x\na!\n");
    EXPECT_EQ(MessageDlg("Which?", mtConfirmation, {mbAbort, mbAll}), mrAll);
    EXPECT_NE(Output.str().find("Please answer a or a!."), std::string::npos) << Output.str();
    Input.clear();
    Input.str("a\n");
    EXPECT_EQ(MessageDlg("Which?", mtConfirmation, {mbAbort, mbAll}), mrAbort);
}

// The script answers the first box and leaves the "y" line unread, so the second box reads it from
// the terminal.
TEST_F(ConsoleTerminalTest, ScriptTakesPrecedenceOverTheTerminal) {
    Input.str("y\n");
    Console.PushAnswer(mrNo);
    EXPECT_EQ(MessageDlg("Sure?", mtConfirmation, {mbYes, mbNo}), mrNo);
    EXPECT_EQ(MessageDlg("Sure?", mtConfirmation, {mbYes, mbNo}), mrYes);
}

// The whole line is taken, spaces kept and the CR dropped; the second call finds end of input and
// returns false.
TEST_F(ConsoleTerminalTest, InputBoxReadsALineAndEndOfInputCancels) {
    Input.str("pass word\r\n");
    std::string value = "old";
    EXPECT_TRUE(InputQuery("Password", "Enter password: ", value));
    EXPECT_EQ(value, "pass word");
    EXPECT_FALSE(InputQuery("Password", "Enter password: ", value));
    EXPECT_EQ(value, "pass word");
}

// These timers run on the real clock. The startup timer fires once because it disables itself, the
// disabled timer never fires, and a second Run returns because the terminated state stays set.
TEST_F(ConsoleGuiTest, RunFiresTimersUntilATimerTerminates) {
    int ticks = 0;
    int oneShot = 0;
    TTimer ticker;
    ticker.SetInterval(5);
    ticker.OnTimer = [&] {
        if (++ticks == 3) Console.Terminate();
    };
    TTimer startup;  // as the utility's start-up timer: disables itself in its handler
    startup.SetInterval(1);
    startup.OnTimer = [&] {
        startup.SetEnabled(false);
        ++oneShot;
    };
    TTimer disabled;
    disabled.SetInterval(1);
    disabled.OnTimer = [] { ADD_FAILURE() << "a disabled timer fired"; };

    ticker.SetEnabled(true);
    startup.SetEnabled(true);
    Console.Run();

    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(oneShot, 1);
    EXPECT_TRUE(Console.Terminated());
    Console.Run();  // already terminated: returns at once
}

// The exception leaves Run, but the timer stays enabled, so the second Run fires it again and the
// second tick ends the loop.
TEST_F(ConsoleGuiTest, ExceptionFromATimerLeavesRunAndTheTimerKeepsRunning) {
    int ticks = 0;
    TTimer timer;
    timer.SetInterval(1);
    timer.OnTimer = [&] {
        if (++ticks == 1) throw EConvertError("bad tick");
        Console.Terminate();
    };
    timer.SetEnabled(true);
    EXPECT_THROW(Console.Run(), EConvertError);
    Console.Run();
    EXPECT_EQ(ticks, 2);
}

// A console backend whose timers go by a clock that the test moves on.
class ConsoleClockTest : public ::testing::Test {
protected:
    // Clock is declared before Console, so it is built before Console takes it and is destroyed
    // after it.
    testsupport::TManualClock Clock;
    std::istringstream Input;
    std::ostringstream Output;
    TConsoleGui Console{Input, Output, false, Clock};
    TScopedGui Scoped{Console};
    testsupport::TWatchdog Guard;
};

// Advancing 21 ms puts the clock at 30 ms, three intervals in, yet the timer fires once: missed
// ticks are not caught up, and the next is due 10 ms after firing, at 40 ms.
TEST_F(ConsoleClockTest, ProcessMessagesFiresOnlyDueTimers) {
    int ticks = 0;
    TTimer timer(Console);
    timer.SetInterval(10);
    timer.OnTimer = [&] { ++ticks; };
    timer.SetEnabled(true);
    Console.ProcessMessages();
    EXPECT_EQ(ticks, 0);
    Clock.Advance(9ms);
    Console.ProcessMessages();
    EXPECT_EQ(ticks, 0);
    Clock.Advance(21ms);
    Console.ProcessMessages();
    EXPECT_EQ(ticks, 1);
    Console.ProcessMessages();  // due again only 10 ms after it fired
    EXPECT_EQ(ticks, 1);
    timer.SetEnabled(false);
    Clock.Advance(30ms);
    Console.ProcessMessages();
    EXPECT_EQ(ticks, 1);
}

TEST_F(ConsoleClockTest, RunWaitsForTheNextTimerByTheClock) {
    const auto start = Clock.Now();
    std::vector<TClock::TTimePoint> fired;
    TTimer slow(Console), fast(Console);
    slow.SetInterval(50);
    slow.OnTimer = [&] {
        fired.push_back(Clock.Now());
        Console.Terminate();
    };
    fast.SetInterval(20);
    fast.OnTimer = [&] { fired.push_back(Clock.Now()); };
    slow.SetEnabled(true);
    fast.SetEnabled(true);

    // Each AdvanceToNextDeadline returns the deadline the loop waited on: fast at 20 and 40, slow
    // at 50, where slow terminates. A polling loop would report other deadlines.
    std::thread mover([&] {
        // The loop sleeps until the earliest timer is due, and only the clock wakes it.
        for (int due : {20, 40, 50}) {
            EXPECT_EQ(Clock.AdvanceToNextDeadline(), start + std::chrono::milliseconds(due));
        }
    });
    Console.Run();
    mover.join();
    EXPECT_EQ(fired, (std::vector<TClock::TTimePoint>{start + 20ms, start + 40ms, start + 50ms}));
}

TEST_F(ConsoleClockTest, TerminateFromAnotherThreadWakesAnIdleLoop) {
    // The clock never moves, so the sleeping loop ends only if Terminate from the other thread
    // wakes it. Each pass builds its own console, so the second pass starts unterminated.
    for (bool withTimer : {false, true}) {
        SCOPED_TRACE(withTimer ? "asleep until an hour's timer" : "asleep without a timer");
        TConsoleGui console(Input, Output, false, Clock);
        TScopedGui scoped(console);
        TTimer hourly(console);
        hourly.SetInterval(3'600'000);
        hourly.OnTimer = [] { ADD_FAILURE() << "the clock never moves"; };
        hourly.SetEnabled(withTimer);
        std::optional<TClock::TTimePoint> wakeAt;
        if (withTimer) wakeAt = Clock.Now() + std::chrono::hours(1);

        std::thread other([&] {
            Clock.AwaitWait(wakeAt);  // the loop is asleep, with nothing to do
            console.Terminate();
        });
        console.Run();  // the clock stands still: only Terminate() can end this
        other.join();
        EXPECT_TRUE(console.Terminated());
    }
}

// TScopedGui scopes nest: Gui() returns the innermost backend and goes back to the one before when
// a scope ends. Each backend keeps its own script, records and terminated state, so b, with no
// script, answers No while a's scripted Yes waits.
TEST(ConsoleGuiInstances, SeveralBackendsKeepTheirOwnStateAndTheDefaultReturns) {
    std::istringstream input;
    std::ostringstream first, second;
    TConsoleGui a(input, first, false), b(input, second, false);
    TGuiBackend& standard = Gui();
    {
        TScopedGui useA(a);
        a.PushAnswer(mrYes);
        {
            TScopedGui useB(b);
            EXPECT_EQ(&Gui(), &b);
            EXPECT_EQ(MessageDlg("x", mtConfirmation, {mbYes, mbNo}), mrNo);
        }
        EXPECT_EQ(&Gui(), &a);
        EXPECT_EQ(MessageDlg("y", mtConfirmation, {mbYes, mbNo}), mrYes);
        b.Terminate();
        EXPECT_FALSE(a.Terminated());
    }
    EXPECT_EQ(&Gui(), &standard);
    EXPECT_EQ(a.Dialogs().size(), 1u);
    EXPECT_EQ(b.Dialogs().size(), 1u);
}

}  // namespace
}  // namespace platform
