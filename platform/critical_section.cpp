#include "platform/critical_section.h"

#include "platform/exception.h"

namespace platform {

void TCriticalSection::Enter() {
    FMutex.lock();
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
    if (--FCount == 0) FOwner.store(std::thread::id{});
    FMutex.unlock();
}

}  // namespace platform
