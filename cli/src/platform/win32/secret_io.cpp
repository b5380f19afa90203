#include "platform/secret_io.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "windows_error.h"

namespace pondus::cli::platform {
namespace {

// The console input whose echo is off and its mode from before; the control handler reads
// them. Only one secret is read per run.
HANDLE gInput = INVALID_HANDLE_VALUE;
DWORD gSaved = 0;
std::atomic<bool> gQuiet{false};

void newlineOnStandardError() {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\n", 1, &written, nullptr);
}

// Ctrl-C, Ctrl-Break or the console window closed while the echo is off: the echo comes back
// first, then the handlers registered before this one run, at last the default one that ends
// the process. Without this the console would stay without echo for cmd.exe, or for whatever
// the user types next.
BOOL WINAPI restoreEcho(DWORD) {
    if (gQuiet.exchange(false)) {
        SetConsoleMode(gInput, gSaved);
        newlineOnStandardError();  // the line typed so far showed nothing
    }
    return FALSE;
}

}  // namespace

void wipeMemory(void *bytes, size_t size) {
    SecureZeroMemory(bytes, size);
}

int readByte(int fd, char *byte) {
    const int n = _read(fd, byte, 1);
    return n < 0 ? -1 : n;
}

int openForReading(const std::string &path) {
    return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void closeDescriptor(int fd) {
    _close(fd);
}

bool standardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool readLineWithoutEcho(const std::string &prompt, SecretText *secret, std::string *problem) {
    gInput = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(gInput, &gSaved)) {
        *problem = "cannot read the console's mode: " + windowsErrorText(GetLastError());
        return false;
    }
    SetConsoleCtrlHandler(&restoreEcho, TRUE);
    // What was typed ahead was shown on the screen already: it goes.
    FlushConsoleInputBuffer(gInput);
    // Echo needs line input; the line input and Ctrl-C's processing stay as they were.
    gQuiet = true;
    if (!SetConsoleMode(gInput, gSaved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
        gQuiet = false;
        *problem = "cannot turn off the console's echo: " + windowsErrorText(GetLastError());
        SetConsoleCtrlHandler(&restoreEcho, FALSE);
        return false;
    }
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    const bool read = secret->readLine(0);
    const int readErrno = errno;
    // Whatever was typed after the line goes too, rather than to the next program.
    FlushConsoleInputBuffer(gInput);
    if (gQuiet.exchange(false)) SetConsoleMode(gInput, gSaved);
    SetConsoleCtrlHandler(&restoreEcho, FALSE);
    newlineOnStandardError();  // the Enter key showed nothing
    if (!read) *problem = std::string("cannot read the console: ") + std::strerror(readErrno);
    return read;
}

}  // namespace pondus::cli::platform
