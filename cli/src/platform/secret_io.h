// What reading a checksum number needs from the system (see secret_input.h). Descriptors are
// the C library's: 0 is standard input on both systems.
#pragma once

#include <cstddef>
#include <string>

#include "secret_input.h"

namespace pondus::cli::platform {

// Zeroes the bytes in a way the compiler may not leave out as a dead store.
void wipeMemory(void *bytes, size_t size);

// One byte of fd: 1 when read, 0 at the end of the input, -1 on failure (errno set). A read
// interrupted by a signal is tried again.
int readByte(int fd, char *byte);

// path opened for reading: a descriptor, or -1 (errno set). closeDescriptor closes it.
int openForReading(const std::string &path);
void closeDescriptor(int fd);

// Whether standard input is a terminal (Windows: a console).
bool standardInputIsTerminal();

// Reads the first line typed at the terminal on standard input into secret, with prompt on
// standard error and the echo off while the line is typed; the terminal's settings come back
// afterwards, and also when the program is ended meanwhile (Ctrl-C and the like). On failure
// *problem says why.
bool readLineWithoutEcho(const std::string &prompt, SecretText *secret, std::string *problem);

}  // namespace pondus::cli::platform
