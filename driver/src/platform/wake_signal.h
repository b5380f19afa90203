// A wake-up that one thread signals and another waits on, alone or together with the port:
// a stop ends a receive thread's wait for the line, and an interrupted call ends a write
// that waits for a stalled peer. It stays signalled until the waiter consumes it.
#pragma once

#include <cstdint>
#include <string>

namespace pondus {

class WakeSignal {
  public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal &) = delete;
    WakeSignal &operator=(const WakeSignal &) = delete;

    // False when the system gave no object to wait on; error() says why.
    bool valid() const { return handle_ != kNone; }
    const std::string &error() const { return error_; }

    void signal() const;
    // Clears the signal.
    void consume() const;
    // Waits until signalled or until timeoutMs pass (negative: no limit). True when
    // signalled; the signal is consumed.
    bool wait(int timeoutMs) const;

    // The system's object for the platform's own waits (a descriptor or an event handle).
    intptr_t nativeHandle() const { return handle_; }
    static constexpr intptr_t kNone = -1;

  private:
    intptr_t handle_ = kNone;
    std::string error_;
};

}  // namespace pondus
