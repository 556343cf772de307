/*
 * Wraps a recursive mutex so that Enter, TryEnter and Leave also record the owning thread and a
 * hold count, which lets Leave reject a thread that does not hold the section. Threads blocked in
 * Enter are counted under a separate mutex and condition variable, which Waiters and AwaitWaiters
 * read.
 */
#include "platform/critical_section.h"

#include "platform/exception.h"

namespace platform {

void TCriticalSection::Enter() {
    if (!FMutex.try_lock()) {
        // Another thread holds it: wait, counted as a waiter meanwhile.
        struct TWaiting {
            TCriticalSection& Section;
            // The count rises before the thread blocks and falls in the destructor at the end of
            // the if block, only after FMutex.lock has returned, so AwaitWaiters sees the thread
            // for the whole time it is blocked.
            explicit TWaiting(TCriticalSection& section) : Section(section) {
                {
                    std::lock_guard lock(Section.FWaitersMutex);
                    ++Section.FWaiters;
                }
                Section.FWaitersChanged.notify_all();
            }
            ~TWaiting() {
                {
                    std::lock_guard lock(Section.FWaitersMutex);
                    --Section.FWaiters;
                }
                Section.FWaitersChanged.notify_all();
            }
        } waiting(*this);
        FMutex.lock();
    }
    FOwner.store(std::this_thread::get_id());
    ++FCount;
}

bool TCriticalSection::TryEnter() {
    if (!FMutex.try_lock()) return false;
    FOwner.store(std::this_thread::get_id());
    ++FCount;
    return true;
}

void TCriticalSection::Leave() {
    // Unlocking a mutex that this thread does not own is undefined; say so instead.
    if (FOwner.load() != std::this_thread::get_id()) {
        throw EThread("Critical section left by a thread that does not hold it");
    }
    // The owner is cleared only when the last nested hold is released, so an outer Leave by the
    // same thread still passes the check above.
    if (--FCount == 0) FOwner.store(std::thread::id{});
    FMutex.unlock();
}

unsigned TCriticalSection::Waiters() const {
    std::lock_guard lock(FWaitersMutex);
    return FWaiters;
}

void TCriticalSection::AwaitWaiters(unsigned count) const {
    std::unique_lock lock(FWaitersMutex);
    FWaitersChanged.wait(lock, [&] { return FWaiters >= count; });
}

}  // namespace platform
