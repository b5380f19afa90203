// The program pondus-board, started as its own process and stopped by its process id.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Handed to posix_spawn so that the child runs with the same environment as the test.
extern char **environ;

namespace {

// Upper limit for one wait, be it for a line of output or for the end of the process. A healthy
// run answers long before it; the limit only keeps a stuck process from hanging the tests.
constexpr int kPatienceMs = 10000;

// Owns one child process and the test's ends of its three pipes. A positive pid_ means a child
// that has not been reaped yet, and a descriptor of -1 means there is nothing to close. A failed
// start leaves pid_ at -1, so a test checks started() or the first line before it goes on.
class Program {
  public:
    explicit Program(const std::vector<std::string> &args) {
        int in[2], out[2], err[2];
        // Close-on-exec keeps the original pipe ends out of the child. If the child inherited the
        // write end of its own input, closeInput() could never give it an end of file. The copies
        // made by dup2 below do not carry the flag, so 0, 1 and 2 stay open.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> all{PONDUS_BOARD_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        // argv holds pointers into the strings of all, so all must be complete before this loop
        // and must not change until the spawn is done. The closing null pointer ends the list, as
        // exec expects.
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number instead of setting errno, and after a failure the
        // content of pid_ is not specified, hence the reset to -1.
        if (posix_spawn(&pid_, PONDUS_BOARD_PROGRAM, &actions, nullptr, argv.data(), environ) !=
            0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copies now. If the test kept these ends open, its reads would not
        // see an end of file when the program exits, and the checks for "one line only" would run
        // into the time limit.
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    // Ends a child that a failed assertion left behind. The waitpid after the kill collects it, so
    // no zombie remains. After exitStatus() has reaped the child, pid_ is -1 and no signal goes to
    // a number the system may have given to another process.
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_}) {
            if (fd >= 0) close(fd);
        }
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void send(const std::string &text) {
        [[maybe_unused]] const ssize_t n = write(in_, text.data(), text.size());
    }
    void closeInput() {
        // The test holds the only write end, so this close is what the child sees as end of input.
        // The -1 keeps the destructor from closing the same number twice.
        close(in_);
        in_ = -1;
    }
    std::optional<std::string> outputLine() { return readLine(out_, outBuffer_); }
    std::optional<std::string> errorLine() { return readLine(err_, errBuffer_); }

    // Waits for the process to end; its exit status, or nothing when it did not end in time.
    std::optional<int> exitStatus() {
        // waitpid has no time limit, but a pidfd becomes readable when its process ends, so poll
        // can do the waiting. Where the call fails, the code goes straight to a waitpid without
        // limit.
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            const int ready = poll(&p, 1, kPatienceMs);
            close(pidfd);
            // pid_ stays set here, so the destructor still kills and collects the process.
            if (ready <= 0) return std::nullopt;
        }
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
        pid_ = -1;
        // A death by signal is reported as a shell does it: SIGTERM, number 15, gives 143. A test
        // that expects 0 therefore also proves that the program handled the signal itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    // Returns one line without its newline, or nothing on timeout, end of file or a read error.
    // One read may bring several lines, so the rest stays in the buffer for the next call, and
    // each stream needs a buffer of its own. Text without a final newline is not returned.
    static std::optional<std::string> readLine(int fd, std::string &buffer) {
        // The deadline is fixed once for the whole line, so output that trickles in does not
        // extend the wait.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        for (;;) {
            // The buffer is searched before polling: a line that came with an earlier read may be
            // the last thing the program ever writes.
            const size_t end = buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            // A timeout and an interrupted poll both go back to the top, where the time left
            // decides whether to give up.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[256];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string outBuffer_, errBuffer_;
};

// mkdtemp creates a fresh directory and the link gets a name inside it that does not exist yet.
// The caller removes the parent directory at the end.
std::string tempLink() {
    char pattern[] = "/tmp/pondus-board-program-XXXXXX";
    return std::string(mkdtemp(pattern)) + "/scale";
}

TEST(Program, AnnouncesTheLineAndTakesCommandsUntilQuit) {
    const std::string link = tempLink();
    Program program({"--family", "telvo", "--link", link, "--rate", "20"});
    ASSERT_TRUE(program.started());
    const std::optional<std::string> banner = program.outputLine();
    ASSERT_TRUE(banner);
    // rfind with position 0 can match only at the start, so this is a prefix test. The number of
    // the pseudo-terminal differs from run to run and is left open.
    EXPECT_EQ(banner->rfind("pondus-board: Telvo board on /dev/pts/", 0), 0u) << *banner;
    EXPECT_NE(banner->find("(link " + link + ")"), std::string::npos) << *banner;
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    program.send("state\n");
    const std::optional<std::string> state = program.outputLine();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->rfind("Telvo XON rate=20", 0), 0u) << *state;
    program.send("bogus\n");
    const std::optional<std::string> error = program.errorLine();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("error: unknown command 'bogus'", 0), 0u) << *error;

