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
constexpr char kQuit = 'q';

// The write end of the live object's pipe: a signal handler may only write to a descriptor.
std::atomic<int> gInterruptPipe{-1};
struct sigaction gPreviousAction {};

void OnSigInt(int) {
    int fd = gInterruptPipe.load();
    if (fd < 0) return;
    int savedErrno = errno;
    [[maybe_unused]] ssize_t written = write(fd, &kInterrupt, 1);
    errno = savedErrno;
}

}  // namespace

TConsoleInterrupt::TConsoleInterrupt(std::function<void()> onInterrupt,
                                     std::function<void(unsigned)> onHandled)
    : FOnInterrupt(std::move(onInterrupt)), FOnHandled(std::move(onHandled)) {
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
    action.sa_handler = OnSigInt;
    sigemptyset(&action.sa_mask);
    // A terminal read in progress (a question being answered) goes on after the interrupt.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &gPreviousAction);

    FWatcher = std::jthread([this](std::stop_token stop) { Watch(stop); });
}

TConsoleInterrupt::~TConsoleInterrupt() {
    sigaction(SIGINT, &gPreviousAction, nullptr);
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

        try {
            platform::Synchronize(FOnInterrupt, stop);
        } catch (const std::exception& e) {
            // Nobody else waits for the request: say why it failed rather than end the process.
            std::cerr << "Ctrl+C: " << e.what() << std::endl;
        }

        // Interrupts that came while the request waited or ran belong to it.
        unsigned dropped = 0;
        pollfd pending{FReadEnd, POLLIN, 0};
        while (poll(&pending, 1, 0) > 0 && (pending.revents & POLLIN) != 0) {
            if (read(FReadEnd, &signal, 1) <= 0 || signal == kQuit) return;
            ++dropped;
        }
        if (FOnHandled) FOnHandled(dropped);
    }
}

}  // namespace tallyport
