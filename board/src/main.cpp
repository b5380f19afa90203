// pondus-board: the virtual A/D board on a pseudo-terminal, driven from the terminal.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "pondus_board/pty_board.h"

namespace {

using pondus::board::BoardOptions;
using pondus::board::Family;
using pondus::board::PtyBoard;

// Carries signals into the poll loop of main: the handler writes to [1] and the loop waits on [0].
// It is global because a signal handler gets no argument of its own.
int signalPipe[2] = {-1, -1};

// The handler only tells the main loop which signal came: 'e' to end (SIGINT, SIGTERM), 'c'
// for SIGCONT (the shell's fg or bg: the terminal may have changed hands).
void onSignal(int signal) {
    // A signal can arrive between a failed call and the code that reads its errno, so the handler
    // must leave the value as it found it.
    const int saved = errno;
    const char byte = signal == SIGCONT ? 'c' : 'e';
    // write may be called from a signal handler, unlike printf or anything that takes a lock. The
    // pipe is non-blocking, so a full one makes the call fail rather than hang.
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
    errno = saved;
}

// A job in the background that reads its terminal is stopped by the kernel (SIGTTIN), board
// thread and all: the operator commands are read only while the terminal is the job's.
bool terminalIsElsewhere() {
    // Input from a pipe or file belongs to no job, so it can be read in the background as well.
    if (!isatty(STDIN_FILENO)) return false;
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    // tcgetpgrp returns -1 on failure; that counts as "the terminal is ours", and commands are
    // still read.
    return foreground >= 0 && foreground != getpgrp();
}

// Names the process number because Ctrl-C reaches only the terminal's foreground job, so a
// background board has to be ended with kill.
std::string howItEnds() {
    return "SIGINT or SIGTERM ends it (kill " + std::to_string(getpid()) +
           "); --no-stdin starts it without reading commands";
}

// The ranges and defaults in this text are typed by hand. The checks in main and the defaults in
// BoardOptions must be changed along with them.
const char kUsage[] =
    "usage: pondus-board --family zantor|telvo|orvel|sivra|quavin [options]\n"
    "       pondus-board --help | --version\n"
    "  --rate N               weight frames per second while streaming (1-1000, default 10)\n"
    "  --link PATH            keep a symbolic link to the line at PATH\n"
    "  --span-switch on|off   the span (calibration) switch (default off)\n"
    "  --orvel-code HEX8      code the Orvel verification accepts as it is\n"
    "  --checksum HEX         checksum number stored at power-on (8 to 16 hex digits)\n"
    "  --stopped              power on in the XOFF state (no stream until XON)\n"
    "  --short                weight frames without the counts block\n"
    "  --decimals N           decimals of the weight texts (0-4, default 3: kg to the gram)\n"
    "  --seed N               seed of session numbers, noise and jitter (default 1)\n"
    "  --trace                print each host frame and the board's answer\n"
    "  --quiet                do not print the answers to operator commands\n"
    "  --no-stdin             read no commands; run until SIGINT or SIGTERM (alias --daemon)\n"
    "Operator commands are read from standard input, one per line; \"help\" lists them.\n"
    "End of input after a command ends the program; input that ends before any command\n"
    "(/dev/null, as for a job started with & from a script) does not, and neither does a\n"
    "terminal while the program runs in the background: then a signal ends it.\n";

// Exit status 2 stands for a wrong command line; failures while starting the board return 1.
int usageError(const std::string &message) {
    std::fprintf(stderr, "pondus-board: %s (try --help)\n", message.c_str());
    return 2;
}

// An empty text passes, so callers check the length as well. The cast is needed because isxdigit
// is undefined for negative char values.
bool isHex(const std::string &text) {
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::mutex outputMutex;

// Trace lines come from the board's thread while main prints answers, so text and newline go out
// under one lock. The flush makes a line show at once when the output is a pipe or file.
void printLine(const std::string &text, FILE *to = stdout) {
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fputs(text.c_str(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

}  // namespace

// Reads the options, sets up the signals, starts the board and then loops over two inputs, the
// signal pipe and standard input. Leaving the loop by any way leads to board.stop().
int main(int argc, char **argv) {
    BoardOptions options;
    bool familyGiven = false;
    bool quiet = false;
    bool readStdin = true;
    bool trace = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it; returns false when
        // there is none. The word is taken whatever it looks like, so "--link --trace" sets the
        // path "--trace".
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("pondus-board %s\n", PONDUS_BOARD_VERSION);
            return 0;
        } else if (arg == "--family") {
            if (!value(v)) return usageError("--family needs a name");
            const std::optional<Family> family = pondus::board::parseFamily(v);
            if (!family) return usageError("unknown family '" + v + "'");
            options.family = *family;
            familyGiven = true;
        } else if (arg == "--rate") {
            if (!value(v)) return usageError("--rate needs a number");
            char *end = nullptr;
            const long rate = std::strtol(v.c_str(), &end, 10);
            // The first test rejects trailing text such as "10x". An empty value parses as 0 and
            // fails the range, as does a number too large for long, which strtol limits to the
            // largest long.
            if (*end != '\0' || rate < 1 || rate > 1000) {
                return usageError("--rate must be 1 to 1000");
            }
            options.framesPerSecond = static_cast<int>(rate);
        } else if (arg == "--link") {
            if (!value(v) || v.empty()) return usageError("--link needs a path");
            options.linkPath = v;
        } else if (arg == "--span-switch") {
            if (!value(v) || (v != "on" && v != "off")) {
                return usageError("--span-switch needs on or off");
            }
            options.spanSwitchOn = v == "on";
        } else if (arg == "--orvel-code") {
            if (!value(v) || v.size() != 8 || !isHex(v)) {
                return usageError("--orvel-code needs 8 hex digits");
            }
            options.orvelCode = v;
        } else if (arg == "--checksum") {
            if (!value(v) || v.size() < 8 || v.size() > 16 || !isHex(v)) {
                return usageError("--checksum needs 8 to 16 hex digits");
            }
            options.checksum = v;
        } else if (arg == "--stopped") {
            options.streamingAtStart = false;
        } else if (arg == "--decimals") {
            if (!value(v) || v.size() != 1 || v[0] < '0' || v[0] > '4') {
                return usageError("--decimals must be 0 to 4");
            }
            options.decimals = v[0] - '0';
        } else if (arg == "--short") {
            options.longForm = false;
        } else if (arg == "--seed") {
            if (!value(v)) return usageError("--seed needs a number");
            char *end = nullptr;
            const unsigned long seed = std::strtoul(v.c_str(), &end, 10);
            // Zero is a valid seed, so an empty value needs its own test or it would pass as 0.
            // The largest seed accepted is 4294967295.
            if (v.empty() || *end != '\0' || seed > 0xFFFFFFFFul) {
                return usageError("--seed needs a number below 2^32");
            }
            options.seed = static_cast<uint32_t>(seed);
        } else if (arg == "--trace") {
            // Only remembered here; the command that turns tracing on can be given once the board
            // has started.
            trace = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--no-stdin" || arg == "--daemon") {
            readStdin = false;
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    if (!familyGiven) return usageError("--family is required");
    // Set even without --trace, so that an operator who enters "trace on" later gets the lines
    // too.
    options.trace = [](const std::string &line) { printLine("trace: " + line); };

    // The pipe must exist before the handlers are installed, because they write to it.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "pondus-board: cannot set up signal handling: %s\n",
                     std::strerror(errno));
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Installed before the board starts: a signal that comes during start-up waits in the pipe and
    // ends the loop at its first poll, so the board is still stopped properly.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGCONT, &action, nullptr);
    // If the reader of the output goes away, printing fails with an error instead of ending the
    // process before board.stop() has run.
    std::signal(SIGPIPE, SIG_IGN);

    PtyBoard board(options);
    std::string error;
    if (!board.start(&error)) {
        std::fprintf(stderr, "pondus-board: %s\n", error.c_str());
        return 1;
    }
    if (trace) board.command("trace on");
    printLine(std::string("pondus-board: ") + pondus::board::familyName(options.family) +
              " board on " + board.path() +
              (options.linkPath.empty() ? "" : " (link " + options.linkPath + ")"));

    std::string pending;
    bool commandSeen = false;  // input that ends after commands ends the program
    bool background = false;   // the terminal belongs to another job: not read meanwhile
    // Acts only when the terminal's state differs from the last one seen, so each change is
    // announced once. The messages go to standard error, apart from the command answers.
    const auto followTerminal = [&] {
        if (!readStdin || terminalIsElsewhere() == background) return;
        background = !background;
        printLine(background ? "pondus-board: in the background, operator commands are not read "
                               "(fg brings them back); " +
                                   howItEnds()
                             : "pondus-board: in the foreground, reading operator commands",
                  stderr);
    };
    followTerminal();
    bool done = false;
    while (!done) {
        const bool reading = readStdin && !background;
        // poll ignores an entry whose descriptor is -1, so in the background or after the end of
        // input the loop waits on the signal pipe alone.
        pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {reading ? STDIN_FILENO : -1, POLLIN, 0}};
        // A shell's fg gives a running job the terminal without a signal: in the background
        // the terminal is looked at once a second.
        const int ready = poll(fds, 2, background ? 1000 : -1);
        if (ready < 0) {
            // The interrupting signal has put its byte into the pipe, and the next poll finds it
            // there.
            if (errno == EINTR) continue;
            break;
        }
        // Happens only in the background, since poll otherwise waits without a limit.
        if (ready == 0) {
            followTerminal();
            continue;
        }
        if (fds[0].revents & POLLIN) {
            char signals[16];
            const ssize_t n = read(signalPipe[0], signals, sizeof signals);
            // Several signals may have gathered, so all bytes read are searched: one 'e' among any
            // number of 'c' ends the program.
            if (n > 0 && std::memchr(signals, 'e', static_cast<size_t>(n))) break;
            followTerminal();
            // Standard input is not read in this round, because the call above may just have found
            // that the terminal now belongs to another job. The next round polls with the new
            // state.
            continue;
        }
        if (fds[1].revents == 0) continue;
        char chunk[1024];
        ssize_t n = 0;  // POLLNVAL: no standard input at all
        if (!(fds[1].revents & POLLNVAL)) {
            n = read(STDIN_FILENO, chunk, sizeof chunk);
            // Neither error means the end of input, so the loop simply waits again.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        }
        if (n <= 0) {
            // Ctrl-D at the terminal, or a script that fed its commands and closed: done.
            if (commandSeen || isatty(STDIN_FILENO)) break;
            // Nothing to read at all (/dev/null, a closed descriptor): the board runs on.
            readStdin = false;
            printLine("pondus-board: standard input ended before any command, so none are read; " +
                          howItEnds(),
                      stderr);
            continue;
        }
        pending.append(chunk, static_cast<size_t>(n));
        // One read can bring several lines or part of one. From "help\nqu" the first line is run
        // and "qu" waits in pending for the rest.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Accepts input with Windows line ends.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            commandSeen = true;
            const std::string answer = board.command(line);
            // rfind with position 0 tests for the prefix only. Errors go to standard error and are
            // shown even with --quiet.
            if (answer.rfind("error:", 0) == 0) {
                printLine(answer, stderr);
            } else if (!quiet && !answer.empty()) {
                printLine(answer);
            }
            // Checked after each command, so lines behind "quit" in the same chunk are not run.
            // The break leaves only the inner loop; done ends the outer one.
            if (board.quitRequested()) {
                done = true;
                break;
            }
        }
    }
    board.stop();
    return 0;
}
