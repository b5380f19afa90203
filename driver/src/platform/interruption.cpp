#include "platform/interruption.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

namespace pondus {
namespace {

std::mutex tokenMutex;

Call &currentToken() {
    static Call &token = *new Call(std::make_shared<CallToken>());  // never destroyed
    return token;
}

}  // namespace

CallToken::CallToken() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CallToken::~CallToken() {
    if (fd_ >= 0) close(fd_);
}

bool CallToken::pause(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return interrupted(); });
}

void CallToken::interrupt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
    if (fd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = write(fd_, &one, sizeof one);
    }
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
