/*
 * Sets up a raw pseudo-terminal and moves bytes over its master side, with reads bounded by a
 * deadline and writes repeated until everything is accepted. The constructor must succeed before
 * any transfer.
 */
#include "support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace pondus::test {

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    slavePath_ = ptsname(master_);
    // Raw from the start, so nothing the test writes is echoed or changed before the
    // driver opens the slave.
    slaveKeeper_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    tcgetattr(slaveKeeper_, &tio);
    cfmakeraw(&tio);
    tcsetattr(slaveKeeper_, TCSANOW, &tio);
}

PtyPair::~PtyPair() {
    if (slaveKeeper_ >= 0) close(slaveKeeper_);
    closeMaster();
}

void PtyPair::closeMaster() {
    if (master_ >= 0) close(master_);
    // The destructor calls this again after a test has closed the master; -1 keeps it from closing
    // a descriptor number that may have been reused.
    master_ = -1;
}

std::vector<uint8_t> PtyPair::readFromDriver(size_t count, std::chrono::milliseconds timeout) {
    std::vector<uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (bytes.size() < count) {
        // The deadline is fixed at entry, so arriving bytes don't extend the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd waitFor{master_, POLLIN, 0};
        if (poll(&waitFor, 1, static_cast<int>(left.count())) <= 0) break;
        uint8_t buffer[256];
        // Reads are not cut to `count`: asked for 5 with 7 waiting, it returns all 7.
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

std::vector<uint8_t> PtyPair::drain(std::chrono::milliseconds quiet) {
    // No read reaches SIZE_MAX bytes, so only the deadline or a failed poll or read ends it.
    return readFromDriver(SIZE_MAX, quiet);
}

void PtyPair::writeToDriver(const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // One write may take only part of the data, so the next continues at `done`.
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("write to pseudo-terminal failed");
        done += static_cast<size_t>(n);
    }
}

}  // namespace pondus::test
