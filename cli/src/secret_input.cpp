/*
 * Reads one line byte by byte into a fixed buffer, from standard input or a file. A terminal goes
 * through the platform's echo-free reader, which calls back into readLine.
 */
#include "secret_input.h"

#include <cerrno>
#include <cstring>

#include "platform/secret_io.h"

namespace pondus::cli {
namespace {

constexpr int kStandardInput = 0;

std::string systemError() {
    return std::strerror(errno);
}

}  // namespace

SecretText::~SecretText() {
    wipe();
}

void SecretText::wipe() {
    platform::wipeMemory(bytes_, sizeof bytes_);
    size_ = 0;
}

bool SecretText::readLine(int fd) {
    wipe();
    // At 4096 bytes the loop ends without a line feed; the array's extra byte is still zero from
    // wipe and terminates the text.
    while (size_ < kCapacity) {
        const int n = platform::readByte(fd, bytes_ + size_);
        if (n < 0) {
            // Callers build their message from errno, so wiping must not change it.
            const int readErrno = errno;
            wipe();
            errno = readErrno;
            return false;
        }
        // Empty input also ends here and counts as success, with size 0.
        if (n == 0) break;
        // The line feed is not counted: "12\r\n" leaves the loop with size_ 3, and dropping the
        // carriage return makes it 2.
        if (bytes_[size_] == '\n') {
            bytes_[size_] = '\0';
            break;
        }
        ++size_;
    }
    while (size_ > 0 && bytes_[size_ - 1] == '\r') bytes_[--size_] = '\0';
    return true;
}

bool readSecretFromStandardInput(const std::string &prompt, SecretText *secret,
                                 std::string *problem) {
    if (platform::standardInputIsTerminal()) {
        return platform::readLineWithoutEcho(prompt, secret, problem);
    }
    if (!secret->readLine(kStandardInput)) {
        *problem = "cannot read standard input: " + systemError();
        return false;
    }
    return true;
}

bool readSecretFromFile(const std::string &path, SecretText *secret, std::string *problem) {
    const int fd = platform::openForReading(path);
    if (fd < 0) {
        *problem = "cannot open " + path + ": " + systemError();
        return false;
    }
    const bool read = secret->readLine(fd);
    if (!read) *problem = "cannot read " + path + ": " + systemError();
    platform::closeDescriptor(fd);
    return read;
}

}  // namespace pondus::cli
