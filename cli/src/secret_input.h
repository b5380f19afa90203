// The checksum number comes from standard input or a file, never from the command line:
// every local user can read a process's arguments in /proc/<pid>/cmdline, and the shell
// keeps them in its history. The number lives only in a fixed buffer that is wiped when it
// goes, so no copy of it stays behind in freed memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pondus::cli {

class SecretText {
  public:
    // A terminal in canonical mode delivers at most this much of a line; anything longer is
    // not a checksum number either.
    static constexpr size_t kCapacity = 4096;

    SecretText() = default;
    ~SecretText();
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;

    const char *c_str() const { return bytes_; }
    size_t size() const { return size_; }
    std::string_view view() const { return {bytes_, size_}; }

    // Reads the first line of fd, a C library descriptor (up to a line feed or the end of the
    // input; a trailing carriage return is dropped). One byte at a time, so that nothing after
    // the line is taken from an input shared with others. False when the read fails (errno
    // set).
    bool readLine(int fd);

  private:
    void wipe();

    char bytes_[kCapacity + 1] = {};
    size_t size_ = 0;
};

// Reads the first line of standard input into secret. When standard input is a terminal (a
// console on Windows), prompt goes to standard error and echo is off while the line is typed;
// the terminal's settings come back afterwards, and also when a signal (Ctrl-C, Ctrl-Z, a
// hang-up, SIGTERM; on Windows Ctrl-C, Ctrl-Break, the console closed) arrives while it is off.
// On failure *problem says why.
bool readSecretFromStandardInput(const std::string &prompt, SecretText *secret,
                                 std::string *problem);

// Reads the first line of the file at path into secret. On failure *problem says why.
bool readSecretFromFile(const std::string &path, SecretText *secret, std::string *problem);

}  // namespace pondus::cli
