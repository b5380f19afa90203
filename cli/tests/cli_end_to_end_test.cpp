// pondus-cli against the virtual board: the real program, the real driver, a pseudo-terminal.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "cli_process.h"
#include "reading_json.h"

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
               "family Telvo; driver version Zantor DLL v3.3 (the same text for every family)\n"},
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
     4, "err", "pondus-cli: stable: no reading from the board within 3000 ms; the board's "
               "answers do not fit the Zantor family: *\n", false, "WeightCheck=on\n"},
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
    {"FamilyDigitOutOfRange", Family::Zantor, {}, {"--family", "7", "tare"},
     2, "err", "pondus-cli: --family names no board family: '7' (zantor, telvo, orvel, sivra, "
               "quavin, the AD type digits 0 to 4, or auto) (see pondus-cli --help)\n"},
    // Answers that do not fit the family given point at --family: a block check the board
    // refuses, frames that never become readings.
    {"SivraBoardTakenForZantor", Family::Sivra, {}, {"tare"},
     1, "err", "pondus-cli: tare: refused: 1 Checksum Error; the board's answers do not fit the "
               "Zantor family: is --family right? (pondus-cli detect finds the board's family)\n"},
    // Frames that never read as the family's: the run ends naming the family the board speaks,
    // also when a read reply came through, as a Zantor board's does for a Telvo request.
    {"ZantorBoardTakenForOrvel", Family::Zantor, {}, {"--family=orvel", "--timeout=2000", "stable"},
     5, "err", "pondus-cli: no Orvel frame on /dev/*: the board speaks Zantor (try --family zantor)\n"},
    {"OrvelBoardTakenForSivra", Family::Orvel, {}, {"--family=sivra", "--timeout=2000", "stable"},
     5, "err", "pondus-cli: no Sivra frame on /dev/*: the board speaks Orvel (try --family orvel)\n"},
    {"ZantorBoardTakenForTelvoWaitingForAWeight", Family::Zantor, {"settle 0", "load 1.000"},
     {"--family=telvo", "--timeout=2000", "stable"},
     5, "err", "pondus-cli: no Telvo frame on /dev/*: the board speaks Zantor (try --family zantor)\n"},
    {"ZantorBoardTakenForTelvoAskedForItsVersion", Family::Zantor, {}, {"--family=telvo", "version"},
     5, "err", "pondus-cli: no Telvo frame on /dev/*: the board speaks Zantor (try --family zantor)\n"},
    {"ZantorBoardTakenForTelvoMonitored", Family::Zantor, {}, {"--family=telvo", "monitor"},
     5, "err", "pondus-cli: no Telvo frame on /dev/*: the board speaks Zantor (try --family zantor)\n"},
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
        EXPECT_EQ(result.err.find("pondus.ini"), std::string::npos)
            << args.back() << ": " << result.err;
    }
}

// A misspelt key is named with the file, its line and the key that was meant; the command
// runs all the same.
TEST(CliSettings, UnknownKeyIsNamedWithTheNearestKnownOne) {
    std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
    ASSERT_TRUE(board);
    const WorkDir dir(board->path(), "BaudRat=38400\n");

    const CliResult result = runCli(dir, {"tare"});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "tare: accepted\n");
    EXPECT_EQ(result.err, "pondus-cli: " + dir.file("pondus.ini") +
                              ":3: unknown key 'BaudRat' in [config]: did you mean BaudRate?\n");
}

INSTANTIATE_TEST_SUITE_P(Board, CliRun, ::testing::ValuesIn(kCases),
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

// The object of a reading that pondus-serve sends: its fields and their types.
nlohmann::json serveReading() {
    ScaleData reading{};
    std::strcpy(reading.weight, "1.250");
    std::strcpy(reading.tare, "0.000");
    return readingJson(reading, ReadingContext{"Zantor", "kg"});
}

// Each line of text that parses as JSON, in order.
std::vector<nlohmann::json> jsonLines(const std::string &text) {
    std::vector<nlohmann::json> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return objects;
}

TEST(CliMonitor, TrafficShowsTheXonAndTheWeightFrames) {
    std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
    ASSERT_TRUE(board);
    const WorkDir dir(board->path());
    CliProcess monitor(dir.path(), {"monitor", "--traffic"});
    const bool seen = monitor.waitForOutput(
        [](const std::string &out) {
            return out.find(" -> 11  XON") != std::string::npos &&
                   out.find(" <- 02 30 ") != std::string::npos;
        },
        kGenerous);
    ASSERT_EQ(kill(monitor.pid(), SIGTERM), 0);
    const CliResult result = monitor.finish(kGenerous);
    ASSERT_TRUE(seen) << "stdout: " << result.out;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("  weight\n"), std::string::npos) << result.out;
}

