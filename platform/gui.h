// The GUI framework as the utility and the engine's prompts see it: the application object
// (title, message loop, pending messages, termination), message boxes, the one-line input box,
// millisecond timers, and the GUI thread that worker threads hand their steps to.
//
// One backend serves the process at a time: Gui() answers the current one, by default a console
// backend on standard input and output; the Qt backend or a test installs its own.
//
//     using enum platform::TMsgDlgType;
//     using enum platform::TMsgDlgBtn;
//     platform::Gui().SetTitle("Tallyport Data Zipper");
//     if (platform::MessageDlg("Abandon collection of files?", mtConfirmation, {mbYes, mbNo}) ==
//         platform::TModalResult::mrYes) { ... }
//
//     platform::TTimer timer;                  // on the GUI thread, in the message loop
//     timer.SetInterval(100);
//     timer.OnTimer = [&] { timer.SetEnabled(false); RunJob(); };
//     timer.SetEnabled(true);
//     platform::Gui().Run();                   // until something calls Terminate()
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/window.h"

namespace platform {

// An operation that the GUI layer cannot carry out as asked, e.g. a scripted answer that names
// no button of the box.
PLATFORM_DECLARE_EXCEPTION(EInvalidOperation, Exception);

// The kind of a message box: its icon in a window, its tag on the console.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// A button of a message box.
enum class TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll
};

// The buttons of a box in display order. An empty list shows OK alone.
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

// How a box was closed: the button pressed, or mrNone when it was closed without one.
enum class TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// The result that pressing the button gives.
TModalResult ModalResultOf(TMsgDlgBtn button);

// The button's caption: "OK", "Yes", "No to All", ...
std::string ButtonCaption(TMsgDlgBtn button);

// The caption of the button that gives the result ("No to All"), or "none" for mrNone.
std::string ModalResultName(TModalResult result);

// Identifies a timer of a backend; 0 is never a timer.
using TTimerId = int;

// One implementation of the GUI services. Message boxes, input boxes, Run() and
// ProcessMessages() belong to the GUI thread; Terminate(), WakeUp() and the timer calls may come
// from any thread. A backend calls CheckSynchronize() from its loop so that worker threads' steps
// run.
class TGuiBackend {
public:
    TGuiBackend() = default;
    TGuiBackend(const TGuiBackend&) = delete;
    TGuiBackend& operator=(const TGuiBackend&) = delete;
    virtual ~TGuiBackend() = default;

    // The application title: the caption of boxes that are shown without one.
    const std::string& Title() const { return FTitle; }
    virtual void SetTitle(std::string title) { FTitle = std::move(title); }

    // Shows a modal message box and answers the button pressed (mrNone: closed without one).
    // An empty caption shows the application title. Called on another thread, the box is shown
    // on the GUI thread through Synchronize().
    TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType type,
                            const TMsgDlgButtons& buttons);

    // Shows the one-line input box with `value` in its edit field; answers whether OK was
    // pressed, and then `value` holds the edited text (otherwise it is left alone).
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

    // Handles what is pending (due timers, worker threads' Synchronize steps) and returns.
    virtual void ProcessMessages() = 0;

    // The message loop: handles timers, Synchronize steps and the backend's own events until
    // Terminate() is called. Returns at once when it already was.
    virtual void Run() = 0;

    // Asks the message loop to end.
    virtual void Terminate() = 0;
    virtual bool Terminated() const = 0;

    // Starts a repeating timer that calls onTimer on the GUI thread every intervalMs
    // milliseconds (at least 1), from Run() and from ProcessMessages() when it is due. An
    // exception thrown by onTimer leaves Run() or ProcessMessages(); the timer keeps running.
    virtual TTimerId StartTimer(unsigned intervalMs, std::function<void()> onTimer) = 0;
    // Stops a timer; an unknown or already stopped id is ignored.
    virtual void StopTimer(TTimerId id) = 0;

    // Tells the loop that a Synchronize step waits, so that it calls CheckSynchronize() soon.
    virtual void WakeUp() = 0;

    // Makes the utility's main window (not shown yet). Closing it ends the message loop.
    virtual std::unique_ptr<TMainWindow> CreateMainWindow(const TMainWindowLayout& layout) = 0;

protected:
    // The box itself; caption is resolved and buttons is never empty.
    virtual TModalResult DoMessageDlg(const std::string& caption, const std::string& text,
                                      TMsgDlgType type, const TMsgDlgButtons& buttons) = 0;
    virtual bool DoInputQuery(const std::string& caption, const std::string& prompt,
                              std::string& value) = 0;

private:
    std::string FTitle;
};

// The backend in use: the one installed by SetGui(), else a console backend on standard input
// and output, created on first use.
TGuiBackend& Gui();

// Installs gui as the backend in use (nullptr: back to the default). The caller keeps ownership
// and must keep it alive while it is installed; switch only while no worker waits in
// Synchronize() on the old one.
void SetGui(TGuiBackend* gui);

// Installs a backend for the lifetime of the object and then restores the previous one.
//
//     platform::TConsoleGui console(input, output, false);
//     platform::TScopedGui scoped(console);
class TScopedGui {
public:
    explicit TScopedGui(TGuiBackend& gui);
    ~TScopedGui();
    TScopedGui(const TScopedGui&) = delete;
    TScopedGui& operator=(const TScopedGui&) = delete;

private:
    TGuiBackend* FPrevious;
};

// Message boxes and the input box on the backend in use.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons);
TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType type,
                        const TMsgDlgButtons& buttons);
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// A plain box (no icon, the application title as caption) with an OK button.
void ShowMessage(const std::string& text);

// The GUI thread is the process's initial thread unless SetMainThread() names another one.
bool IsMainThread();
// Makes the calling thread the GUI thread.
void SetMainThread();

// Runs fn on the GUI thread and returns when it has run: at once when called on the GUI thread,
// otherwise the step is queued for the GUI thread, which runs it from its message loop,
// ProcessMessages() or a thread's WaitFor(). An exception thrown by fn reaches the caller.
void Synchronize(const std::function<void()>& fn);

// As above, but gives up when stop is requested before fn has begun; answers whether fn ran. A
// step that has begun is always waited for.
bool Synchronize(const std::function<void()>& fn, std::stop_token stop);

// On the GUI thread: runs the Synchronize steps queued so far; answers whether any ran. Raises
// EThread on another thread. Backends call it from their loop after WakeUp().
bool CheckSynchronize();

// On the GUI thread: keeps running Synchronize steps as they arrive until `until` is requested.
void ServeSynchronize(std::stop_token until);

// A repeating timer on the GUI thread, driven by the backend it was made on, which must outlive
// it. It fires while Enabled, Interval is above 0 and the loop runs; destroying it stops it.
//
//     platform::TTimer timer;
//     timer.OnTimer = [] { Tick(); };
//     timer.SetEnabled(true);          // every 1000 ms
class TTimer {
public:
    explicit TTimer(TGuiBackend& gui = Gui());
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    // Milliseconds between two calls of OnTimer (default 1000); a running timer restarts.
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned intervalMs);

    // Whether the timer runs (default false).
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);

    // Called on the GUI thread each time the interval has passed.
    std::function<void()> OnTimer;

private:
    void Update();

    TGuiBackend& FGui;
    unsigned FInterval = 1000;
    bool FEnabled = false;
    TTimerId FTimerId = 0;
};

}  // namespace platform
