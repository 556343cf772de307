/*
 * Implements TQtGui. The constructor picks the usable Qt platforms and starts the QApplication.
 * FContext, a plain QObject made on the GUI thread, receives everything queued from other threads
 * and parents every timer. Run nests QEventLoops tracked in FLoops until Terminate sets
 * FTerminated. Each callback from Qt passes through Shield, which stores an exception in FPending
 * and exits the innermost loop, so that Run or ProcessMessages can throw it again. Timers are
 * entries in FTimers under FTimerMutex: they may be started or stopped on any thread, but are
 * armed and destroyed on the GUI thread through OnGui.
 */
#include "platform/qt/qt_backend.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/qt/display_probe.h"
#include "platform/qt/main_window.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_gui.h"
#include "platform/qt/x_server_probe.h"

namespace platform::qt {

namespace {

// Sets an environment variable for the object's lifetime.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::string& value) : FName(name) {
        // The old value is saved before it is overwritten, so the destructor can restore it; a
        // variable that was unset becomes unset again.
        if (const char* old = std::getenv(name)) FOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv() {
        if (FOld) {
            setenv(FName, FOld->c_str(), 1);
        } else {
            unsetenv(FName);
        }
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    // Not copied: name must outlive the object, as the literal passed below does.
    const char* FName;
    std::optional<std::string> FOld;
};

std::string Join(const std::vector<std::string>& parts, char separator) {
    std::string joined;
    for (const auto& part : parts) {
        // Separators go only between parts: {"a", "b"} joined with ';' gives "a;b".
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

}  // namespace

struct TQtGui::TTimerEntry {
    std::function<void()> OnTimer;
    // Owned by FContext, so that it goes with the backend even when the deferred deletion
    // below never runs; deferred because the entry may die inside the timer's own signal.
    QPointer<QTimer> Timer;
    bool Running = false;  // OnTimer is on the stack: no nested call of it

    // Runs wherever the last shared_ptr dies, which StopTimer and the destructor keep on the GUI
    // thread.
    ~TTimerEntry() {
        if (Timer) {
            Timer->stop();
            Timer->deleteLater();
        }
    }
};

TQtGui::TQtGui(int& argc, char** argv, TPlatformUse use) {
    if (!IsMainThread()) throw EThread("The Qt backend must be created on the GUI thread");
    if (QCoreApplication::instance() != nullptr) {
        throw EInvalidOperation("A Qt application exists already");
    }
    auto platforms = UsablePlatforms(use);
    if (platforms.empty()) throw EInvalidOperation("No display to show a window on");
    {
        // Only the platforms that answered: Qt aborts when the first one it tries fails alone.
        TScopedEnv platform("QT_QPA_PLATFORM", Join(platforms, ';'));
        // QApplication reads QT_QPA_PLATFORM while it is constructed; leaving the scope right
        // after restores the variable for any later reader of the environment.
        FApplication = std::make_unique<QApplication>(argc, argv);
    }
    // The connection held by XServerAdmits is closed only after the QApplication has been
    // constructed.
    ReleaseXServerProbe();
    // Message boxes shown without the main window are last windows too; only closing the main
    // window ends the loop.
    FApplication->setQuitOnLastWindowClosed(false);
    // Made after the QApplication and on this thread, which fixes the thread OnGuiThread compares
    // against.
    FContext = std::make_unique<QObject>();
}

TQtGui::~TQtGui() {
    {
        // Teardown order: entries first, then FContext with the QTimers parented to it, then the
        // application, which must outlive every QObject.
        std::lock_guard lock(FTimerMutex);
        FTimers.clear();
    }
    FContext.reset();
    FApplication.reset();
}

bool TQtGui::OnGuiThread() const {
    return QThread::currentThread() == FContext->thread();
}

void TQtGui::OnGui(std::function<void()> fn) {
    if (OnGuiThread()) {
        fn();
    } else {
        // Queued events run when the GUI thread next processes events, in the order they were
        // posted.
        QMetaObject::invokeMethod(FContext.get(), std::move(fn), Qt::QueuedConnection);
    }
}

void TQtGui::Shield(const std::function<void()>& fn) noexcept {
    try {
        fn();
    } catch (...) {
        // A deque keeps several exceptions; RethrowPending raises the oldest, and the rest wait
        // for later calls.
        FPending.push_back(std::current_exception());
        // Only the innermost loop exits: the Run() around it rethrows, and outer loops keep
        // running.
        if (!FLoops.empty()) FLoops.back()->exit();
    }
}

void TQtGui::RethrowPending() {
    if (FPending.empty()) return;
    std::exception_ptr error = FPending.front();
    FPending.pop_front();
    std::rethrow_exception(error);
}

void TQtGui::ProcessMessages() {
    if (!OnGuiThread()) {
        throw EThread("ProcessMessages called from a thread that is not the GUI thread");
    }
    // The order matters: Qt events first, then the Synchronize queue, then any exception either of
    // them left.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    CheckSynchronize();
    RethrowPending();
}

void TQtGui::Run() {
    if (!IsMainThread() || !OnGuiThread()) {
        throw EThread("The message loop must run on the GUI thread");
    }
    // Raises an exception kept before the loop started.
    RethrowPending();
    // A fresh loop starts after every exit, whether the exit came from Shield or from elsewhere,
    // until Terminate has set FTerminated.
    while (!FTerminated) {
        QEventLoop loop;
        FLoops.push_back(&loop);
        // Pops the loop even when RethrowPending throws, so FLoops always lists only loops that
        // are running.
        struct TPop {
            std::vector<QEventLoop*>& Loops;
            ~TPop() { Loops.pop_back(); }
        } pop{FLoops};
        loop.exec();
        RethrowPending();
    }
}

void TQtGui::ExitLoops() {
    for (QEventLoop* loop : FLoops) loop->exit();
}

void TQtGui::Terminate() {
    // The flag is set before the loops are told to exit, so each Run sees it when its loop
    // returns; ExitLoops goes through OnGui because FLoops belongs to the GUI thread.
    FTerminated = true;
    OnGui([this] { ExitLoops(); });
}

bool TQtGui::Terminated() const {
    return FTerminated;
}

TTimerId TQtGui::StartTimer(unsigned intervalMs, std::function<void()> onTimer) {
    auto entry = std::make_shared<TTimerEntry>();
    entry->OnTimer = std::move(onTimer);
    TTimerId id;
    {
        std::lock_guard lock(FTimerMutex);
        id = FNextTimerId++;
        FTimers.emplace(id, std::move(entry));
    }
    // The id is returned before the QTimer exists; a StopTimer in between removes the entry, and
    // ArmTimer then does nothing.
    OnGui([this, id, intervalMs] { ArmTimer(id, intervalMs); });
    return id;
}

void TQtGui::ArmTimer(TTimerId id, unsigned intervalMs) {
    std::shared_ptr<TTimerEntry> entry;
    {
        std::lock_guard lock(FTimerMutex);
        auto found = FTimers.find(id);
        if (found == FTimers.end()) return;  // stopped before it was armed
        entry = found->second;
    }
    entry->Timer = new QTimer(FContext.get());
    // setInterval takes an int: 0 becomes 1 ms, and values above INT_MAX become INT_MAX.
    entry->Timer->setInterval(static_cast<int>(std::clamp(intervalMs, 1u, unsigned{INT_MAX})));
    // The connection holds only a weak reference, so a timeout already queued after StopTimer
    // finds nothing and returns.
    std::weak_ptr<TTimerEntry> weak = entry;
    QObject::connect(entry->Timer, &QTimer::timeout, FContext.get(), [this, weak] {
        // Held here: the callback may stop its own timer.
        auto fired = weak.lock();
        // Ticks that arrive while OnTimer runs a nested loop, such as a box or ProcessMessages,
        // are dropped rather than nested.
        if (!fired || fired->Running) return;
        fired->Running = true;
        Shield(fired->OnTimer);
        fired->Running = false;
    });
    entry->Timer->start();
}

void TQtGui::StopTimer(TTimerId id) {
    std::shared_ptr<TTimerEntry> entry;
    {
        std::lock_guard lock(FTimerMutex);
        auto found = FTimers.find(id);
        if (found == FTimers.end()) return;
        // The entry leaves the map under the lock but dies outside it.
        entry = std::move(found->second);
        FTimers.erase(found);
    }
    // The QTimer belongs to the GUI thread: the entry must die there.
    OnGui([entry = std::move(entry)]() mutable { entry.reset(); });
}

void TQtGui::WakeUp() {
    // Only one wake is queued at a time: calls made before it runs are merged into it.
    if (FWakePosted.exchange(true)) return;
    QMetaObject::invokeMethod(
        FContext.get(),
        [this] {
            // Cleared before CheckSynchronize runs, so a WakeUp made during it queues a new wake.
            FWakePosted = false;
            Shield([] { CheckSynchronize(); });
        },
        Qt::QueuedConnection);
}

QWidget* TQtGui::BoxParent() const {
    // The QPointer is null once the widget is deleted; a hidden or missing main window leaves
    // boxes without a parent.
    return FMainWidget && FMainWidget->isVisible() ? FMainWidget.data() : nullptr;
}

TModalResult TQtGui::DoMessageDlg(const std::string& caption, const std::string& text,
                                  TMsgDlgType type, const TMsgDlgButtons& buttons) {
    return ShowMessageBox(BoxParent(), caption, text, type, buttons);
}

bool TQtGui::DoInputQuery(const std::string& caption, const std::string& prompt,
                          std::string& value) {
    return ShowInputBox(BoxParent(), caption, prompt, value);
}

std::unique_ptr<TMainWindow> TQtGui::CreateMainWindow(const TMainWindowLayout& layout) {
    return MakeMainWindow(*this, layout);
}

std::unique_ptr<TGuiBackend> MakeQtGui(int& argc, char** argv, TPlatformUse use) {
    return std::make_unique<TQtGui>(argc, argv, use);
}

}  // namespace platform::qt
