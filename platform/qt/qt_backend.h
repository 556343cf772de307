// The Qt backend itself, shared by the files of this folder (the program sees only qt_gui.h).
// It owns the QApplication: windows and timers made through it must go before it does.
//
//     TQtGui gui(argc, argv);
//     platform::TScopedGui scoped(gui);
//     gui.StartTimer(100, [&] { gui.Terminate(); });
//     gui.Run();
//
// Qt must not see a C++ exception pass through its frames, so everything Qt calls back into
// (timers, paint and close events, Synchronize steps) runs inside Shield(): an exception is kept
// and thrown again where our own caller resumes (Run(), ProcessMessages(), Close(), ...).
#pragma once

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gui.h"
#include "platform/qt/qt_gui.h"

class QEventLoop;
class QWidget;

namespace platform::qt {

class TQtGui : public TGuiBackend {
public:
    // Creates the QApplication on the platforms of UsablePlatforms(use). Raises EThread off the
    // GUI thread and EInvalidOperation when no platform is usable.
    TQtGui(int& argc, char** argv, TPlatformUse use = TPlatformUse::Any);
    ~TQtGui() override;

    void ProcessMessages() override;
    void Run() override;
    void Terminate() override;
    bool Terminated() const override;
    TTimerId StartTimer(unsigned intervalMs, std::function<void()> onTimer) override;
    void StopTimer(TTimerId id) override;
    void WakeUp() override;
    std::unique_ptr<TMainWindow> CreateMainWindow(const TMainWindowLayout& layout) override;

    // Runs fn where Qt called us: an exception is kept for RethrowPending() and ends the
    // innermost Run() so that it can raise it.
    void Shield(const std::function<void()>& fn) noexcept;
    // Raises the oldest exception that Shield() kept, if any.
    void RethrowPending();

    // The window that boxes are shown over while it is visible (nullptr: none).
    void SetMainWidget(QWidget* widget) { FMainWidget = widget; }

protected:
    TModalResult DoMessageDlg(const std::string& caption, const std::string& text, TMsgDlgType type,
                              const TMsgDlgButtons& buttons) override;
    bool DoInputQuery(const std::string& caption, const std::string& prompt,
                      std::string& value) override;

private:
    struct TTimerEntry;

    bool OnGuiThread() const;
    // Runs fn on the GUI thread: now when called there, else queued in call order.
    void OnGui(std::function<void()> fn);
    void ExitLoops();
    void ArmTimer(TTimerId id, unsigned intervalMs);
    QWidget* BoxParent() const;

    std::unique_ptr<QApplication> FApplication;
    std::unique_ptr<QObject> FContext;  // receives the calls queued from other threads

    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FWakePosted{false};
    std::vector<QEventLoop*> FLoops;  // the running Run() loops, innermost last
    std::deque<std::exception_ptr> FPending;

    std::mutex FTimerMutex;  // StartTimer() and StopTimer() may come from any thread
    TTimerId FNextTimerId = 1;
    std::map<TTimerId, std::shared_ptr<TTimerEntry>> FTimers;

    QPointer<QWidget> FMainWidget;
};

}  // namespace platform::qt
