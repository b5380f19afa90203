#include "platform/secret_io.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>

namespace pondus::cli::platform {
namespace {

// The terminal whose echo is off and its settings from before. The signal handlers read
// them, so they live outside any function; only one secret is read per run.
int gTerminal = -1;
termios gSaved;
termios gQuiet;
const char *gPrompt = "";
size_t gPromptSize = 0;

// The signals that end the process, and the stop from the keyboard: each would otherwise
// leave the terminal without echo for the shell, or for whatever the user types next.
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
struct sigaction gPrevious[std::size(kHandledSignals)];

void setHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

// Gives the terminal its echo back and lets the signal do what it does by default: end the
// process, or stop it (Ctrl-Z), once this handler returns and the signal is unblocked.
extern "C" void restoreTerminalAndResend(int signal) {
    const int savedErrno = errno;
    tcsetattr(gTerminal, TCSANOW, &gSaved);
    const char newline = '\n';  // the line typed so far showed nothing; the shell's comes next
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, &newline, 1);
    setHandler(signal, SIG_DFL);
    raise(signal);
    errno = savedErrno;
}

// Back in the foreground after a stop: the shell gave the terminal its echo again, and
// the prompt has scrolled away.
extern "C" void quietAgain(int) {
    const int savedErrno = errno;
    tcsetattr(gTerminal, TCSANOW, &gQuiet);
    setHandler(SIGTSTP, restoreTerminalAndResend);
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, gPrompt, gPromptSize);
    errno = savedErrno;
}

void installHandlers() {
    for (size_t i = 0; i < std::size(kHandledSignals); ++i) {
        sigaction(kHandledSignals[i], nullptr, &gPrevious[i]);
        setHandler(kHandledSignals[i],
                   kHandledSignals[i] == SIGCONT ? quietAgain : restoreTerminalAndResend);
    }
}

void restoreHandlers() {
    for (size_t i = 0; i < std::size(kHandledSignals); ++i) {
        sigaction(kHandledSignals[i], &gPrevious[i], nullptr);
    }
}

std::string systemError() {
    return strerror(errno);
}

}  // namespace

void wipeMemory(void *bytes, size_t size) {
    explicit_bzero(bytes, size);
}

int readByte(int fd, char *byte) {
    for (;;) {
        const ssize_t n = read(fd, byte, 1);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<int>(n);
    }
}

int openForReading(const std::string &path) {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

void closeDescriptor(int fd) {
    close(fd);
}

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

bool readLineWithoutEcho(const std::string &prompt, SecretText *secret, std::string *problem) {
    if (tcgetattr(STDIN_FILENO, &gSaved) != 0) {
        *problem = "cannot read the terminal's settings: " + systemError();
        return false;
    }
    gQuiet = gSaved;
    gQuiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    gTerminal = STDIN_FILENO;
    gPrompt = prompt.c_str();
    gPromptSize = prompt.size();
    installHandlers();
    // TCSAFLUSH drops what was typed ahead: it was shown on the screen already.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &gQuiet) != 0) {
        *problem = "cannot turn off the terminal's echo: " + systemError();
        restoreHandlers();
        return false;
    }
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    const bool read = secret->readLine(STDIN_FILENO);
    const int readErrno = errno;
    // Whatever was typed after the line goes too, rather than to the shell.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
    restoreHandlers();
    std::fputc('\n', stderr);  // the Enter key showed nothing
    std::fflush(stderr);
    if (!read) *problem = std::string("cannot read the terminal: ") + strerror(readErrno);
    return read;
}

}  // namespace pondus::cli::platform
