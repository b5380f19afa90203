// The serial port on Win32: \\.\COMn opened exclusively for overlapped I/O, the four line
// settings in a DCB, reads woken by WaitCommEvent(EV_RXCHAR) or the caller's wake-up event,
// writes bounded by a deadline, RTS by EscapeCommFunction, damaged bytes from ClearCommError.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/serial_port.h"

namespace pondus {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The name a user knows: COM3 rather than \\.\COM3.
std::string shownName(const std::string &devicePath) {
    return devicePath.rfind("\\\\.\\", 0) == 0 ? devicePath.substr(4) : devicePath;
}

std::string systemMessage(DWORD error) {
    char text[256] = {};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    if (message.empty()) message = "system error " + std::to_string(error);
    return message;
}

// One place that turns the error of a failed open into a sentence for the user.
std::string openErrorText(const std::string &devicePath, DWORD error) {
    const std::string name = shownName(devicePath);
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_UNIT:
            return "no such port: " + name + " does not exist on this computer";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return name + " is busy: another program has it open";
        default:
            return "cannot open " + name + ": " + systemMessage(error);
    }
}

HANDLE eventOf(const WakeSignal *wake) {
    return wake && wake->valid() ? reinterpret_cast<HANDLE>(wake->nativeHandle()) : nullptr;
}

DWORD millisecondsUntil(SteadyClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() <= 0 ? 0 : static_cast<DWORD>(left.count());
}

// A manual-reset event for one kind of overlapped operation.
class Event {
  public:
    Event() : handle_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() {
        if (handle_) CloseHandle(handle_);
    }
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;
    HANDLE handle() const { return handle_; }

  private:
    HANDLE handle_;
};

class Win32Port final : public Port {
  public:
    Win32Port(HANDLE handle, const LineSettings &settings) : handle_(handle), settings_(settings) {}
    ~Win32Port() override {
        // Ends a pending event wait before its OVERLAPPED goes away.
        SetCommMask(handle_, 0);
        CancelIo(handle_);
        if (eventWaitPending_) {
            DWORD ignored = 0;
            GetOverlappedResult(handle_, &eventWait_, &ignored, TRUE);
        }
        CloseHandle(handle_);
    }

    bool ready() const { return readEvent_.handle() && writeEvent_.handle() && commEvent_.handle(); }

    InputWait waitForInput(const WakeSignal &wake, int timeoutMs) override {
        const HANDLE wakeEvent = eventOf(&wake);
        if (wakeEvent && WaitForSingleObject(wakeEvent, 0) == WAIT_OBJECT_0) {
            wake.consume();
            return InputWait::Woken;
        }
        if (inputOrTrouble()) return InputWait::Ready;
        if (!eventWaitPending_) {
            ResetEvent(commEvent_.handle());
            eventWait_ = OVERLAPPED{};
            eventWait_.hEvent = commEvent_.handle();
            if (WaitCommEvent(handle_, &eventMask_, &eventWait_)) return InputWait::Ready;
            if (GetLastError() != ERROR_IO_PENDING) return InputWait::Ready;  // the read reports it
            eventWaitPending_ = true;
            // Bytes that came between the look above and the wait's start raise no event.
            if (inputOrTrouble()) return InputWait::Ready;
        }
        HANDLE handles[2] = {commEvent_.handle(), wakeEvent};
        const DWORD count = wakeEvent ? 2 : 1;
        const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        const DWORD result = WaitForMultipleObjects(count, handles, FALSE, limit);
        if (result == WAIT_OBJECT_0 + 1) {
            wake.consume();
            return InputWait::Woken;
        }
        if (result == WAIT_OBJECT_0) {
            DWORD ignored = 0;
            GetOverlappedResult(handle_, &eventWait_, &ignored, FALSE);
            eventWaitPending_ = false;
            return InputWait::Ready;
        }
        return InputWait::TimedOut;
    }

    size_t write(const uint8_t *data, size_t size, const WakeSignal *cancel,
                 SteadyClock::time_point deadline) override {
        if (size == 0) return 0;
        OVERLAPPED operation{};
        operation.hEvent = writeEvent_.handle();
        ResetEvent(operation.hEvent);
        DWORD written = 0;
        if (WriteFile(handle_, data, static_cast<DWORD>(size), &written, &operation)) return written;
        if (GetLastError() != ERROR_IO_PENDING) return 0;
        // Wait for the line to take the bytes, but not past the deadline or a cancel.
        const HANDLE cancelEvent = eventOf(cancel);
        HANDLE handles[2] = {operation.hEvent, cancelEvent};
        const DWORD result =
            WaitForMultipleObjects(cancelEvent ? 2 : 1, handles, FALSE, millisecondsUntil(deadline));
        if (result != WAIT_OBJECT_0) CancelIo(handle_);
        // After a cancel the operation still reports what the line took.
        if (!GetOverlappedResult(handle_, &operation, &written, TRUE) && written == 0) return 0;
        return written;
    }

    std::chrono::milliseconds writeTimeLimit(size_t bytes) const override {
        return pondus::writeTimeLimit(settings_, bytes);
    }

