// A lock that the thread holding it may enter again, as the process-wide lock of the engine
// needs: its holder may pump GUI messages, and an event handler run from there may enter it.
//
//     platform::TCriticalSection lock;
//     {
//         platform::TCriticalSectionLock guard(lock);   // Enter() ... Leave()
//         ...
//     }
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

class TCriticalSection {
public:
    TCriticalSection() = default;
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    // Waits until no other thread holds the section, then holds it once more.
    void Enter();
    // Holds the section when that is possible without waiting; answers whether it now holds it.
    bool TryEnter();
    // Gives up one Enter(); raises EThread when the calling thread does not hold the section.
    void Leave();

    // The threads that wait in Enter() because another thread holds the section, so that a test
    // can see a thread blocked on it instead of sleeping and guessing. AwaitWaiters() returns once
    // at least `count` threads wait.
    unsigned Waiters() const;
    void AwaitWaiters(unsigned count) const;

private:
    std::recursive_mutex FMutex;
    std::atomic<std::thread::id> FOwner{};
    unsigned FCount = 0;  // only the owner touches it

    mutable std::mutex FWaitersMutex;
    mutable std::condition_variable FWaitersChanged;
    unsigned FWaiters = 0;
};

// Holds a critical section for its own lifetime.
class TCriticalSectionLock {
public:
    explicit TCriticalSectionLock(TCriticalSection& section) : FSection(section) {
        FSection.Enter();
    }
    ~TCriticalSectionLock() { FSection.Leave(); }
    TCriticalSectionLock(const TCriticalSectionLock&) = delete;
    TCriticalSectionLock& operator=(const TCriticalSectionLock&) = delete;

private:
    TCriticalSection& FSection;
};

}  // namespace platform
