/*
 * Shows message and input boxes as text, taking each answer from the scripted queues first, then
 * from the terminal, then from the cautious default, and records every box in FDialogs. It also
 * runs the message loop: Run alternates ProcessMessages with a wait on FWake through FClock. That
 * wait lasts until the earliest timer whose callback is not running, a wake request or
 * termination. FMutex guards the loop flags and the timer map, which other threads change through
 * StartTimer, StopTimer, WakeUp and Terminate. Timer callbacks run without the lock, so they may
 * start or stop timers themselves.
 */
#include "platform/console_gui.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string_view>

namespace platform {

namespace {

// Most cautious first: the answer nobody gave must not start anything or repeat forever.
constexpr TMsgDlgBtn kCautionOrder[] = {
    TMsgDlgBtn::mbAbort,  TMsgDlgBtn::mbCancel,   TMsgDlgBtn::mbNo,    TMsgDlgBtn::mbNoToAll,
    TMsgDlgBtn::mbIgnore, TMsgDlgBtn::mbOK,       TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbYes,
    TMsgDlgBtn::mbAll,    TMsgDlgBtn::mbYesToAll,
};

// "!" stands for "to all", so that the buttons that share a first letter keep distinct keys.
std::string_view KeyOf(TMsgDlgBtn button) {
    // AskTerminal compares a normalized answer with these keys, so they must stay lower case and
    // without blanks.
    switch (button) {
        case TMsgDlgBtn::mbYes:
            return "y";
        case TMsgDlgBtn::mbNo:
            return "n";
        case TMsgDlgBtn::mbOK:
            return "o";
        case TMsgDlgBtn::mbCancel:
            return "c";
        case TMsgDlgBtn::mbAbort:
            return "a";
        case TMsgDlgBtn::mbRetry:
            return "r";
        case TMsgDlgBtn::mbIgnore:
            return "i";
        case TMsgDlgBtn::mbAll:
            return "a!";
        case TMsgDlgBtn::mbNoToAll:
            return "n!";
        case TMsgDlgBtn::mbYesToAll:
            return "y!";
    }
    return {};
}

// Only a custom box is tagged with its caption; the four stock kinds ignore the caption.
std::string TagOf(TMsgDlgType type, const std::string& caption) {
    switch (type) {
        case TMsgDlgType::mtWarning:
            return "Warning";
        case TMsgDlgType::mtError:
            return "Error";
        case TMsgDlgType::mtInformation:
            return "Information";
        case TMsgDlgType::mtConfirmation:
            return "Confirm";
        case TMsgDlgType::mtCustom:
            break;
    }
    return caption;
}

// Starts with one empty line, so lines[0] exists even for empty text. "\r\n" is one break, and a
// lone "\r" or "\n" is one each: "a\r\nb\n" gives {"a", "b", ""}.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// Lower case, no outer blanks, inner runs of blanks as one space: "  No  to ALL " is "no to all".
std::string NormalizeAnswer(std::string_view line) {
    // Blanks only raise the flag once some text has been kept, and a space is written only when
    // more text follows. That drops outer blanks and folds inner runs. Only ASCII letters are
    // lowered.
    std::string out;
    bool blank = false;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// A caption is put in the same normalized form as the typed answer, so "yes  TO all" matches a
// "Yes to All" caption.
std::string LowerCaption(TMsgDlgBtn button) {
    return NormalizeAnswer(ButtonCaption(button));
}

std::string ResultText(TModalResult result) {
    // mrNone has no button, so it is printed as "closed".
    return result == TModalResult::mrNone ? "closed" : ModalResultName(result);
}

}  // namespace

TConsoleGui::TConsoleGui() : TConsoleGui(std::cin, std::cout, isatty(STDIN_FILENO) == 1) {}

TConsoleGui::TConsoleGui(std::istream& input, std::ostream& output, bool inputIsTerminal,
                         TClock& clock)
    : FInput(input), FOutput(output), FInputIsTerminal(inputIsTerminal), FClock(clock) {}

void TConsoleGui::PushAnswer(TModalResult answer) {
    FAnswers.push_back(answer);
}

void TConsoleGui::PushInput(std::string value) {
    FInputs.emplace_back(std::move(value));
}

void TConsoleGui::PushInputCancel() {
    FInputs.emplace_back(std::nullopt);
}

TModalResult TConsoleGui::DefaultAnswer(const TMsgDlgButtons& buttons) {
    // The first match follows the caution order, not the box's order, so {Yes, No} and {No, Yes}
    // both give mrNo.
    for (auto button : kCautionOrder) {
        if (std::find(buttons.begin(), buttons.end(), button) != buttons.end()) {
            return ModalResultOf(button);
        }
    }
    return TModalResult::mrOk;  // no buttons at all: the box shows OK
}

TModalResult TConsoleGui::DoMessageDlg(const std::string& caption, const std::string& text,
                                       TMsgDlgType type, const TMsgDlgButtons& buttons) {
    // mrNone is always accepted: it stands for closing the box.
    auto offered = [&](TModalResult result) {
        return result == TModalResult::mrNone ||
               std::any_of(buttons.begin(), buttons.end(),
                           [&](TMsgDlgBtn b) { return ModalResultOf(b) == result; });
    };
    // A scripted answer the box does not offer is popped before anything is printed. The box is
    // then neither shown nor recorded, and the next box gets the following answer.
    if (!FAnswers.empty() && !offered(FAnswers.front())) {
        std::string names;
        for (auto button : buttons) names += " [" + ButtonCaption(button) + "]";
        TModalResult wrong = FAnswers.front();
        FAnswers.pop_front();
        throw EInvalidOperation("Scripted answer " + ResultText(wrong) +
                                " is not a button of the box:" + names);
    }

    auto lines = SplitLines(text);
    // The tag shares the first line of text; the other lines follow unindented, and the buttons go
    // on one line after them.
    FOutput << '[' << TagOf(type, caption) << "] " << lines[0] << '\n';
    for (size_t i = 1; i < lines.size(); ++i) FOutput << lines[i] << '\n';
    for (auto button : buttons) FOutput << "  [" << KeyOf(button) << "] " << ButtonCaption(button);
    FOutput << '\n';

    TModalResult result;
    if (!FAnswers.empty()) {
        result = FAnswers.front();
        FAnswers.pop_front();
        FOutput << "  -> " << ResultText(result) << " (scripted answer)\n";
    } else if (FInputIsTerminal) {
        result = AskTerminal(buttons);
    } else {
        result = DefaultAnswer(buttons);
        FOutput << "  -> " << ResultText(result) << " (no terminal, default answer)\n";
    }
    FOutput.flush();
    // Recorded only after the answer is known; a message box keeps an empty Value.
    FDialogs.push_back({false, type, caption, text, buttons, result, {}});
    return result;
}

// Asks again until the answer is a key or caption of the box. A failed read, at end of input or on
// a stream error, returns the default answer.
TModalResult TConsoleGui::AskTerminal(const TMsgDlgButtons& buttons) {
    for (;;) {
        FOutput << "> " << std::flush;
        std::string line;
        if (!std::getline(FInput, line)) {
            TModalResult result = DefaultAnswer(buttons);
            FOutput << "\n  -> " << ResultText(result) << " (end of input, default answer)\n";
            return result;
        }
        std::string answer = NormalizeAnswer(line);
        // Buttons are tried in the box's order; the first whose key or caption matches wins.
        for (auto button : buttons) {
            if (answer == KeyOf(button) || answer == LowerCaption(button)) {
                return ModalResultOf(button);
            }
        }
        FOutput << "  Please answer";
        // Buttons Yes, No, Cancel give "Please answer y, n or c.", and a single OK gives "Please
        // answer o.".
        for (size_t i = 0; i < buttons.size(); ++i) {
            FOutput << (i == 0                    ? " "
                        : i + 1 == buttons.size() ? " or "
                                                  : ", ")
                    << KeyOf(buttons[i]);
        }
        FOutput << ".\n";
    }
}

bool TConsoleGui::DoInputQuery(const std::string& caption, const std::string& prompt,
                               std::string& value) {
    FOutput << "[Input] " << caption << "\n  " << prompt;
    std::optional<std::string> answer;
    if (!FInputs.empty()) {
        answer = FInputs.front();
        FInputs.pop_front();
        FOutput << "\n  -> " << (answer ? "OK" : "Cancel") << " (scripted answer)\n";
    } else if (FInputIsTerminal) {
        FOutput << std::flush;
        std::string line;
        if (std::getline(FInput, line)) {
            // Drops the "\r" that CRLF input leaves at the end of the line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            answer = std::move(line);
        } else {
            FOutput << "\n  -> Cancel (end of input)\n";
        }
    } else {
        FOutput << "\n  -> Cancel (no terminal, default answer)\n";
    }
    FOutput.flush();
    // On Cancel the caller's value stays as it was, and that is the value recorded.
    if (answer) value = *answer;
    FDialogs.push_back({true,
                        TMsgDlgType::mtCustom,
                        caption,
                        prompt,
                        {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel},
                        answer ? TModalResult::mrOk : TModalResult::mrCancel,
                        value});
    return answer.has_value();
}

void TConsoleGui::ProcessMessages() {
    // Work queued for the main thread runs before the timers that are due.
    CheckSynchronize();
    FireDueTimers();
}

void TConsoleGui::Run() {
    // Must run on the main thread; the loop ends only through Terminate.
    if (!IsMainThread()) throw EThread("The message loop must run on the GUI thread");
    std::unique_lock lock(FMutex);
    while (!FTerminated) {
        // Cleared under the lock before processing, so a WakeUp that arrives during
        // ProcessMessages sets it again and the wait returns at once instead of sleeping through
        // it.
        FWakeRequested = false;
        lock.unlock();
        ProcessMessages();
        lock.lock();
        auto woken = [this] { return FWakeRequested || FTerminated; };
        std::optional<TClock::TTimePoint> next;
        // Timers whose callback is still running are left out. With no other timers the deadline
        // is nullopt, and the wait ends only on a wake or on termination; the empty stop token
        // never fires.
        for (const auto& [id, timer] : FTimers) {
            if (!timer->Running && (!next || timer->Due < *next)) next = timer->Due;
        }
        FClock.WaitUntil(FWake, lock, {}, next, woken);
    }
}

void TConsoleGui::Terminate() {
    std::lock_guard lock(FMutex);
    FTerminated = true;
    FWake.notify_all();
}

bool TConsoleGui::Terminated() const {
    std::lock_guard lock(FMutex);
    return FTerminated;
}

TTimerId TConsoleGui::StartTimer(unsigned intervalMs, std::function<void()> onTimer) {
    // A 0 ms interval is raised to 1 ms. The first run is one interval after now.
    auto interval = std::chrono::milliseconds(std::max(intervalMs, 1u));
    auto timer = std::make_shared<TTimerEntry>(
        TTimerEntry{interval, FClock.Now() + interval, std::move(onTimer)});
    std::lock_guard lock(FMutex);
    TTimerId id = FNextTimerId++;
    FTimers.emplace(id, std::move(timer));
    // A loop asleep until a later deadline must wake and recompute it.
    FWakeRequested = true;  // the loop may be asleep until a later deadline
    FWake.notify_all();
    return id;
}

// An unknown id or one already stopped is ignored. Stopped marks the entry, which FireDueTimers
// may still hold in its list of due timers.
void TConsoleGui::StopTimer(TTimerId id) {
    std::lock_guard lock(FMutex);
    auto found = FTimers.find(id);
    if (found == FTimers.end()) return;
    found->second->Stopped = true;
    FTimers.erase(found);
}

void TConsoleGui::WakeUp() {
    std::lock_guard lock(FMutex);
    FWakeRequested = true;
    FWake.notify_all();
}

void TConsoleGui::FireDueTimers() {
    // The due timers are collected under the lock, then each callback runs unlocked, with Running
    // blocking nested calls of the same timer.
    std::vector<std::shared_ptr<TTimerEntry>> due;
    {
        std::lock_guard lock(FMutex);
        auto now = FClock.Now();
        for (const auto& [id, timer] : FTimers) {
            if (!timer->Running && timer->Due <= now) due.push_back(timer);
        }
    }
    for (auto& timer : due) {
        {
            std::lock_guard lock(FMutex);
            // An earlier callback of this round may have stopped it.
            if (timer->Stopped || timer->Running) continue;
            timer->Running = true;
            // The next due time counts from now, not from the missed one. A 50 ms timer fired late
            // at 120 is next due at 170, not at 100, so a slow pass causes no burst of catch-up
            // calls.
            timer->Due = FClock.Now() + timer->Interval;
        }
        // Clears Running when the callback returns or throws.
        struct TRunningGuard {
            TConsoleGui& Gui;
            TTimerEntry& Timer;
            ~TRunningGuard() {
                std::lock_guard lock(Gui.FMutex);
                Timer.Running = false;
            }
        } guard{*this, *timer};
        // The shared_ptr keeps the callback alive even when it stops its own timer.
        timer->OnTimer();
    }
}

namespace {

// Close asks OnCloseQuery first; a refusal keeps the window and the loop running. Otherwise it
// hides the window, calls OnClose and ends the loop. Painting does nothing, and colours come from
// ClassicColor.
class TConsoleMainWindow : public TMainWindow {
public:
    explicit TConsoleMainWindow(TGuiBackend& gui) : FGui(gui) {}

    void Show() override { FVisible = true; }
    void Close() override {
        if (OnCloseQuery && !OnCloseQuery()) return;
        FVisible = false;
        if (OnClose) OnClose();
        FGui.Terminate();
    }
    bool Visible() const override { return FVisible; }
    void SetGradientVisible(bool) override {}
    void InvalidateGradient() override {}
    void RepaintPanel() override {}
    TColor SystemColor(TSystemColor color) const override { return ClassicColor(color); }

private:
    TGuiBackend& FGui;
    bool FVisible = false;
};

}  // namespace

// The layout is ignored, since nothing is drawn.
std::unique_ptr<TMainWindow> TConsoleGui::CreateMainWindow(const TMainWindowLayout&) {
    return std::make_unique<TConsoleMainWindow>(*this);
}

}  // namespace platform
