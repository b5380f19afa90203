/*
 * Each driver thread records the flag that asks for its end, and the header's waits poll it. An
 * application thread's pointer stays null, so it is never told to give up.
 */
#include "driver_threads.h"

#include <cstdlib>

#include "receive.h"
#include "traffic.h"

namespace pondus {
namespace {

thread_local const std::atomic<bool> *endingOfThisThread = nullptr;

}  // namespace

void enterDriverThread(const std::atomic<bool> *ending) {
    endingOfThisThread = ending;
}

bool onDriverThread() {
    return endingOfThisThread != nullptr;
}

bool thisDriverThreadEnding() {
    return endingOfThisThread && endingOfThisThread->load(std::memory_order_acquire);
}

void endDriverThreadsAtExit() {
    static std::once_flag registered;
    // Later driver threads may call this again, but the exit handler is registered once.
    std::call_once(registered, [] {
        std::atexit([] {
            endTrafficPosterAtExit();
            endReceivePathAtExit();
        });
    });
}

}  // namespace pondus
