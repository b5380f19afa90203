// The serial port as the rest of the driver sees it: a small interface, so that the
// system's port (termios or Win32) and the unit tests' fake port are interchangeable.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wake_signal.h"

namespace pondus {

struct LineSettings {
    int baudRate = 38400;
    int dataBits = 8;
    char parity = 'E';  // 'E', 'O', 'M', 'S'; anything else: none
    int stopBits = 1;   // code 0 or 1: one stop bit, 2: two (1.5 with 5 data bits)
    // The host raises RTS only while it sends a write frame (the Orvel board): the port
    // opens with RTS dropped.
    bool keyedRts = false;
};

// Result of one read from the port.
enum class ReadStatus { Data, Nothing, Closed };

// Result of a wait for input: bytes (or a failure of the port, which the next read
// reports), the wake-up, or the time-out.
enum class InputWait { Ready, Woken, TimedOut };

class Port {
public:
    virtual ~Port() = default;
    // Sleeps until input arrives, the port fails, the wake-up is signalled (it is then
    // consumed) or timeoutMs pass (negative: no limit). The wake-up wins over input.
    virtual InputWait waitForInput(const WakeSignal &wake, int timeoutMs) = 0;
    // Writes the bytes, waiting while the system's buffer is full until the deadline: a peer
    // that takes nothing makes it stop instead of hang. A signalled cancel (when not null)
    // ends the wait at once. Returns how many bytes the port took: all of them, or the
    // first ones of a write that was cut short.
    virtual size_t write(const uint8_t *data, size_t size, const WakeSignal *cancel,
                         std::chrono::steady_clock::time_point deadline) = 0;
    // How long a write of `bytes` may wait for a peer that does not take them: 2 s plus the
    // bytes' time on the wire.
    virtual std::chrono::milliseconds writeTimeLimit(size_t bytes) const = 0;
    // Writes every byte within the write time limit of their count. False on failure.
    bool writeAll(const uint8_t *data, size_t size, const WakeSignal *cancel) {
        return write(data, size, cancel,
                     std::chrono::steady_clock::now() + writeTimeLimit(size)) == size;
    }
    // Reads what has arrived, at most capacity bytes, without waiting. On Data, *count
    // holds the number of bytes read (at least 1) and *anyDamaged whether any of them
    // arrived damaged: a parity or framing error, or a break. Only then is damaged[] written,
    // damaged[i] 1 for each such byte (both arrays hold capacity bytes): the usual read of
    // clean bytes costs no second pass over them.
    virtual ReadStatus readAvailable(uint8_t *buffer, uint8_t *damaged, size_t capacity,
                                     size_t *count, bool *anyDamaged) = 0;
    // Drops whatever has arrived and not been read yet.
    virtual void discardInput() = 0;
    // Waits until every byte written has left the port, bounded as writeAll is.
    virtual void drain(const WakeSignal *cancel) = 0;
    // Raises or drops RTS; a port without modem lines ignores it.
    virtual void setRts(bool raised) = 0;
};

// The system's name for a port name: on Linux "COMn" (n from 1) names /dev/ttyS<n-1>, on
// Windows \\.\COMn; anything else is used as it stands. Empty when the name is a COM name
// with a bad number.
std::string devicePathFor(const std::string &portName);

struct OpenResult {
    std::unique_ptr<Port> port;  // null on failure
    std::string error;           // why the open failed, one short English sentence
};

// "COMn" (any case) with n from 1: the number; -1 for "COM" and more that is no such
// number; 0 for every other name.
int comPortNumber(const std::string &portName);

// Opens a serial device exclusively, in raw mode with the given line settings.
OpenResult openSerialPort(const std::string &devicePath, const LineSettings &settings);

// How long a write of `bytes` may wait for a peer that does not take them: 2 s plus the
// bytes' time on the wire at these settings.
std::chrono::milliseconds writeTimeLimit(const LineSettings &settings, size_t bytes);

// Why a port would refuse these settings, checked before it is touched: the baud rate (which
// the system's port judges: baudRateTaken), the data bits, the stop-bit code. Empty when none.
std::string refusedLineSettings(const LineSettings &settings, bool baudRateTaken);

// The stop-bit code is checked before the port is touched.
inline bool validStopBitCode(int code) { return static_cast<unsigned>(code) <= 2u; }

}  // namespace pondus
