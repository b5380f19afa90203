/*
 * Calls that begin between two interruptions share one token. An interruption first puts a fresh
 * token in place and then interrupts the old one, which lives on for as long as a call holds it.
 */
#include "platform/interruption.h"

#include <chrono>

namespace pondus {
namespace {

std::mutex tokenMutex;

Call &currentToken() {
    static Call &token = *new Call(std::make_shared<CallToken>());  // never destroyed
    return token;
}

}  // namespace

CallToken::CallToken() = default;

CallToken::~CallToken() = default;

bool CallToken::pause(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return interrupted(); });
}

void CallToken::interrupt() {
    {
        // The flag is set under the mutex that pause() holds while it checks, so the wake-up
        // cannot fall between that check and its sleep and be lost.
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
    wake_.signal();
}

Call beginCall() {
    std::lock_guard<std::mutex> lock(tokenMutex);
    return currentToken();
}

void interruptCalls() {
    Call previous;
    {
        std::lock_guard<std::mutex> lock(tokenMutex);
        previous = currentToken();
        currentToken() = std::make_shared<CallToken>();
    }
    previous->interrupt();
}

}  // namespace pondus
