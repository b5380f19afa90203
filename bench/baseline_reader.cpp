#include "baseline_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "line_support.h"

namespace pondus::bench {
namespace {

int openRaw(const std::string &device) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("open " + device + ": " + std::strerror(errno));
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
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
    stop_ = true;
    thread_.join();
    close(fd_);
}

void BaselineReader::run() {
    tid_ = currentThreadId();
    uint8_t frame[128];
    size_t length = 0;
    bool inFrame = false;
    while (!stop_) {
        uint8_t byte = 0;
        const ssize_t n = read(fd_, &byte, 1);
        if (n != 1) {
            // Nothing has arrived (or the read failed): the original simply slept.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (byte == 0x02) {
            inFrame = true;
            length = 0;
        }
        if (!inFrame) continue;
        frame[length++] = byte;
        if (byte == 0x03) {
            onFrame_(frame, length);
            inFrame = false;
        } else if (length == sizeof frame) {
            inFrame = false;  // overlong: drop it and hunt for the next start byte
        }
    }
}

PollReader::PollReader(const std::string &device, FrameHandler onFrame)
    : onFrame_(std::move(onFrame)) {
    fd_ = openRaw(device);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
    while (tid_.load() < 0) std::this_thread::yield();
}

PollReader::~PollReader() {
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = write(wakeFd_, &one, sizeof one);
    thread_.join();
    close(wakeFd_);
    close(fd_);
}

void PollReader::run() {
    tid_ = currentThreadId();
    uint8_t frame[128];
    size_t length = 0;
    bool inFrame = false;
    while (!stop_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) <= 0 || !(fds[0].revents & POLLIN)) continue;
        uint8_t bytes[512];
        const ssize_t n = read(fd_, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            const uint8_t byte = bytes[i];
            if (byte == 0x02) {
                inFrame = true;
                length = 0;
            }
            if (!inFrame) continue;
            frame[length++] = byte;
            if (byte == 0x03) {
                onFrame_(frame, length);
                inFrame = false;
            } else if (length == sizeof frame) {
                inFrame = false;
            }
        }
    }
}

}  // namespace pondus::bench