    program.send("quit\n");
    EXPECT_EQ(program.exitStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(link));
    std::filesystem::remove_all(std::filesystem::path(link).parent_path());
}

TEST(Program, EndOfInputEnds) {
    Program program({"--family", "zantor", "--quiet"});
    ASSERT_TRUE(program.outputLine());
    program.send("load 1\n");
    // A command came before the end of input, and that makes the difference: here the end of input
    // ends the program, while in the next test it does not.
    program.closeInput();
    EXPECT_EQ(program.exitStatus(), 0);
}

// As for "pondus-board ... &" in a script, whose standard input is then /dev/null.
TEST(Program, InputThatEndsBeforeAnyCommandLeavesItRunning) {
    const std::string link = tempLink();
    Program program({"--family", "sivra", "--link", link});
    ASSERT_TRUE(program.outputLine());
    program.closeInput();
    const std::optional<std::string> note = program.errorLine();
    ASSERT_TRUE(note);
    EXPECT_NE(note->find("SIGINT or SIGTERM ends it (kill " + std::to_string(program.pid()) + ")"),
              std::string::npos)
        << *note;
    EXPECT_NE(note->find("--no-stdin"), std::string::npos) << *note;
    // The note comes after the end of input was seen; the program has not ended on it.
    EXPECT_EQ(waitpid(program.pid(), nullptr, WNOHANG), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.exitStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(link));
    std::filesystem::remove_all(std::filesystem::path(link).parent_path());
}

TEST(Program, SignalEndsItWithoutStdin) {
    const std::string link = tempLink();
    Program program({"--family", "quavin", "--no-stdin", "--link", link});
    ASSERT_TRUE(program.outputLine());
    program.closeInput();  // ignored with --no-stdin
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    // The first line and the link were awaited before the signal. A SIGTERM that met a program
    // still starting up could kill it by default action and give 143 instead of 0.
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.exitStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(link));
    std::filesystem::remove_all(std::filesystem::path(link).parent_path());
}

// As pondus-cli and pondus-serve answer: the program's name and version, and nothing else.
TEST(Program, VersionOnStandardOutput) {
    Program program({"--version"});
    EXPECT_EQ(program.outputLine(), std::string("pondus-board ") + PONDUS_BOARD_VERSION);
    // The program exits after its line, so this read meets the end of file at once and does not
    // use up the time limit.
    EXPECT_FALSE(program.outputLine()) << "one line only";
    EXPECT_FALSE(program.errorLine());
    EXPECT_EQ(program.exitStatus(), 0);
}

TEST(Program, BadArgumentsGiveOneLineAndStatusTwo) {
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{}, "pondus-board: --family is required"},
        {{"--family", "scalextric"}, "pondus-board: unknown family 'scalextric'"},
        {{"--family", "orvel", "--rate", "0"}, "pondus-board: --rate must be 1 to 1000"},
        {{"--family", "orvel", "--orvel-code", "XYZ"}, "pondus-board: --orvel-code needs 8 hex"},
        {{"--family", "orvel", "--wobble"}, "pondus-board: unknown option '--wobble'"},
    };
    // Each case starts a process of its own. The messages are compared as prefixes, so the program
    // may add details after them; the second read then makes sure that nothing follows on another
    // line.
    for (const auto &[args, message] : cases) {
        Program program(args);
        const std::optional<std::string> line = program.errorLine();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->rfind(message, 0), 0u) << *line;
        EXPECT_FALSE(program.errorLine()) << "one line only";
        EXPECT_EQ(program.exitStatus(), 2);
    }
}

}  // namespace
