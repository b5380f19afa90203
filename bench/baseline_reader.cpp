/*
 * Reads a serial line in three different ways, each on its own thread that feeds a FrameSplitter,
 * which gets the frame handler with each byte. One reader tries a byte and sleeps when there is
 * none, one blocks in poll and reads in blocks, and one calls select before each byte. The
 * constructors return once the thread has published its id; the destructors set the stop flag,
 * wake a thread that may be blocked, join it and then close the descriptors. The handler runs on
 * the reader's thread.
 */
#include "baseline_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "line_support.h"

namespace pondus::bench {
namespace {

// Raw mode as cfmakeraw leaves it: VMIN 1, VTIME 0, no marks, no translation. Marked: damaged
// bytes marked in the data (INPCK, PARMRK), the input flags the driver sets on its port, which
// are what decide how the line discipline takes the bytes (a pseudo-terminal has no parity).
int openRaw(const std::string &device, bool marked = false) {
    // Without O_NONBLOCK, VMIN 1 would make a read on a silent line block, and BaselineReader's
    // destructor could wait in join without end.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("open " + device + ": " + std::strerror(errno));
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    if (marked) tio.c_iflag |= INPCK | PARMRK;
    termios now{};
    // tcsetattr reports success if it could make even one of the changes, so the input flags are
    // read back and compared.
    if (tcsetattr(fd, TCSANOW, &tio) != 0 || tcgetattr(fd, &now) != 0 ||
        now.c_iflag != tio.c_iflag) {
        close(fd);
        throw std::runtime_error("cannot set the line mode of " + device);
    }
    return fd;
}

}  // namespace

BaselineReader::BaselineReader(const std::string &device, FrameHandler onFrame)
    : onFrame_(std::move(onFrame)) {
    fd_ = openRaw(device);
    thread_ = std::thread([this] { run(); });
    while (tid_.load() < 0) std::this_thread::yield();
}

BaselineReader::~BaselineReader() {
    // The descriptor is closed only after the join, as the thread may still be reading from it. A
    // sleeping thread sees the flag after about 20 ms.
    stop_ = true;
    thread_.join();
    close(fd_);
}

void BaselineReader::run() {
    tid_ = currentThreadId();
    FrameSplitter splitter;
    while (!stop_) {
        uint8_t byte = 0;
        // One system call per byte, with no sleep while bytes are waiting. A byte that arrives
        // just after an empty read waits for up to about 20 ms.
        const ssize_t n = read(fd_, &byte, 1);
        if (n != 1) {
            // Nothing has arrived (or the read failed): the original simply slept.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        splitter.take(byte, onFrame_);
    }
}

PollReader::PollReader(const std::string &device, FrameHandler onFrame, bool markedLine)
    : onFrame_(std::move(onFrame)) {
    fd_ = openRaw(device, markedLine);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
    while (tid_.load() < 0) std::this_thread::yield();
}

PollReader::~PollReader() {
    stop_ = true;
    const uint64_t one = 1;
    // Written after the flag is set, so the woken thread finds it. The counter is never read back
    // and stays readable, so a wake-up that comes before the poll is not lost.
    [[maybe_unused]] ssize_t ignored = write(wakeFd_, &one, sizeof one);
    thread_.join();
    close(wakeFd_);
    close(fd_);
}

void PollReader::run() {
    tid_ = currentThreadId();
    FrameSplitter splitter;
    uint8_t bytes[kReadSize];
    while (!stop_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // The poll has no time limit. A wake-up without line data goes back to the loop's
        // condition, which checks the flag.
        if (poll(fds, 2, -1) <= 0 || !(fds[0].revents & POLLIN)) continue;
        const ssize_t n = read(fd_, bytes, sizeof bytes);
        // A failed read gives -1, and the loop then takes no bytes.
        for (ssize_t i = 0; i < n; ++i) splitter.take(bytes[i], onFrame_);
    }
}

PyserialStyleReader::PyserialStyleReader(const std::string &device, FrameHandler onFrame)
    : onFrame_(std::move(onFrame)) {
    fd_ = openRaw(device);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The destructor does not run when a constructor throws, so the line is closed here.
        close(fd_);
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }
    abortRead_ = ends[0];
    abortWrite_ = ends[1];
    thread_ = std::thread([this] { run(); });
    while (tid_.load() < 0) std::this_thread::yield();
}

PyserialStyleReader::~PyserialStyleReader() {
    stop_ = true;
    const char one = 'x';
    [[maybe_unused]] ssize_t ignored = write(abortWrite_, &one, 1);
    thread_.join();
    close(abortRead_);
    close(abortWrite_);
    close(fd_);
}

void PyserialStyleReader::run() {
    tid_ = currentThreadId();
    // Lives across the time-outs, so a frame cut by one continues in the next round.
    FrameSplitter splitter;
    using Clock = std::chrono::steady_clock;
    constexpr auto kTimeout = std::chrono::seconds(1);
    // One read_until: bytes one at a time until the end byte or until the time-out runs out.
    while (!stop_) {
        // The limit covers the whole round, not each byte: 300 ms in, select gets the remaining 0
        // s and 700,000 µs.
        const Clock::time_point deadline = Clock::now() + kTimeout;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;  // read_until returns what it has; the loop calls it again
            timeval timeout{static_cast<time_t>(left.count() / 1'000'000),
                            static_cast<suseconds_t>(left.count() % 1'000'000)};
            fd_set ready;
            // select overwrites the set, so it is filled again before each call.
            FD_ZERO(&ready);
            FD_SET(fd_, &ready);
            FD_SET(abortRead_, &ready);
            const int n = select(std::max(fd_, abortRead_) + 1, &ready, nullptr, nullptr, &timeout);
            // Checked before the result, so that a byte in the abort pipe ends the thread at once.
            if (stop_) return;
            if (n <= 0 || !FD_ISSET(fd_, &ready)) continue;
            uint8_t byte = 0;
            if (read(fd_, &byte, 1) != 1) continue;
            splitter.take(byte, onFrame_);
            if (byte == 0x03) break;
        }
    }
}

}  // namespace pondus::bench
