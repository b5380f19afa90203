// pondus-cli against the virtual board: the real program, the real driver, a pseudo-terminal.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "cli_process.h"

namespace pondus::cli::test {
namespace {

using board::BoardOptions;
using board::Family;
using board::PtyBoard;

struct Case {
    const char *name;
    Family family;
    std::vector<std::string> board;  // operator commands before the run
    std::vector<std::string> args;
    int exitCode;
    const char *stream;         // "out" or "err": where the text is expected
    const char *pattern;        // that whole stream, as a shell pattern (*, [0-9])
    bool missingPort = false;   // pondus.ini names a device that does not exist
    const char *settings = "";  // more lines of section [config]
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class CliRun : public ::testing::TestWithParam<Case> {};

TEST_P(CliRun, ExitStatusAndLine) {
    const Case &c = GetParam();
    std::unique_ptr<PtyBoard> board = startBoard(c.family);
    ASSERT_TRUE(board);
    for (const std::string &line : c.board) {
        ASSERT_EQ(board->command(line).rfind("error", 0), std::string::npos) << line;
    }
    const WorkDir dir(c.missingPort ? "/dev/pondus-test-no-such-port" : board->path(), c.settings);

    const CliResult result = runCli(dir, c.args);

    EXPECT_EQ(result.exitCode, c.exitCode) << "stdout: " << result.out << "stderr: " << result.err;
    const std::string &text = std::string(c.stream) == "out" ? result.out : result.err;
    EXPECT_EQ(fnmatch(c.pattern, text.c_str(), 0), 0) << "std" << c.stream << " was: " << text;
    if (c.exitCode == 2) {
        EXPECT_TRUE(board->received().empty()) << "a wrong command line must send nothing";
    }
    if (c.exitCode == 0) {
        EXPECT_TRUE(leftStreaming(*board)) << "sent last:" << lastBytes(board->received());
    }
}

// clang-format off
const Case kCases[] = {
    {"TareAccepted", Family::Zantor, {"settle 0", "load 1.000"}, {"tare"},
     0, "out", "tare: accepted\n"},
    {"FirstWeightWithTheSpanSwitchOff", Family::Zantor, {"span off"}, {"first-weight"},
     1, "err", "pondus-cli: first-weight: refused: 5 Span switch OFF\n"},
    {"ZeroOutsideTheZeroRange", Family::Zantor, {"load 5.000"}, {"zero"},
     1, "err", "pondus-cli: zero: refused: 4 ZeroReset negative response\n"},
    {"Version", Family::Telvo, {}, {"--family", "telvo", "version"},
     0, "out", "version: A/D board 0x[0-9a-f][0-9a-f] 0x[0-9a-f][0-9a-f] 0x[0-9a-f][0-9a-f], "
               "family Telvo, driver Zantor DLL v3.3\n"},
    {"StableWeight", Family::Sivra, {"settle 0", "load 2.500"}, {"--family", "sivra", "stable"},
     0, "out", "stable: weight    2.500  tare    0.000  STABLE *\n"},
    {"SpanValueTooWideForTelvo", Family::Telvo, {"span on"},
     {"span-write", "--family=telvo", "10000", "5000", "0", "12345", "1"},
     1, "err", "pondus-cli: span-write: the driver refused the span data: E2 = 12345 does not "
               "fit the Telvo board's 4-digit field (0 to 9999)\n"},
    {"SilentBoard", Family::Zantor, {"silent on"}, {"--timeout", "1500", "tare"},
     4, "err", "pondus-cli: tare: no answer from the board within 1500 ms\n"},
    {"PortThatDoesNotExist", Family::Zantor, {}, {"tare"},
     3, "err", "pondus-cli: cannot open the scale port: no such device: "
               "/dev/pondus-test-no-such-port\n", true},
    {"UsageError", Family::Zantor, {}, {"digital-tare", "1.5"},
     2, "err", "pondus-cli: digital-tare: the tare '1.5' must be a whole number *\n"},
    {"StableWhileOverloaded", Family::Zantor, {"overload on"}, {"--timeout", "3000", "stable"},
     4, "err", "pondus-cli: stable: no stable reading within 3000 ms: "
               "the reading is over the scale's capacity\n"},
    {"StableWhileMoving", Family::Zantor, {"load 1.000", "unstable on"},
     {"--timeout", "3000", "stable"},
     4, "err", "pondus-cli: stable: no stable reading within 3000 ms: the reading is not stable\n"},
    // With the check byte always checked, frames that fail it are no readings.
    {"StableWithNoReadingAtAll", Family::Zantor, {"badbcc on"}, {"--timeout", "3000", "stable"},
     4, "err", "pondus-cli: stable: no reading from the board within 3000 ms\n", false,
     "WeightCheck=on\n"},
    {"ChecksumOnAnOrvelBoard", Family::Orvel, {}, {"--family", "orvel", "checksum-write"},
     2, "err", "pondus-cli: checksum-write: not available for the Orvel family "
               "(Telvo and Quavin boards take a checksum number)\n"},
    {"SessionOnAZantorBoard", Family::Zantor, {}, {"session"},
     2, "err", "pondus-cli: session: not available for the Zantor family "
               "(Telvo and Orvel boards hand out session numbers)\n"},
    // An extra word is named as such, not mistaken for a missing or wrong one.
    {"ExtraWordAfterHelp", Family::Zantor, {}, {"help", "version", "extra"},
     2, "err", "pondus-cli: help: unexpected argument 'extra' *\n"},
    {"ExtraWordAfterTheSpecFile", Family::Zantor, {},
     {"spec-write", "--file", "board.spec", "extra"},
     2, "err", "pondus-cli: spec-write: unexpected argument 'extra' *\n"},
    {"OrvelCommandOnAnotherFamily", Family::Zantor, {}, {"orvel-reg"},
     2, "err", "pondus-cli: orvel-reg: not available for the Zantor family (Orvel boards have it)\n"},
    {"PoundsOnOrvel", Family::Orvel, {}, {"--family", "orvel", "lb"},
     2, "err", "pondus-cli: lb: not available for the Orvel family (* orvel-switch)\n"},
    {"ExtraWordAfterTheScale", Family::Zantor, {}, {"switch", "1", "0"},
     2, "err", "pondus-cli: switch: unexpected argument '0' *\n"},
};
// clang-format on

// Without ./pondus.ini the driver opens its default port, and a command that opens the port
// says so first. The tests open no real port, so this checks that the commands that do not
// open one say nothing of it.
TEST(CliSettings, MissingSettingsFileIsNotedBeforeTheOpenOnly) {
    const WorkDir dir("/dev/pondus-test-unused");
    ASSERT_TRUE(std::filesystem::remove(dir.file("pondus.ini")));
    const std::vector<std::string> runs[] = {
        {"help"}, {"ports"}, {"digital-tare", "x"}, {"--family", "zantor", "session"}};
    for (const std::vector<std::string> &args : runs) {
        const CliResult result = runCli(dir, args);
        EXPECT_EQ(result.err.find("pondus.ini"), std::string::npos) << args.back() << ": "
                                                                     << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(AgainstTheVirtualBoard, CliRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

TEST(CliSpec, WrittenBlockComesBackIntoAFile) {
    std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
    ASSERT_TRUE(board);
    const WorkDir dir(board->path());
    const std::string block = "02040A1B2C3D4E5F60718293A4B5C6D7E8F90011";
    ASSERT_EQ(block.size(), 40u);

    const CliResult write = runCli(dir, {"spec-write", block});
    ASSERT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(write.out, "spec-write: accepted\n");

    const CliResult read = runCli(dir, {"spec-read", "--file", "saved.spec"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(readFile(dir.file("saved.spec")), block);

    // The saved file goes back as it is, and the items print as spec-write takes them.
    const CliResult restore = runCli(dir, {"spec-write", "--file", "saved.spec"});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    const CliResult shown = runCli(dir, {"spec-read"});
    EXPECT_EQ(shown.out,
              "spec-read: 02 04 0A 1B 2C 3D 4E 5F 60 71 82 93 A4 B5 C6 D7 E8 F9 00 11\n");
}

TEST(CliMonitor, JsonLinesCarryTheBoardsWeightUntilSigterm) {
    std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
    ASSERT_TRUE(board);
    board->command("load 1.250");
    const WorkDir dir(board->path());

    CliProcess monitor(dir.path(), {"monitor", "--json"});
    const std::string settled = R"(
{"weight":"1.250","tare":"0.000","stable":true,)";
    const bool seen = monitor.waitForOutput(
        [&](const std::string &out) { return ("\n" + out).find(settled) != std::string::npos; },
        kGenerous);
    ASSERT_TRUE(seen) << "stdout: " << monitor.finish(std::chrono::seconds(0)).out;
    ASSERT_EQ(kill(monitor.pid(), SIGTERM), 0);

    const CliResult result = monitor.finish(kGenerous);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(fnmatch(R"({"weight":"*","tare":"*",*,"adCount":*,"weightCheck":"*",)"
                          R"("weightCheckActive":*})",
                          line.c_str(), 0),
                  0)
            << "not one reading as JSON: " << line;
    }
    EXPECT_TRUE(leftStreaming(*board)) << "sent last:" << lastBytes(board->received());
}

// The check byte of the weight frames, as the setting WeightCheck asks for it: what stats
// counts and names.
struct CheckCase {
    const char *name;
    const char *setting;             // a line of section [config]
    std::vector<std::string> board;  // operator commands before the run
    const char *checkLine;           // the line that names the check's state
    bool framesTaken;                // weight frames became readings
    bool framesDroppedForTheCheckByte;
};

void PrintTo(const CheckCase &c, std::ostream *os) {
    *os << c.name;
}

// The number on the line of the stats text that begins with label; -1 when there is none.
long long statsCount(const std::string &text, const std::string &label) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label + " ", 0) != 0) continue;
        const std::string number = line.substr(line.find_last_of(' ') + 1);
        return number.find_first_not_of("0123456789") == std::string::npos && !number.empty()
                   ? std::stoll(number)
                   : -1;
    }
    return -1;
}

class CliStats : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CliStats, CountsAndCheckState) {
    const CheckCase &c = GetParam();
    std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
    ASSERT_TRUE(board);
    for (const std::string &line : c.board) board->command(line);
    const WorkDir dir(board->path(), std::string(c.setting) + "\n");

