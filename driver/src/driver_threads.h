// The driver's own threads: the receive thread and the traffic poster. Both call the
// application's post, which may call any export, so such a thread must never wait for good
// for the other one (or for a lock whose holder waits for it). The rule that makes every
// combination safe: whoever waits for a driver thread to end first asks it to end, and a
// driver thread's own waits for another driver thread, or for the locks that are held while
// one is waited for, end as soon as its own end has been asked for.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace pondus {

// Marks the calling thread as a driver thread for as long as it runs; ending is the flag that
// says its end has been asked for.
void enterDriverThread(const std::atomic<bool> *ending);

// Whether the calling thread is one of the driver's own.
bool onDriverThread();

// Whether the calling thread is a driver thread whose end has been asked for.
bool thisDriverThreadEnding();

// Waits until done() holds. On an application thread it simply waits; on a driver thread it
// gives up once that thread's own end has been asked for. Returns done().
template <class Done>
bool waitUnlessEnding(Done &&done) {
    while (!done()) {
        if (thisDriverThreadEnding()) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Locks a mutex that is held while a driver thread is waited for: an application thread
// waits for it; a driver thread gives up once its own end has been asked for (the lock then
// stays free and owns_lock() is false).
template <class Mutex>
std::unique_lock<Mutex> lockUnlessEnding(Mutex &mutex) {
    std::unique_lock<Mutex> lock(mutex, std::defer_lock);
    if (!onDriverThread()) {
        lock.lock();
        return lock;
    }
    while (!lock.try_lock()) {
        if (thisDriverThreadEnding()) return lock;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return lock;
}

// Called once, when the first driver thread is about to start: at exit() the driver asks
// its threads to end and waits a moment for those that are not the caller. A thread still
// running then is left to the end of the process; exit() never becomes abort().
void endDriverThreadsAtExit();

}  // namespace pondus
