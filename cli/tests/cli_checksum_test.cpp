// The checksum number is a secret: pondus-cli takes it from standard input or a file, never
// from its arguments, never shows it, and tells the board only what it was given.
#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board_helpers.h"
#include "cli_process.h"

namespace pondus::cli::test {
namespace {

using board::BoardOptions;
using board::Family;
using board::PtyBoard;

// The tables in this file use only Telvo and Quavin. A row with another family would start that
// family's board but still pass --family=telvo, so extend this mapping before adding one.
std::string familyOption(Family family) {
    return family == Family::Quavin ? "--family=quavin" : "--family=telvo";
}

// What a user would see of the secret: neither output names it.
void expectNotShown(const CliResult &result, const std::string &secret) {
    // The search is case-sensitive and finds the text inside longer words, so a short piece such
    // as 01234567 also catches a full 0123456789ABCDEF. An empty secret would be found in any
    // output and fail the check, so callers must pass at least one character.
    EXPECT_EQ(result.out.find(secret), std::string::npos) << "stdout: " << result.out;
    EXPECT_EQ(result.err.find(secret), std::string::npos) << "stderr: " << result.err;
}

// ---- Refused before anything is sent ---------------------------------------------------

struct Refusal {
    // Also becomes the last part of the test's name, so it must be unique in its table and made of
    // letters and digits.
    const char *name;
    Family family;
    std::vector<std::string> args;  // after the family option
    const char *input;              // on standard input
    const char *keyFile;            // the contents of key.txt in the working directory, or null
    const char *secret;             // what must not be repeated, or null
    // The star in "(usage: *)" covers the usage text, so a row does not change with it. The
    // characters ?, [ and the backslash are special to fnmatch too and would need escaping in a
    // message that contains them.
    const char *pattern;            // the whole of standard error, as a shell pattern
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal.
// Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const Refusal &r, std::ostream *os) {
    *os << r.name;
}

class ChecksumRefused : public ::testing::TestWithParam<Refusal> {};

// A board is running although nothing should reach it, because only a live one can show that
// nothing was sent. Row NotHexadecimal, for example, runs "--family=telvo checksum-verify
// --from-file=key.txt" with 0123456G in the file. It must end with status 2, match its pattern,
// name 0123456G in neither output and leave the board's received bytes empty.
TEST_P(ChecksumRefused, BeforeSending) {
    const Refusal &r = GetParam();
    std::unique_ptr<PtyBoard> board = startBoard(r.family);
    ASSERT_TRUE(board);
    const WorkDir dir(board->path());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program starts.
    if (r.keyFile) std::ofstream(dir.file("key.txt")) << r.keyFile;
    std::vector<std::string> args{familyOption(r.family)};
    args.insert(args.end(), r.args.begin(), r.args.end());

    const CliResult result = runCli(dir, args, r.input);

    EXPECT_EQ(result.exitCode, 2) << "stderr: " << result.err;
    // fnmatch returns 0 for a match. It compares the whole text, so an extra line on standard
    // error before the message fails the row.
    EXPECT_EQ(fnmatch(r.pattern, result.err.c_str(), 0), 0) << "stderr was: " << result.err;
    EXPECT_EQ(result.out, "");
    // Rows with nothing to hide hold null here, and a std::string must not be made from a null
    // pointer.
    if (r.secret) expectNotShown(result, r.secret);
    EXPECT_TRUE(board->received().empty()) << "sent:" << lastBytes(board->received());
}

// Unlike most patterns in the table this one has no star: the refusal of a number given as an
// argument ends without the usage text, and must match to the last character.
constexpr const char *kWriteOnTheLine =
    "pondus-cli: checksum-write reads the checksum number from standard input or --from-file: "
    "an argument would be visible to every user in the process list and stay in the shell "
    "history\n";
constexpr const char *kVerifyOnTheLine =
    "pondus-cli: checksum-verify reads the checksum number from standard input or --from-file: "
    "an argument would be visible to every user in the process list and stay in the shell "
    "history\n";

// clang-format off
const Refusal kRefusals[] = {
    {"WriteNumberAsArgument", Family::Telvo, {"checksum-write", "0123456789ABCDEF"},
     "", nullptr, "0123456789ABCDEF", kWriteOnTheLine},
    // Given on standard input as well: the argument is refused all the same.
    {"VerifyNumberAsArgument", Family::Quavin, {"checksum-verify", "89ABCDEF"},
     "89ABCDEF\n", nullptr, "89ABCDEF", kVerifyOnTheLine},
    {"NumberAfterTheEndOfOptions", Family::Telvo, {"checksum-write", "--", "0123456789ABCDEF"},
     "", nullptr, "0123456789ABCDEF", kWriteOnTheLine},
    {"NumberBesideTheFile", Family::Telvo, {"checksum-verify", "--from-file", "key.txt", "01234567"},
     "", "01234567\n", "01234567", kVerifyOnTheLine},
    {"NumberInAnUnknownOption", Family::Telvo, {"checksum-write", "--number=0123456789ABCDEF"},
     "", nullptr, "0123456789ABCDEF",
     "pondus-cli: checksum-write: unknown option (not repeated here: it might hold the checksum "
     "number) (usage: *)\n"},
    {"NothingOnStandardInput", Family::Telvo, {"checksum-write"}, "", nullptr, nullptr,
     "pondus-cli: checksum-write: no checksum number on standard input (usage: *)\n"},
    {"EmptyLineForVerify", Family::Telvo, {"checksum-verify"}, "\n", nullptr, nullptr,
     "pondus-cli: checksum-verify: no checksum number on standard input; --stored verifies the "
     "stored one (usage: *)\n"},
    {"SevenDigitsForTelvo", Family::Telvo, {"checksum-write"}, "0123456\n", nullptr, "0123456",
     "pondus-cli: checksum-write: the checksum number must be 8 to 16 hexadecimal digits for a "
     "Telvo board (usage: *)\n"},
    {"TenDigitsForQuavin", Family::Quavin, {"checksum-write"}, "0123456789\n", nullptr,
     "0123456789",
     "pondus-cli: checksum-write: the checksum number must be exactly 8 hexadecimal digits for a "
     "Quavin board (usage: *)\n"},
    {"NotHexadecimal", Family::Telvo, {"checksum-verify", "--from-file=key.txt"}, "",
     "0123456G\n", "0123456G",
     "pondus-cli: checksum-verify: the checksum number must be 8 or 16 hexadecimal digits "
     "(usage: *)\n"},
    {"FileWithAnEmptyFirstLine", Family::Telvo, {"checksum-write", "--from-file", "key.txt"}, "",
     "\n0123456789ABCDEF\n", "0123456789ABCDEF",
     "pondus-cli: checksum-write: no checksum number in key.txt: its first line is empty "
     "(usage: *)\n"},
    {"FileThatIsNotThere", Family::Telvo, {"checksum-write", "--from-file", "absent.txt"}, "",
     nullptr, nullptr,
     "pondus-cli: checksum-write: cannot open absent.txt: No such file or directory (usage: *)\n"},
    {"StoredOnQuavin", Family::Quavin, {"checksum-verify", "--stored"}, "", nullptr, nullptr,
     "pondus-cli: checksum-verify: a Quavin board checks the number it is sent: give it on "
     "standard input or with --from-file, not --stored (usage: *)\n"},
    {"StoredAndFile", Family::Telvo, {"checksum-verify", "--stored", "--from-file", "key.txt"}, "",
     "01234567\n", nullptr,
     "pondus-cli: checksum-verify: --stored and --from-file exclude each other (usage: *)\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(CommandLine, ChecksumRefused, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal> &info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // refuses duplicates. A row then runs alone by a name such as
                             // CommandLine/ChecksumRefused.BeforeSending/SevenDigitsForTelvo.
                             return std::string(info.param.name);
                         });

// ---- The number reaches the board -----------------------------------------------------------

struct Delivery {
    const char *name;
    Family family;
    bool fromFile;         // else from a pipe on standard input
    const char *text;      // the pipe's or the file's contents
    // Also the text searched for in the process's command line and in both outputs, so it must not
    // be empty.
    const char *expected;  // the number the board then holds (in capitals)
};

void PrintTo(const Delivery &d, std::ostream *os) {
    *os << d.name;
}

class ChecksumWritten : public ::testing::TestWithParam<Delivery> {};

// The number goes in by a pipe or a file, and the board's own state tells what arrived. In
// QuavinFromAPipeWithCrLf the pipe carries 89abcdef, a carriage return and a line feed; the line
// ending is dropped and the board must hold 89ABCDEF.
TEST_P(ChecksumWritten, BoardHoldsTheNumber) {
    const Delivery &d = GetParam();
    std::unique_ptr<PtyBoard> board = startBoard(d.family);
    ASSERT_TRUE(board);
    const WorkDir dir(board->path());
    // The board starts without a number, so the value found at the end can only come from this
    // run.
    ASSERT_EQ(boardState(*board, "checksum"), "-");
    std::vector<std::string> args{familyOption(d.family), "checksum-write"};
    if (d.fromFile) {
        std::ofstream(dir.file("key.txt")) << d.text;
        args.insert(args.end(), {"--from-file", "key.txt"});
    }
    // Close-on-exec keeps the pipe's write end out of the child. If the child inherited it, the
    // pipe would never reach its end while the child lives, and a text without a line feed would
    // leave it waiting.
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    CliProcess writer(dir.path(), args, ChildSetup{input[0]});
    close(input[0]);
    if (!d.fromFile) {
        // It waits for its line: its command line is there to be read, as anyone could. Until
        // the child has run the program, its command line is still the test's.
        const std::string proc = "/proc/" + std::to_string(writer.pid()) + "/cmdline";
        std::string cmdline = readFile(proc);
        // Polls every 10 ms for at most 30 s. The arguments in /proc are separated by null bytes,
        // not spaces, so the search is for the single word checksum-write.
        for (const auto until = std::chrono::steady_clock::now() + kGenerous;
             cmdline.find("checksum-write") == std::string::npos &&
             std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            cmdline = readFile(proc);
        }
        // Must hold before the next check means anything: the test's own command line, or an empty
        // one, would not contain the number either.
        EXPECT_NE(cmdline.find("checksum-write"), std::string::npos) << cmdline;
        EXPECT_EQ(cmdline.find(d.expected), std::string::npos) << cmdline;
        const std::string text = d.text;
        ASSERT_EQ(write(input[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // This is the end of input for the child and must come before finish. Row
    // QuavinFromAPipeWithoutLineEnd sends 13572468 with no line feed, so only the closed pipe
    // tells the program that its line is complete. In the file rows nothing was written, and the
    // pipe simply ends empty.
    close(input[1]);

    const CliResult result = writer.finish(kGenerous);

    EXPECT_EQ(result.exitCode, 0) << "stderr: " << result.err;
    EXPECT_EQ(result.out, "checksum-write: accepted\n");
    EXPECT_EQ(boardState(*board, "checksum"), d.expected);
    expectNotShown(result, d.expected);
    // checksum-write must not leave the weight stream stopped for the next program.
    EXPECT_TRUE(leftStreaming(*board)) << "sent last:" << lastBytes(board->received());
}

// clang-format off
const Delivery kDeliveries[] = {
    {"TelvoFromAPipe", Family::Telvo, false, "0123456789abcdef\n", "0123456789ABCDEF"},
    {"QuavinFromAPipeWithCrLf", Family::Quavin, false, "89abcdef\r\n", "89ABCDEF"},
    {"QuavinFromAPipeWithoutLineEnd", Family::Quavin, false, "13572468", "13572468"},
    {"TelvoFromTheFilesFirstLine", Family::Telvo, true, "FEDCBA9876543210\n0123456789ABCDEF\n",
     "FEDCBA9876543210"},
    {"QuavinFromAFileWithCrLf", Family::Quavin, true, "2468ACE0\r\n", "2468ACE0"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Board, ChecksumWritten, ::testing::ValuesIn(kDeliveries),
                         [](const ::testing::TestParamInfo<Delivery> &info) {
                             return std::string(info.param.name);
                         });

// ---- The board verifies what it was given ------------------------------------------------

struct Verification {
    const char *name;
    Family family;
    const char *settings;  // more lines of pondus.ini
    // These follow checksum-verify, which the test adds itself; in Refusal the command is part of
    // the row's args.
    std::vector<std::string> args;
    const char *input;
    // 0 when the board accepts the number and 1 when it refuses it. Status 2 belongs to input
    // refused before sending, so a 1 here also shows that the number got as far as the board.
    int exitCode;
    const char *out;
    // Compared as exact text, not as a pattern like Refusal::pattern.
    const char *err;
};

void PrintTo(const Verification &v, std::ostream *os) {
    *os << v.name;
}

class ChecksumVerified : public ::testing::TestWithParam<Verification> {};

// The boards hold 0123456789ABCDEF (Telvo) and 89ABCDEF (Quavin) from the factory, so a
// match and a mismatch both show that the number sent is the number given.
TEST_P(ChecksumVerified, BoardsVerdict) {
    const Verification &v = GetParam();
    BoardOptions options;
    options.family = v.family;
    options.checksum = v.family == Family::Quavin ? "89ABCDEF" : "0123456789ABCDEF";
    std::unique_ptr<PtyBoard> board = startBoard(options);
    ASSERT_TRUE(board);
    const WorkDir dir(board->path(), v.settings);
    // Written for every row, whether it reads the file or not. It is the right number for the
    // Telvo board and the wrong one for the Quavin board, which holds 89ABCDEF;
    // QuavinWrongNumberFromAFile relies on that.
    std::ofstream(dir.file("key.txt")) << "0123456789ABCDEF\n";
    std::vector<std::string> args{familyOption(v.family), "checksum-verify"};
    args.insert(args.end(), v.args.begin(), v.args.end());

    const CliResult result = runCli(dir, args, v.input);

    EXPECT_EQ(result.exitCode, v.exitCode) << "stderr: " << result.err;
    EXPECT_EQ(result.out, v.out);
    EXPECT_EQ(result.err, v.err);
    // These are the two halves of the Telvo number, and the second is also the whole Quavin
    // number, so showing even half of the Telvo one is caught.
    expectNotShown(result, "01234567");
    expectNotShown(result, "89ABCDEF");
}

constexpr const char *kMismatch = "pondus-cli: checksum-verify: refused: 1 Checksum Error\n";

// clang-format off
const Verification kVerifications[] = {
    {"TelvoRightNumberFromAPipe", Family::Telvo, "", {}, "0123456789ABCDEF\n",
     0, "checksum-verify: accepted\n", ""},
    {"TelvoWrongNumberFromAPipe", Family::Telvo, "", {}, "01234568\n", 1, "", kMismatch},
    {"TelvoRightNumberFromAFile", Family::Telvo, "", {"--from-file", "key.txt"}, "",
     0, "checksum-verify: accepted\n", ""},
    {"QuavinRightNumberFromAPipe", Family::Quavin, "", {}, "89abcdef\n",
     0, "checksum-verify: accepted\n", ""},
    {"QuavinWrongNumberFromAFile", Family::Quavin, "", {"--from-file=key.txt"}, "",
     1, "", kMismatch},
    // --stored sends what pondus.ini holds, and reads nothing from standard input.
    {"StoredNumberThatMatches", Family::Telvo, "CheckSumNum=0123456789ABCDEF\n", {"--stored"},
     "1111111111111111\n", 0, "checksum-verify: accepted\n", ""},
    {"StoredNumberThatDoesNot", Family::Telvo, "CheckSumNum=1111111111111111\n", {"--stored"},
     "0123456789ABCDEF\n", 1, "", kMismatch},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Board, ChecksumVerified, ::testing::ValuesIn(kVerifications),
                         [](const ::testing::TestParamInfo<Verification> &info) {
                             return std::string(info.param.name);
                         });

// ---- A number the driver cannot store is not sent --------------------------------------

TEST(ChecksumNotStored, NothingSentAndTheReasonGiven) {
    // Fixes the order of the command's steps: the number is stored first and sent only if that
    // worked. Sending first would leave the number in the board's state although the run reports a
    // failure.
    for (const Family family : {Family::Telvo, Family::Quavin}) {
        // Well-formed for its family, so the run gets past the checks that end with status 2 and
        // fails at the storing.
        const std::string number = family == Family::Quavin ? "89ABCDEF" : "0123456789ABCDEF";
        SCOPED_TRACE(number);
        std::unique_ptr<PtyBoard> board = startBoard(family);
        ASSERT_TRUE(board);
        const WorkDir dir(board->path());
        const std::string settingsBefore = readFile(dir.file("pondus.ini"));

        // No file can grow in this run, so pondus.ini cannot be replaced.
        const CliResult result = runCli(dir, {familyOption(family), "checksum-write"},
                                        number + "\n", ChildSetup{-1, true});

        EXPECT_EQ(result.exitCode, 1) << "stderr: " << result.err;
        EXPECT_EQ(result.err,
                  "pondus-cli: checksum-write: the checksum number could not be stored in "
                  "./pondus.ini; nothing was sent\n");
        EXPECT_EQ(boardState(*board, "checksum"), "-");
        // A failed store must leave the old settings file whole, not truncated or half replaced.
        EXPECT_EQ(readFile(dir.file("pondus.ini")), settingsBefore);
    }
}

// ---- Typed at a terminal ---------------------------------------------------------------

// A pseudo-terminal as the program's standard input, as when a person types the number.
class Keyboard {
  public:
    // A failure at any step leaves terminal_ at -1, so a test must check ready() before it uses
    // the object. The terminal side can be opened only after grantpt and unlockpt. O_NOCTTY keeps
    // it from becoming the test's controlling terminal.
    Keyboard() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const char *name = ptsname(master_);
        if (name) terminal_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Reads of the master must not block, or the deadline in shownUpToAFence would never be
        // looked at while nothing arrives.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Keyboard() {
        if (terminal_ >= 0) close(terminal_);
        if (master_ >= 0) close(master_);
    }
    bool ready() const { return terminal_ >= 0; }
    int terminal() const { return terminal_; }
    // The settings belong to the terminal, not to a process, so this sees what the child changed
    // and what it left behind. A failed tcgetattr also gives false; both tests therefore expect
    // true on the same terminal at some point as well.
    bool echoes() const {
        termios settings{};
        return tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    void type(const std::string &text) const {
        // ASSERT_EQ returns from this helper only, so after a failure the calling test goes on.
        ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // What the terminal showed, up to and with the echo of "fence": typed now, so that
    // the echo of everything typed before it is in by then. Works only while echo is on.
    std::string shownUpToAFence() const {
        // Call this after the program has ended, or the program could take the line as its input.
        // Had the number been echoed, it would stand before "fence" in the result.
        type("fence\n");
        std::string shown;
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        // Searches all the text so far, so a fence split over two reads is still found. At the
        // deadline the loop gives up and returns what has come, which is why the caller checks for
        // the fence.
        while (shown.find("fence") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            char buffer[256];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                shown.append(buffer, static_cast<size_t>(n));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return shown;
    }

  private:
    // The side of the person typing: writes to it are key presses, reads give what the screen
    // would show.
    int master_ = -1;
    int terminal_ = -1;
};

constexpr const char *kPrompt =
    "pondus-cli: checksum-write: checksum number (typing is not shown): ";

bool prompted(const std::string &err) {
    return err.find(kPrompt) != std::string::npos;
}

TEST(ChecksumTyped, NotEchoedAndTheEchoComesBack) {
    std::unique_ptr<PtyBoard> board = startBoard(Family::Telvo);
    ASSERT_TRUE(board);
    const WorkDir dir(board->path());
    const Keyboard keyboard;
    ASSERT_TRUE(keyboard.ready());
    ASSERT_TRUE(keyboard.echoes()) << "a new terminal echoes";

    CliProcess writer(dir.path(), {"--family=telvo", "checksum-write"},
                      ChildSetup{keyboard.terminal()});
    ASSERT_TRUE(writer.waitForOutput(prompted, kGenerous, &CliResult::err));
    // Relies on the program turning the echo off before it prints the prompt. With the opposite
    // order this check would race with the program.
    EXPECT_FALSE(keyboard.echoes()) << "echo is off while the number is typed";
    // Typed only once the echo is known to be off; earlier, the terminal itself would show the
    // number, whatever the program did.
    keyboard.type("0123456789ABCDEF\n");
    const CliResult result = writer.finish(kGenerous);

    EXPECT_EQ(result.exitCode, 0) << "stderr: " << result.err;
    EXPECT_EQ(result.out, "checksum-write: accepted\n");
    EXPECT_EQ(boardState(*board, "checksum"), "0123456789ABCDEF");
    EXPECT_TRUE(keyboard.echoes()) << "echo is back after the line";
    const std::string shown = keyboard.shownUpToAFence();
    EXPECT_NE(shown.find("fence"), std::string::npos) << "echo is back: " << shown;
    // Four digits are enough to search for, so an echo of only the start of the number is caught
    // too.
    EXPECT_EQ(shown.find("0123"), std::string::npos) << "the terminal showed: " << shown;
    expectNotShown(result, "0123456789ABCDEF");
}

TEST(ChecksumTyped, SignalAtThePromptGivesTheEchoBack) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds back a signal that a handler raises again for the default action,
    // so a program built with it is not ended by the signal it passes on.
    GTEST_SKIP() << "the signal's default action is not taken under ThreadSanitizer";
#endif
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // No board is needed: the prompt comes before the port is opened, and the signal ends the
        // program there.
        const WorkDir dir("/dev/pondus-test-never-opened");
        const Keyboard keyboard;
        ASSERT_TRUE(keyboard.ready());

        CliProcess writer(dir.path(), {"--family=telvo", "checksum-write"},
                          ChildSetup{keyboard.terminal()});
        ASSERT_TRUE(writer.waitForOutput(prompted, kGenerous, &CliResult::err));
        EXPECT_FALSE(keyboard.echoes());
        // Sent only after the prompt has appeared with the echo off, so the signal arrives while
        // there is a setting to restore.
        ASSERT_EQ(kill(writer.pid(), signal), 0);
        const CliResult result = writer.finish(kGenerous);

        // SIGHUP gives 129, SIGINT 130 and SIGTERM 143. The program must restore the echo and then
        // still end by the signal, rather than swallow it or return an error status of its own.
        EXPECT_EQ(result.exitCode, 128 + signal) << "it ends as the signal ends it";
        EXPECT_TRUE(keyboard.echoes());
    }
}

}  // namespace
}  // namespace pondus::cli::test