    // Two seconds of a stream of ten frames a second: the first one leaves at the XON.
    const CliResult result = runCli(dir, {"--timeout", "2000", "stats"});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(fnmatch("stats: what the driver saw in * ms\n*", result.out.c_str(), 0), 0)
        << result.out;
    EXPECT_NE(result.out.find("\n" + std::string(c.checkLine) + "\n"), std::string::npos)
        << result.out;
    const long long taken = statsCount(result.out, "weight frames");
    const long long dropped = statsCount(result.out, "dropped: check byte wrong");
    ASSERT_GE(taken, 0) << result.out;
    ASSERT_GE(dropped, 0) << result.out;
    EXPECT_EQ(taken > 0, c.framesTaken) << result.out;
    EXPECT_EQ(dropped > 0, c.framesDroppedForTheCheckByte) << result.out;
    EXPECT_TRUE(leftStreaming(*board)) << "sent last:" << lastBytes(board->received());
}

// clang-format off
const CheckCase kCheckCases[] = {
    {"OffTakesEveryFrame", "WeightCheck=off", {"badbcc on"}, "check byte: off", true, false},
    {"OnTakesGoodFrames", "WeightCheck=on", {}, "check byte: on", true, false},
    {"OnDropsFramesWithAWrongCheckByte", "WeightCheck=on", {"badbcc on"}, "check byte: on",
     false, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(AgainstTheVirtualBoard, CliStats, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase> &info) {
                             return std::string(info.param.name);
                         });

// monitor names the check's state on its first line and again when it changes; in JSON
// every reading carries it.
TEST(CliMonitor, NamesTheCheckStateFirstAndWhenItChanges) {
    struct Row {
        const char *setting;
        std::vector<std::string> args;
        const char *first;    // the first line, as a shell pattern
        const char *awaited;  // a line that comes once the stream runs
    };
    const Row rows[] = {
        {"WeightCheck=off", {"monitor"}, "check byte: off", "weight *"},
        {"WeightCheck=on", {"monitor", "--changes"}, "check byte: on", "weight *"},
        // A board that follows the rule makes the automatic check begin.
        {"", {"monitor"}, "check byte: auto, *", "check byte: auto, checking now"},
        {"WeightCheck=on",
         {"monitor", "--json"},
         "{*,\"weightCheck\":\"on\",*}",
         "{*,\"weightCheck\":\"on\",\"weightCheckActive\":true}"},
        {"WeightCheck=off",
         {"monitor", "--json"},
         "{*,\"weightCheck\":\"off\",*}",
         "{*,\"weightCheck\":\"off\",\"weightCheckActive\":false}"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.setting) + " " + row.args.back());
        std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
        ASSERT_TRUE(board);
        const WorkDir dir(board->path(), std::string(row.setting) + "\n");
        CliProcess monitor(dir.path(), row.args);
        const auto hasLine = [](const std::string &out, const char *pattern) {
            std::istringstream lines(out);
            for (std::string line; std::getline(lines, line);) {
                if (fnmatch(pattern, line.c_str(), 0) == 0) return true;
            }
            return false;
        };
        const bool seen = monitor.waitForOutput(
            [&](const std::string &out) { return hasLine(out, row.awaited); }, kGenerous);
        ASSERT_EQ(kill(monitor.pid(), SIGTERM), 0);
        const CliResult result = monitor.finish(kGenerous);
        EXPECT_TRUE(seen) << "stdout: " << result.out;
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string first = result.out.substr(0, result.out.find('\n'));
        EXPECT_EQ(fnmatch(row.first, first.c_str(), 0), 0) << "stdout: " << result.out;
    }
}

}  // namespace
}  // namespace pondus::cli::test
