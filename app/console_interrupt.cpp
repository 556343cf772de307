#include "app/console_interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <iostream>

#include "platform/gui.h"

namespace tallyport {

namespace {

constexpr char kInterrupt = 'i';
constexpr char kTerminate = 't';
constexpr char kHangUp = 'h';
constexpr char kQuit = 'q';

// The write end of the live object's pipe: a signal handler may only write to a descriptor.
std::atomic<int> gInterruptPipe{-1};
struct sigaction gPreviousAction {};
struct sigaction gPreviousTerm {};
struct sigaction gPreviousHup {};

void OnSignal(int signal) {
    int fd = gInterruptPipe.load();
    if (fd < 0) return;
    int savedErrno = errno;
    const char code = signal == SIGINT ? kInterrupt : signal == SIGTERM ? kTerminate : kHangUp;
    [[maybe_unused]] ssize_t written = write(fd, &code, 1);
    errno = savedErrno;
}

bool IsTermination(char code) {
    return code == kTerminate || code == kHangUp;
}

}  // namespace

TConsoleInterrupt::TConsoleInterrupt(std::function<void()> onInterrupt,
                                     std::function<void(unsigned)> onHandled,
                                     std::function<void(int)> onTerminate)
    : FOnInterrupt(std::move(onInterrupt)),
      FOnHandled(std::move(onHandled)),
      FOnTerminate(std::move(onTerminate)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw platform::EInvalidOperation("Cannot create the interrupt pipe");
    FReadEnd = fds[0];
    FWriteEnd = fds[1];
    // The handler must never block, not even on a pipe that nobody drains.
    fcntl(FWriteEnd, F_SETFL, fcntl(FWriteEnd, F_GETFL) | O_NONBLOCK);

    int expected = -1;
    if (!gInterruptPipe.compare_exchange_strong(expected, FWriteEnd)) {
        close(FReadEnd);
        close(FWriteEnd);
        throw platform::EInvalidOperation("Ctrl+C is already taken by another TConsoleInterrupt");
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A terminal read in progress (a question being answered) goes on after the interrupt.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &gPreviousAction);
    if (FOnTerminate) {
        sigaction(SIGTERM, &action, &gPreviousTerm);
        sigaction(SIGHUP, &action, &gPreviousHup);
    }

    FWatcher = std::jthread([this](std::stop_token stop) { Watch(stop); });
}

TConsoleInterrupt::~TConsoleInterrupt() {
    sigaction(SIGINT, &gPreviousAction, nullptr);
    if (FOnTerminate) {
        sigaction(SIGTERM, &gPreviousTerm, nullptr);
        sigaction(SIGHUP, &gPreviousHup, nullptr);
    }
    gInterruptPipe.store(-1);
    FWatcher.request_stop();  // gives up a request that waits for the GUI thread
    [[maybe_unused]] ssize_t written = write(FWriteEnd, &kQuit, 1);
    FWatcher.join();
    close(FReadEnd);
    close(FWriteEnd);
}

void TConsoleInterrupt::Watch(std::stop_token stop) {
    for (;;) {
        char signal = 0;
        ssize_t got = read(FReadEnd, &signal, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || signal == kQuit || stop.stop_requested()) return;
        if (IsTermination(signal)) {
            Terminate(signal, stop);
            continue;
        }

        try {
            platform::Synchronize(FOnInterrupt, stop);
        } catch (const std::exception& e) {
            // Nobody else waits for the request: say why it failed rather than end the process.
            std::cerr << "Ctrl+C: " << e.what() << std::endl;
        }

        // Interrupts that came while the request waited or ran belong to it; a termination
        // does not.
        unsigned dropped = 0;
        pollfd pending{FReadEnd, POLLIN, 0};
        while (poll(&pending, 1, 0) > 0 && (pending.revents & POLLIN) != 0) {
            if (read(FReadEnd, &signal, 1) <= 0 || signal == kQuit) return;
            if (IsTermination(signal)) {
                Terminate(signal, stop);
            } else {
                ++dropped;
            }
        }
        if (FOnHandled) FOnHandled(dropped);
    }
}

void TConsoleInterrupt::Terminate(char code, std::stop_token stop) {
    const int signal = code == kTerminate ? SIGTERM : SIGHUP;
    try {
        platform::Synchronize([&] { FOnTerminate(signal); }, stop);
    } catch (const std::exception& e) {
        std::cerr << "SIGTERM/SIGHUP: " << e.what() << std::endl;
    }
}

}  // namespace tallyport