TEST(CliMonitor, JsonLinesCarryTheBoardsWeightUntilSigterm) {
    std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
    ASSERT_TRUE(board);
    board->command("load 1.250");
    const WorkDir dir(board->path());

    CliProcess monitor(dir.path(), {"monitor", "--json"});
    const auto settled = [](const nlohmann::json &reading) {
        return reading.is_object() && reading["weight"] == 1.25 && reading["stable"] == true;
    };
    const bool seen = monitor.waitForOutput(
        [&](const std::string &out) {
            const std::vector<nlohmann::json> lines = jsonLines(out.substr(0, out.rfind('\n') + 1));
            return std::any_of(lines.begin(), lines.end(), settled);
        },
        kGenerous);
    ASSERT_TRUE(seen) << "stdout: " << monitor.finish(std::chrono::seconds(0)).out;
    ASSERT_EQ(kill(monitor.pid(), SIGTERM), 0);

    const CliResult result = monitor.finish(kGenerous);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Every line is one reading, with the fields and types of pondus-serve's and the check
    // byte's state beside them; a script reads either alike.
    nlohmann::json expected = serveReading();
    expected["weightCheck"] = "auto";
    expected["weightCheckActive"] = false;
    const std::vector<nlohmann::json> lines = jsonLines(result.out);
    ASSERT_FALSE(lines.empty());
    for (const nlohmann::json &reading : lines) {
        ASSERT_TRUE(reading.is_object()) << "not a JSON object:\n" << result.out;
        EXPECT_EQ(reading.size(), expected.size()) << reading;
        for (const auto &[key, value] : expected.items()) {
            ASSERT_TRUE(reading.contains(key)) << key << " missing: " << reading;
            if (!reading[key].is_null()) {
                EXPECT_EQ(reading[key].type_name(), std::string(value.type_name())) << key;
            }
        }
        EXPECT_EQ(reading["family"], "Zantor");
        EXPECT_EQ(reading["unit"], "kg");
        EXPECT_EQ(reading["link"], "online");
    }
    const nlohmann::json &last = lines.back();
    EXPECT_TRUE(settled(last)) << last;
    EXPECT_EQ(last["sellable"], true) << last;
    EXPECT_NE(last["weightText"].get<std::string>().find("1.250"), std::string::npos) << last;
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
    EXPECT_NE(result.out.find(std::string("\n").append(c.checkLine).append("\n")),
              std::string::npos)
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

INSTANTIATE_TEST_SUITE_P(Board, CliStats, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase> &info) {
                             return std::string(info.param.name);
                         });

// stats --json: one object with the counts and the check byte's state.
TEST(CliStats, JsonIsOneObject) {
    std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
    ASSERT_TRUE(board);
    const WorkDir dir(board->path(), "WeightCheck=on\n");

    const CliResult result = runCli(dir, {"--timeout", "2000", "stats", "--json"});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<nlohmann::json> lines = jsonLines(result.out);
    ASSERT_EQ(lines.size(), 1u) << result.out;
    const nlohmann::json &stats = lines[0];
    ASSERT_TRUE(stats.is_object()) << result.out;
    EXPECT_GT(stats.value("weightFrames", 0), 0) << stats;
    EXPECT_EQ(stats.value("droppedCheckByte", -1), 0) << stats;
    EXPECT_LE(stats.value("ms", 0), 2000) << stats;
    EXPECT_EQ(stats["weightCheck"], "on");
    EXPECT_EQ(stats["weightCheckActive"], true);
}

