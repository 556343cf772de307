// The GUI backend without a window: message boxes and input boxes are written to a text stream
// and answered from a terminal, or with a safe default when nobody can answer. Tests script the
// answers and read back every box shown.
//
// A message box is one block: a tag for its kind ([Error], [Information], [Confirm], [Warning];
// a custom box is tagged with its caption), the text line by line, and the buttons with the key
// that presses each:
//
//     [Confirm] Abandon collection of files?
//       [y] Yes  [n] No
//       -> No (no terminal, default answer)
//
// On a terminal the user types the key or the button's caption (any letter case); anything else
// asks again, and the end of input counts as closing the box with its default answer. The
// default is the most cautious button of the box: the first of Abort, Cancel, No, No to All,
// Ignore, OK, Retry, Yes, All, Yes to All that it has (so Abort/Retry/Ignore gives Abort,
// Yes/No gives No, OK/Cancel gives Cancel, OK alone gives OK).
//
//     platform::TConsoleGui console(input, output, false);
//     platform::TScopedGui scoped(console);
//     console.PushAnswer(platform::TModalResult::mrYes);
//     RunJob();                                       // its first box answers Yes
//     EXPECT_EQ(console.Dialogs()[0].Text, "Abandon collection of files?");
//
// Timers go by the clock given at construction, the machine's steady clock by default; the
// message loop waits for the next timer through that clock, so a test with a clock of its own
// decides when a timer is due.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/gui.h"

namespace platform {

// A box that the console showed, as it was answered.
struct TShownDialog {
    bool Input = false;                          // an input box rather than a message box
    TMsgDlgType Type = TMsgDlgType::mtCustom;    // the kind of a message box
    std::string Caption;                         // after the application title filled in
    std::string Text;                            // the message, or the input box's prompt
    TMsgDlgButtons Buttons;                      // in display order
    TModalResult Result = TModalResult::mrNone;  // an input box gives mrOk or mrCancel
    std::string Value;                           // an input box's value when it closed
};

class TConsoleGui : public TGuiBackend {
public:
    // On standard input and output, answering from the terminal when standard input is one.
    TConsoleGui();
    // On the given streams; inputIsTerminal says whether someone answers on `input`. Timers go
    // by `clock`, which must outlive the backend.
    TConsoleGui(std::istream& input, std::ostream& output, bool inputIsTerminal,
                TClock& clock = SteadyClock());

    // Queues the answer of a coming message box, ahead of the terminal and the default. The
    // answer must be mrNone (closed) or the result of one of the box's buttons, otherwise the box
    // raises EInvalidOperation.
    void PushAnswer(TModalResult answer);
    // Queues OK with `value`, or Cancel, for a coming input box.
    void PushInput(std::string value);
    void PushInputCancel();
    // Scripted answers not used yet.
    size_t PendingAnswers() const { return FAnswers.size() + FInputs.size(); }

    // Every box shown so far, in order.
    const std::vector<TShownDialog>& Dialogs() const { return FDialogs; }
    void ClearDialogs() { FDialogs.clear(); }

    // The answer that a box with these buttons gets when nobody answers.
    static TModalResult DefaultAnswer(const TMsgDlgButtons& buttons);

    void ProcessMessages() override;
    void Run() override;
    void Terminate() override;
    bool Terminated() const override;
    TTimerId StartTimer(unsigned intervalMs, std::function<void()> onTimer) override;
    void StopTimer(TTimerId id) override;
    void WakeUp() override;
    // A window without a screen: showing it shows nothing; closing it (after OnCloseQuery
    // agrees) ends the message loop.
    std::unique_ptr<TMainWindow> CreateMainWindow(const TMainWindowLayout& layout) override;

protected:
    TModalResult DoMessageDlg(const std::string& caption, const std::string& text, TMsgDlgType type,
                              const TMsgDlgButtons& buttons) override;
    bool DoInputQuery(const std::string& caption, const std::string& prompt,
                      std::string& value) override;

private:
    struct TTimerEntry {
        std::chrono::milliseconds Interval;
        TClock::TTimePoint Due;
        std::function<void()> OnTimer;
        bool Running = false;  // its callback is on the stack: no nested call of it
        bool Stopped = false;
    };

    TModalResult AskTerminal(const TMsgDlgButtons& buttons);
    void FireDueTimers();

    std::istream& FInput;
    std::ostream& FOutput;
    bool FInputIsTerminal;
    TClock& FClock;
    std::deque<TModalResult> FAnswers;
    std::deque<std::optional<std::string>> FInputs;  // nullopt: Cancel
    std::vector<TShownDialog> FDialogs;

    // Shared with other threads: the loop's state and the timers.
    mutable std::mutex FMutex;
    std::condition_variable_any FWake;
    bool FTerminated = false;
    bool FWakeRequested = false;
    TTimerId FNextTimerId = 1;
    std::map<TTimerId, std::shared_ptr<TTimerEntry>> FTimers;
};

}  // namespace platform
