/*
 * Starts a child program with its output redirected, gathers what it prints and reports how it
 * ended. The constructor forks and waits until exec has succeeded or failed. After that
 * waitForOutput and finish both read through pump, which appends to the shared result_, so text
 * gathered by one call is still there for the next. finish reaps the child and clears pid_, and
 * whatever is still running when the object goes away is killed by the destructor. The runCli
 * functions wrap this sequence for a single run in a WorkDir.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char **environ;

namespace pondus::cli::test {
namespace {

constexpr auto kRunLimit = std::chrono::seconds(60);

// A pseudo-terminal as a pipe would be: ends[0] the side the test reads, ends[1] the child's.
bool openTerminal(int ends[2]) {
    ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) return false;
    ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return ends[1] >= 0;
}

}  // namespace

CliProcess::CliProcess(const std::string &dir, const std::vector<std::string> &args,
                       const ChildSetup &setup) {
    int out[2];
    int err[2];
    int exec[2];  // closed by a successful exec; else carries the child's errno
    if ((setup.stdoutTerminal ? !openTerminal(out) : pipe2(out, O_CLOEXEC) != 0) ||
        pipe2(err, O_CLOEXEC) != 0 || pipe2(exec, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int input = setup.stdinFd >= 0 ? setup.stdinFd : nothing;
    // Everything the child needs is prepared before fork: the test process has threads (the
    // board's), so the child may only make async-signal-safe calls until exec.
    std::vector<std::string> words{PONDUS_CLI_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // These pointers refer into the strings of words, so words must not change or go away before
    // execve.
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (char **entry = environ; *entry; ++entry) {
        // 14 is the length of the name including its equals sign, so a variable whose name merely
        // begins the same way is still passed on.
        if (std::strncmp(*entry, "PONDUS_FAMILY=", 14) != 0) envp.push_back(*entry);
    }
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        // dup2 leaves close-on-exec off on the new descriptor, so the standard streams survive
        // exec while the originals close.
        dup2(input, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (setup.noFileWrites) {
            // Ignored, a write beyond the limit fails with EFBIG instead of ending the process.
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, nullptr);
            // The limit survives exec and applies to regular files, so output through a pipe or
            // terminal still works.
            const rlimit none{0, 0};
            setrlimit(RLIMIT_FSIZE, &none);
        }
        execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(exec[1], &error, sizeof error);
        _exit(127);
    }
    // The parent must drop its copies of the writing ends, or its reads would never see the end of
    // the streams.
    close(out[1]);
    close(err[1]);
    close(exec[1]);
    if (nothing >= 0) close(nothing);
    int error = 0;
    ssize_t n;
    // Blocks until exec closes the last writing end, which gives n == 0, or until the child sends
    // its errno.
    while ((n = read(exec[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(exec[0]);
    if (n > 0) throw std::runtime_error(std::string("exec failed: ") + std::strerror(error));
    outFd_ = out[0];
    errFd_ = err[0];
}

CliProcess::~CliProcess() {
    if (pid_ > 0) {
        // finish sets pid_ to -1 once it has reaped the child, so this never signals a process id
        // that may have been reused.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

void CliProcess::closeOutput() {
    if (outFd_ >= 0) close(outFd_);
    outFd_ = -1;
}

bool CliProcess::pump(std::chrono::steady_clock::time_point deadline) {
    // poll skips a negative descriptor and leaves its revents at 0, so one closed stream does not
    // disturb the other.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A time-out or an interrupted poll also returns true; the callers check the deadline
    // themselves.
    if (poll(fds, 2, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) return true;
    int *fdsToRead[2] = {&outFd_, &errFd_};
    std::string *texts[2] = {&result_.out, &result_.err};
    for (int i = 0; i < 2; ++i) {
        if (*fdsToRead[i] < 0 || !fds[i].revents) continue;
        char buffer[4096];
        const ssize_t n = read(*fdsToRead[i], buffer, sizeof buffer);
        if (n > 0) {
            texts[i]->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // Errors count as the end too: on Linux a pseudo-terminal reports EIO, not 0, once the
            // child's side is closed.
            close(*fdsToRead[i]);
            *fdsToRead[i] = -1;
        }
    }
    return true;
}

bool CliProcess::waitForOutput(const std::function<bool(const std::string &)> &done,
                               std::chrono::milliseconds timeout, std::string CliResult::*stream) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // done sees all text since the start, so earlier output can satisfy it without any reading.
    while (!done(result_.*stream)) {
        if (std::chrono::steady_clock::now() >= deadline || !pump(deadline))
            return done(result_.*stream);
    }
    return true;
}

CliResult CliProcess::finish(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && pump(deadline)) {
    }
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            // A child ended by a signal is reported as a shell would: SIGKILL (9) gives 137.
            result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;  // the destructor kills it
        usleep(10 * 1000);
    }
    return result_;
}

WorkDir::WorkDir(const std::string &comPort, const std::string &moreSettings) {
    char pattern[] = "/tmp/pondus-cli-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::ofstream(file("pondus.ini")) << "[config]\ncom_port=" << comPort << "\n" << moreSettings;
}

WorkDir::~WorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

CliResult runCli(const WorkDir &dir, const std::vector<std::string> &args) {
    CliProcess process(dir.path(), args);
    return process.finish(kRunLimit);
}

CliResult runCli(const WorkDir &dir, const std::vector<std::string> &args, const std::string &input,
                 ChildSetup setup) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    // A pipe holds far more than a line: written whole before the program reads it.
    const bool written =
        write(fds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    // With the writing end closed before the child starts, the child reads the input and then end
    // of file.
    close(fds[1]);
    if (!written) {
        close(fds[0]);
        throw std::runtime_error("the input did not fit into the pipe");
    }
    // Replaces any stdinFd the caller had put into setup.
    setup.stdinFd = fds[0];
    CliProcess process(dir.path(), args, setup);
    close(fds[0]);
    return process.finish(kRunLimit);
}

}  // namespace pondus::cli::test
