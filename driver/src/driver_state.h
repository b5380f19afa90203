// The driver's process-wide state: one port and one board per process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/interruption.h"
#include "platform/serial_port.h"
#include "pondus.h"
#include "protocol/board_receiver.h"
#include "transmit_lock.h"

namespace pondus {

struct DriverSettings {
    std::string comPort;  // as configured, never cut
    int baudRate = 0;
    int dataBits = 0;
    char parity = 0;
    int stopBits = 0;
    int logWrite = 0;
};

struct DriverState {
    std::atomic<int> currentAdType{AD_TYPE_ZANTOR};
    std::atomic<bool> scaleStopped{true};
    std::atomic<bool> logWrite{false};

    // Guards port, portLost, settings, devicePath, lineSettings and lastOpenError. Held only
    // for moments, never while the port is written or waited on.
    std::mutex portMutex;
    std::shared_ptr<Port> port;
    // The port failed under a running stream and the receive path is reopening it.
    bool portLost = false;
    DriverSettings settings;
    std::string devicePath;  // the device the port was opened on (for reopening)
    LineSettings lineSettings;
    std::string lastOpenError;
    // The setting WeightCheck read by the last openScale (PONDUS_WEIGHT_CHECK_*).
    std::atomic<int> weightCheck{PONDUS_WEIGHT_CHECK_AUTO};

    // One transmission at a time: a flow-control byte, or XOFF (or RTS raised), its pause
    // and a frame, are written as one unit under this lock, so no other thread's byte or
    // RTS change can land inside one. The receive thread takes it only to put a reopened port
    // in place, so that the flow byte it restores comes before any other. Waiters are served
    // in the order they came.
    TransmitLock transmitLock;
    // The call whose transmission holds transmitLock (a stop interrupts it; guarded by a
    // lock of the transmission code's own), and, under transmitLock, what the board's
    // receiver has made of the bytes sent so far.
    Call transmitting;
    BoardReceiver boardReceiver;
    // The flow-control byte last written (XON or XOFF, 0 for none yet), recorded under
    // transmitLock as it goes out, in the order of the line: what a reconnect restores.
    std::atomic<int> lastFlowByte{0};

    // The current reading, replaced whole by the receive path under dataMutex; every
    // replacement wakes the waiters on dataChanged.
    std::mutex dataMutex;
    std::condition_variable dataChanged;
    // Threads waiting on dataChanged, counted under dataMutex: a reading nobody waits for
    // wakes nobody.
    std::atomic<int> readingWaiters{0};
    ScaleData current{};
    bool streamRunning = false;  // under dataMutex: a receive path is running
    // Under dataMutex: the weight of `current` came from the board on the line as it is now;
    // false from a start of the stream or a loss of the line until the next weight frame,
    // and after a count-mode frame.
    bool readingFresh = false;
    // Under dataMutex: valid weight frames confirm `current` (see receive/reading.h): set by
    // each one at lastWeightFrame, cleared by a dropped one, a lost line and a start.
    // weightFrameInterval is the recent interval between them (zero while not known).
    bool readingConfirmed = false;
    std::chrono::steady_clock::time_point lastWeightFrame{};
    std::chrono::steady_clock::duration weightFrameInterval{};
    std::atomic<bool> dataLengthShort{false};

    // Session number captured by the receive thread; filled before sessionReady is set.
    std::mutex sessionMutex;
    char sessionNumber[9]{};
    std::atomic<bool> sessionReady{false};
};

DriverState &driver();

// The open port, or null.
std::shared_ptr<Port> currentPort();

// The port failed under a running stream and is not back yet.
bool portIsLost();

// Puts a port in place of the open one (unit tests install a fake port this way).
void installPort(std::shared_ptr<Port> port);

// Runs an export's body; a C++ exception never crosses the C interface: it becomes the
// export's failure result.
template <class Result, class Body>
Result guarded(Result onFailure, Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

}  // namespace pondus
