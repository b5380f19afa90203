/*
 * Turns the calls the driver makes on its port into timestamped entries of one list, so a test can
 * check the order of bytes, drains and RTS changes. Reading delivers nothing, and one mutex guards
 * the list.
 */
#include "support/fake_port.h"

namespace pondus::test {

size_t FakePort::write(const uint8_t *data, size_t size, const WakeSignal *, Clock::time_point) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A refused write leaves no event and skips the callback.
        if (failWrites) return 0;
        const auto now = Clock::now();
        for (size_t i = 0; i < size; ++i) events_.push_back({LineEvent::Byte, data[i], now});
    }
    // The lock is released by now, so the callback may call written() or events() without
    // deadlocking.
    if (onWrite) onWrite(std::vector<uint8_t>(data, data + size));
    return size;
}

ReadStatus FakePort::readAvailable(uint8_t *, uint8_t *, size_t, size_t *count,
                                   bool *anyDamaged) {
    *count = 0;
    *anyDamaged = false;
    return ReadStatus::Nothing;
}

void FakePort::drain(const WakeSignal *) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({LineEvent::Drained, 0, Clock::now()});
}

void FakePort::setRts(bool raised) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({raised ? LineEvent::RtsUp : LineEvent::RtsDown, 0, Clock::now()});
}

std::vector<LineEvent> FakePort::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<uint8_t> FakePort::written() const {
    std::vector<uint8_t> bytes;
    for (const LineEvent &event : events()) {
        if (event.kind == LineEvent::Byte) bytes.push_back(event.byte);
    }
    return bytes;
}

}  // namespace pondus::test