    ReadStatus readAvailable(uint8_t *buffer, uint8_t *damaged, size_t capacity, size_t *count,
                             bool *anyDamaged) override {
        *count = 0;
        *anyDamaged = false;
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status)) return ReadStatus::Closed;  // unplugged
        const bool damage = (errors & (CE_RXPARITY | CE_FRAME | CE_BREAK)) != 0 || damagePending_;
        if (status.cbInQue == 0) {
            // A break or damage with no byte to show for it: the next bytes carry it.
            damagePending_ = damage;
            return ReadStatus::Nothing;
        }
        damagePending_ = false;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(capacity, status.cbInQue));
        OVERLAPPED operation{};
        operation.hEvent = readEvent_.handle();
        ResetEvent(operation.hEvent);
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, want, &got, &operation)) {
            if (GetLastError() != ERROR_IO_PENDING) return ReadStatus::Closed;
            // The read timeouts make it return at once with what has arrived.
            if (!GetOverlappedResult(handle_, &operation, &got, TRUE)) return ReadStatus::Closed;
        }
        if (got == 0) return ReadStatus::Nothing;
        *count = got;
        if (damage) {
            // The system says that a byte arrived damaged, not which one: every byte of this
            // read is taken as damaged, so that no frame with the damaged byte is used.
            *anyDamaged = true;
            std::memset(damaged, 1, got);
        }
        return ReadStatus::Data;
    }

    void discardInput() override {
        PurgeComm(handle_, PURGE_RXCLEAR);
        DWORD errors = 0;
        ClearCommError(handle_, &errors, nullptr);
        damagePending_ = false;
    }

    void drain(const WakeSignal *cancel) override {
        // FlushFileBuffers would wait without limit for a device that stopped taking bytes:
        // watch the output queue instead, for as long as a write of those bytes may take.
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status) || status.cbOutQue == 0) return;
        const auto deadline = SteadyClock::now() + pondus::writeTimeLimit(settings_, status.cbOutQue);
        const HANDLE cancelEvent = eventOf(cancel);
        while (status.cbOutQue > 0 && SteadyClock::now() < deadline) {
            const auto wire = pondus::writeTimeLimit(settings_, status.cbOutQue) -
                              pondus::writeTimeLimit(settings_, 0);
            const DWORD waitMs = static_cast<DWORD>(std::clamp<long long>(wire.count(), 1, 50));
            if (cancelEvent) {
                if (WaitForSingleObject(cancelEvent, waitMs) == WAIT_OBJECT_0) return;
            } else {
                Sleep(waitMs);
            }
            if (!ClearCommError(handle_, &errors, &status)) return;
        }
    }

    void setRts(bool raised) override {
        // A virtual port may refuse this; the result is ignored.
        EscapeCommFunction(handle_, raised ? SETRTS : CLRRTS);
    }

  private:
    // Bytes waiting, or a failed port that the next read reports.
    bool inputOrTrouble() {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status)) return true;
        if (errors & (CE_RXPARITY | CE_FRAME | CE_BREAK)) damagePending_ = true;
        return status.cbInQue > 0;
    }

    HANDLE handle_;
    LineSettings settings_;
    Event readEvent_;
    Event writeEvent_;
    Event commEvent_;
    OVERLAPPED eventWait_{};
    DWORD eventMask_ = 0;
    bool eventWaitPending_ = false;
    bool damagePending_ = false;
};

BYTE parityCode(char parity) {
    switch (parity) {
        case 'E': return EVENPARITY;
        case 'O': return ODDPARITY;
        case 'M': return MARKPARITY;
        case 'S': return SPACEPARITY;
        default: return NOPARITY;
    }
}

}  // namespace

std::string devicePathFor(const std::string &portName) {
    const int number = comPortNumber(portName);
    if (number < 0) return "";
    if (number > 0) return "\\\\.\\COM" + std::to_string(number);
    return portName;
}

OpenResult openSerialPort(const std::string &devicePath, const LineSettings &settings) {
    OpenResult result;
    result.error = refusedLineSettings(settings, settings.baudRate > 0);
    if (result.error.empty() && devicePath.empty()) {
        result.error = "no such port: the port name is not valid";
    }
    if (!result.error.empty()) return result;

    // No sharing: a second open of the port fails, as another program's would.
    const HANDLE handle = CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        result.error = openErrorText(devicePath, GetLastError());
        return result;
    }
    auto fail = [&](const std::string &text) {
        CloseHandle(handle);
        result.error = text;
        return std::move(result);
    };
    if (GetFileType(handle) != FILE_TYPE_CHAR) {
        return fail(shownName(devicePath) + " is not a serial port");
    }
    SetupComm(handle, 4096, 4096);

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) {
        return fail(shownName(devicePath) + " is not a serial port: " + systemMessage(GetLastError()));
    }
    dcb.BaudRate = static_cast<DWORD>(settings.baudRate);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = parityCode(settings.parity);
    dcb.fParity = dcb.Parity != NOPARITY;
    dcb.StopBits = settings.stopBits == 2 ? (settings.dataBits == 5 ? ONE5STOPBITS : TWOSTOPBITS)
                                          : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    // No software flow control: the XON and XOFF bytes the driver sends are its own.
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // The host raises RTS only while it sends a write frame (the Orvel board).
    dcb.fRtsControl = settings.keyedRts ? RTS_CONTROL_DISABLE : RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) {
        return fail("the port refused the line settings " + std::to_string(settings.baudRate) + " " +
                    std::to_string(settings.dataBits) + " " + settings.parity + " " +
                    std::to_string(settings.stopBits) + ": " + systemMessage(GetLastError()));
    }
    // Reads return at once with what has arrived; writes are bounded by the caller.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(handle, &timeouts);
    SetCommMask(handle, EV_RXCHAR | EV_ERR | EV_BREAK);

    auto port = std::make_unique<Win32Port>(handle, settings);
    if (!port->ready()) {
        result.error = "cannot open " + shownName(devicePath) + ": no event for overlapped I/O";
        return result;  // the port's destructor closes the handle
    }
    result.port = std::move(port);
    // Bytes that arrived before this open are old readings: drop them, so that the first
    // reading the driver reports is one the board sent while the port was open.
    result.port->discardInput();
    return result;
}

}  // namespace pondus
