// The serial port on termios: exclusive open, raw mode, the four line settings, reads
// of what has arrived, whole writes, RTS.
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/posix/parity_marks.h"
#include "platform/serial_port.h"
#include "platform/posix/termios_settings.h"

namespace pondus {
namespace {

bool speedFor(int baudRate, speed_t *speed) {
    struct Entry {
        int rate;
        speed_t speed;
    };
    static constexpr Entry kRates[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},
        {150, B150},       {200, B200},       {300, B300},       {600, B600},
        {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000},
        {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
        {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000}};
    for (const Entry &entry : kRates) {
        if (entry.rate == baudRate) {
            *speed = entry.speed;
            return true;
        }
    }
    return false;
}

std::string groupHint(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return "";
    group entry{};
    group *found = nullptr;
    char buffer[1024];
    if (getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || !found) return "";
    return std::string(": the user must be in group '") + found->gr_name +
           "', which owns the device";
}

// One place that turns the errno of a failed open into a sentence for the user.
std::string openErrorText(const std::string &path, int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return "no such device: " + path;
        case EACCES:
        case EPERM:
            return "permission denied on " + path + groupHint(path);
        case EBUSY:
        case EWOULDBLOCK:
            return path + " is busy: already in use";
        case ENOTTY:
            return path + " is not a serial port";
        default:
            return "cannot open " + path + ": " + std::strerror(error);
    }
}

// Some systems report EINVAL for a pseudo-terminal whose parity or character size did not
// stick, although the rest of the settings were taken: a pseudo-terminal has neither.
// Accept the settings when everything else reads back as asked.
bool onlyParityAndSizeDropped(int fd, const termios &wanted) {
    if (errno != EINVAL) return false;
    termios now{};
    if (tcgetattr(fd, &now) != 0) return false;
    const tcflag_t ignored = CSIZE | PARENB | PARODD | CMSPAR;
    return now.c_iflag == wanted.c_iflag && now.c_oflag == wanted.c_oflag &&
           now.c_lflag == wanted.c_lflag && (now.c_cflag & ~ignored) == (wanted.c_cflag & ~ignored) &&
           now.c_cc[VMIN] == wanted.c_cc[VMIN] && now.c_cc[VTIME] == wanted.c_cc[VTIME] &&
           cfgetispeed(&now) == cfgetispeed(&wanted) && cfgetospeed(&now) == cfgetospeed(&wanted);
}

using SteadyClock = std::chrono::steady_clock;

int descriptorOf(const WakeSignal *wake) {
    return wake && wake->valid() ? static_cast<int>(wake->nativeHandle()) : -1;
}

// Waits in poll() for the port to be ready for `events` until the deadline; a signalled
// cancel ends the wait. True when the port is ready.
bool waitForPort(int fd, short events, const WakeSignal *cancel, SteadyClock::time_point deadline) {
    const int cancelDescriptor = descriptorOf(cancel);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{fd, events, 0}, {cancelDescriptor, POLLIN, 0}};
        const int ready = poll(fds, cancelDescriptor >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) continue;  // the deadline is checked above
        if (cancelDescriptor >= 0 && fds[1].revents) return false;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        return true;
    }
}

class TermiosPort final : public Port {
public:
    // marked: the kernel marks damaged bytes in the data (PARMRK), so they are decoded.
    TermiosPort(int fd, const LineSettings &settings, bool marked)
        : fd_(fd), settings_(settings), marked_(marked) {}
    ~TermiosPort() override {
        ioctl(fd_, TIOCNXCL);
        close(fd_);  // also releases the flock
    }

    InputWait waitForInput(const WakeSignal &wake, int timeoutMs) override {
        pollfd fds[2] = {{descriptorOf(&wake), POLLIN, 0}, {fd_, POLLIN, 0}};
        for (;;) {
            const int ready = poll(fds, 2, timeoutMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return InputWait::TimedOut;
            if (fds[0].revents) {
                wake.consume();
                return InputWait::Woken;
            }
            return InputWait::Ready;  // input, or a hang-up the read reports
        }
    }

    size_t write(const uint8_t *data, size_t size, const WakeSignal *cancel,
                 SteadyClock::time_point deadline) override {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                // The kernel buffer is full: wait until the line takes more, but not forever.
                if (!waitForPort(fd_, POLLOUT, cancel, deadline)) return done;
                continue;
            }
            return done;
        }
        return done;
    }

    std::chrono::milliseconds writeTimeLimit(size_t bytes) const override {
        return pondus::writeTimeLimit(settings_, bytes);
    }

    ReadStatus readAvailable(uint8_t *buffer, uint8_t *damaged, size_t capacity,
                             size_t *count, bool *anyDamaged) override {
        *count = 0;
        *anyDamaged = false;
        if (capacity < 2) return ReadStatus::Nothing;
        // A decoded mark can give one byte more than was read in this call.
        const size_t want = std::min(capacity - 1, kReadLimit);
        for (;;) {
            const ssize_t n = read(fd_, buffer, want);
            if (n > 0) {
                const size_t got = static_cast<size_t>(n);
                // Every mark begins with 0xFF: bytes without one are the data as they stand.
                if (!marked_ || (marks_.betweenMarks() && !std::memchr(buffer, 0xFF, got))) {
                    *count = got;
                    return ReadStatus::Data;
                }
                uint8_t raw[kReadLimit];
                std::memcpy(raw, buffer, got);
                *count = marks_.decode(raw, got, buffer, damaged, anyDamaged);
                return *count ? ReadStatus::Data : ReadStatus::Nothing;
            }
            if (n == 0) return ReadStatus::Closed;  // VMIN=1: zero bytes means hang-up
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return ReadStatus::Nothing;
            return ReadStatus::Closed;  // EIO: the other side or the device is gone
        }
    }

    void discardInput() override {
        tcflush(fd_, TCIFLUSH);
        marks_.reset();
    }

    void drain(const WakeSignal *cancel) override {
        const int cancelDescriptor = descriptorOf(cancel);
        // tcdrain would wait without limit for a device that stopped taking bytes: watch
        // the output queue instead, for as long as a write of those bytes may take.
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        const auto deadline =
            SteadyClock::now() + pondus::writeTimeLimit(settings_, static_cast<size_t>(queued));
        while (queued > 0 && SteadyClock::now() < deadline) {
            // Sleep about as long as the queued bytes need on the wire.
            const auto wire = pondus::writeTimeLimit(settings_, static_cast<size_t>(queued)) -
                              pondus::writeTimeLimit(settings_, 0);
            const int waitMs = static_cast<int>(std::clamp<long long>(wire.count(), 1, 50));
            pollfd cancel{cancelDescriptor, POLLIN, 0};
            if (poll(&cancel, cancelDescriptor >= 0 ? 1 : 0, waitMs) > 0) return;
            if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return;
        }
    }

    void setRts(bool raised) override {
        // A pseudo-terminal has no modem lines and refuses this; the result is ignored.
        int bits = TIOCM_RTS;
        ioctl(fd_, raised ? TIOCMBIS : TIOCMBIC, &bits);
    }

