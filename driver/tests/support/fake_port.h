// A port that records every byte written and every RTS change with its time, and
// delivers bytes a test queues for reading.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/serial_port.h"

namespace pondus::test {

using Clock = std::chrono::steady_clock;

struct LineEvent {
    enum Kind { Byte, Drained, RtsUp, RtsDown } kind;
    uint8_t byte;
    Clock::time_point at;
};

class FakePort final : public Port {
public:
    // Nothing ever arrives: the wait ends by the wake-up or the time-out.
    InputWait waitForInput(const WakeSignal &wake, int timeoutMs) override {
        return wake.wait(timeoutMs) ? InputWait::Woken : InputWait::TimedOut;
    }
    size_t write(const uint8_t *data, size_t size, const WakeSignal *cancel,
                 std::chrono::steady_clock::time_point deadline) override;
    std::chrono::milliseconds writeTimeLimit(size_t) const override {
        return std::chrono::seconds(2);
    }
    ReadStatus readAvailable(uint8_t *buffer, uint8_t *damaged, size_t capacity,
                             size_t *count, bool *anyDamaged) override;
    void discardInput() override {}
    void drain(const WakeSignal *cancel) override;
    void setRts(bool raised) override;

    std::vector<LineEvent> events() const;
    std::vector<uint8_t> written() const;
    bool failWrites = false;
    // Called with every whole transmission, after it is recorded (outside the lock).
    std::function<void(const std::vector<uint8_t> &)> onWrite;

private:
    mutable std::mutex mutex_;
    std::vector<LineEvent> events_;
};

}  // namespace pondus::test