// monitor names the check's state on its first line and again when it changes; in JSON
// every reading carries it.
// A board that falls silent with the line up: the driver says the reading is no longer
// current, and the monitor says so, plain and in JSON, instead of showing the last weight as
// live.
TEST(CliMonitor, SaysWhenTheReadingIsNoLongerCurrent) {
    struct Row {
        std::vector<std::string> args;
        bool json;
    };
    for (const Row &row : {Row{{"monitor", "--changes"}, false}, Row{{"monitor", "--json"}, true}}) {
        std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
        ASSERT_TRUE(board);
        board->command("load 1.250");
        const WorkDir dir(board->path());
        CliProcess monitor(dir.path(), row.args);
        const auto shown = [&](const char *plain, const char *json) {
            return monitor.waitForOutput(
                [&](const std::string &out) {
                    return out.find(row.json ? json : plain) != std::string::npos;
                },
                kGenerous);
        };
        ASSERT_TRUE(shown("STABLE", "\"stable\":true"));
        board->command("xoff");  // the board stops streaming by itself
        const bool told = shown("(not current)", "\"fresh\":false");
        ASSERT_EQ(kill(monitor.pid(), SIGTERM), 0);
        const CliResult result = monitor.finish(kGenerous);
        EXPECT_TRUE(told) << "stdout: " << result.out;
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
}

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
         "{*,\"weightCheck\":\"on\",\"weightCheckActive\":true,*}"},
        {"WeightCheck=off",
         {"monitor", "--json"},
         "{*,\"weightCheck\":\"off\",*}",
         "{*,\"weightCheck\":\"off\",\"weightCheckActive\":false,*}"},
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
        // The text names the family, the port and the unit before the check's state.
        std::istringstream lines(result.out);
        std::string first;
        std::getline(lines, first);
        if (row.args.back() != "--json") {
            EXPECT_EQ(first, "monitor: Zantor board on " + board->path() +
                                 " (the default family; --family names another), weights in kg "
                                 "(from the board's SPEC block)");
            std::getline(lines, first);
        }
        EXPECT_EQ(fnmatch(row.first, first.c_str(), 0), 0) << "stdout: " << result.out;
    }
}

// Every line of text, in order.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// monitor run while the board's load goes from what it is to 2 kg, ended by SIGTERM once it
// has shown the reading before (first) and after (second); what it printed.
CliResult monitorTwoLoads(PtyBoard &board, const WorkDir &dir, const std::vector<std::string> &args,
                          const ChildSetup &setup, const std::string &first,
                          const std::string &second) {
    CliProcess monitor(dir.path(), args, setup);
    const auto shown = [&monitor](const std::string &text) {
        return monitor.waitForOutput(
            [&text](const std::string &out) { return out.find(text) != std::string::npos; },
            kGenerous);
    };
    const bool firstShown = shown(first);
    board.command("load 2");
    const bool secondShown = shown(second);
    EXPECT_EQ(kill(monitor.pid(), SIGTERM), 0);
    const CliResult result = monitor.finish(kGenerous);
    EXPECT_TRUE(firstShown && secondShown) << result.out;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result;
}

// Not on a terminal, monitor writes a line for each change, never the same line twice in a
// row; the unit is the one the last unit command set.
TEST(CliMonitor, PlainLinesOneForEachChange) {
    std::unique_ptr<PtyBoard> board = startBoard(Family::Sivra);
    ASSERT_TRUE(board);
    board->command("load 1");
    const WorkDir dir(board->path(), "WeightCheck=off\n");
    const CliResult lb = runCli(dir, {"--family", "sivra", "lb"});
    ASSERT_EQ(lb.exitCode, 0) << lb.err;

    const CliResult result = monitorTwoLoads(
        *board, dir, {"--family", "sivra", "monitor"}, {},
        "\nweight    2.205 lb  tare    0.000 lb  STABLE  inner count 20000  A/D count 140000\n",
        "\nweight    4.410 lb  ");

    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_GE(lines.size(), 4u) << result.out;
    EXPECT_EQ(lines[0], "monitor: Sivra board on " + board->path() +
                            " (family from --family), weights in lb (from the last kg or lb "
                            "command)");
    EXPECT_EQ(lines[1], "check byte: off");
    for (size_t i = 2; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("weight ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i], lines[i - 1]) << "the same reading twice:\n" << result.out;
    }
}

// On a terminal the reading is one line, rewritten in place as it changes.
TEST(CliMonitor, OneLineInPlaceOnATerminal) {
    std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
    ASSERT_TRUE(board);
    board->command("load 1");
    const WorkDir dir(board->path(), "WeightCheck=off\n");
    ChildSetup setup;
    setup.stdoutTerminal = true;
    const CliResult result = monitorTwoLoads(
        *board, dir, {"monitor"}, setup,
        "\rweight    1.000 kg  tare    0.000 kg  STABLE  inner count 20000  A/D count 140000",
        "\rweight    2.000 kg  ");

    // The terminal turns each line feed into CR LF; the readings stand between the check
    // byte's line and the line feed that ends the run.
    const size_t readings = result.out.find("check byte: off\r\n");
    ASSERT_NE(readings, std::string::npos) << result.out;
    const std::string live = result.out.substr(readings + 17);
    EXPECT_EQ(live.find('\n'), live.size() - 1) << "more than one line: " << live;
    EXPECT_LT(live.find("weight    1.000"), live.find("weight    2.000")) << live;
}

}  // namespace
}  // namespace pondus::cli::test