private:
    static constexpr size_t kReadLimit = 4096;
    int fd_;
    LineSettings settings_;
    const bool marked_;
    ParityMarkDecoder marks_;
};

}  // namespace

std::string devicePathFor(const std::string &portName) {
    const int number = comPortNumber(portName);
    if (number < 0) return "";
    if (number > 0) return "/dev/ttyS" + std::to_string(number - 1);
    return portName;
}

bool isPseudoTerminal(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    // The slaves of /dev/ptmx (136 to 143) and of the old BSD pairs (3).
    const unsigned kind = major(info.st_rdev);
    return (kind >= 136 && kind <= 143) || kind == 3;
}

void applyLineSettings(termios &tio, const LineSettings &settings, speed_t speed,
                       bool pseudoTerminal) {
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | IGNPAR | ISTRIP | IGNBRK | BRKINT);
    // The kernel marks a damaged byte X as 0xFF 0x00 X and a break as 0xFF 0x00 0x00 (a
    // genuine 0xFF then arrives doubled). INPCK is what makes it mark framing errors, so it
    // is set on lines without parity too.
    if (pseudoTerminal) {
        tio.c_iflag &= ~(INPCK | PARMRK);
    } else {
        tio.c_iflag |= INPCK | PARMRK;
    }
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= kSizes[std::clamp(settings.dataBits, 5, 8) - 5];
    switch (settings.parity) {
        case 'E': tio.c_cflag |= PARENB; break;
        case 'O': tio.c_cflag |= PARENB | PARODD; break;
        case 'M': tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case 'S': tio.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
}

OpenResult openSerialPort(const std::string &devicePath, const LineSettings &settings) {
    OpenResult result;
    speed_t speed{};
    result.error = refusedLineSettings(settings, speedFor(settings.baudRate, &speed));
    if (result.error.empty() && devicePath.empty()) {
        result.error = "no such device: the port name is not valid";
    }
    if (!result.error.empty()) return result;

    const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = openErrorText(devicePath, errno);
        return result;
    }
    bool exclusive = false;  // set by this open, so undone on its failure
    auto fail = [&](const std::string &text) {
        // The flag belongs to the device and outlives this descriptor while others hold it.
        if (exclusive) ioctl(fd, TIOCNXCL);
        close(fd);
        result.error = text;
        return std::move(result);
    };
    if (!isatty(fd)) return fail(openErrorText(devicePath, ENOTTY));
    // Exclusive use as on the original platform: flock keeps out other processes
    // (TIOCEXCL does not stop root); TIOCEXCL keeps out programs that do not flock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(openErrorText(devicePath, EBUSY));
    exclusive = ioctl(fd, TIOCEXCL) == 0;

    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return fail(openErrorText(devicePath, errno));
    applyLineSettings(tio, settings, speed, isPseudoTerminal(fd));
    if (tcsetattr(fd, TCSANOW, &tio) != 0 && !onlyParityAndSizeDropped(fd, tio)) {
        return fail("the port refused the line settings " + std::to_string(settings.baudRate) +
                    " " + std::to_string(settings.dataBits) + " " + settings.parity + " " +
                    std::to_string(settings.stopBits) + ": " + std::strerror(errno));
    }
    // A pseudo-terminal ignores parity and character size; on some kernels it even refuses
    // them with EINVAL while applying the rest, which onlyParityAndSizeDropped accepts.

    if (settings.keyedRts) {
        int bits = TIOCM_RTS;
        ioctl(fd, TIOCMBIC, &bits);  // a pseudo-terminal has no modem lines
    }

    // USB adapters otherwise hold received bytes back for their latency timer.
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &serial);
    }

    result.port = std::make_unique<TermiosPort>(fd, settings, (tio.c_iflag & PARMRK) != 0);
    // Bytes that arrived before this open are old readings (a board streams into a line that
    // nobody has open, a pseudo-terminal keeps them): drop them, so that the first reading
    // the driver reports is one the board sent while the port was open.
    result.port->discardInput();
    return result;
}

}  // namespace pondus
