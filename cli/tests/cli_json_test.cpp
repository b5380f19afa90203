// pondus-cli --json against the virtual board: every command that prints a result prints one
// JSON object on one line instead, for a script to read; and a monitor whose reader has its
// line and closes the pipe ends at once.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "cli_process.h"

namespace pondus::cli::test {
namespace {

using board::Family;
using board::PtyBoard;

struct JsonCase {
    const char *name;
    Family family;
    std::vector<std::string> board;  // operator commands before the run
    std::vector<std::string> args;   // --json is added last
    std::vector<std::string> keys;   // each in the object
    const char *command = nullptr;   // the value of "command", when the object names one
    const char *input = "";          // standard input
};

void PrintTo(const JsonCase &c, std::ostream *os) {
    *os << c.name;
}

class CliJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(CliJson, OneObjectWithItsKeys) {
    const JsonCase &c = GetParam();
    std::unique_ptr<PtyBoard> board = startBoard(c.family);
    ASSERT_TRUE(board);
    for (const std::string &line : c.board) {
        ASSERT_EQ(board->command(line).rfind("error", 0), std::string::npos) << line;
    }
    const WorkDir dir(board->path());
    std::vector<std::string> args = c.args;
    args.push_back("--json");

    const CliResult result = runCli(dir, args, c.input);

    ASSERT_EQ(result.exitCode, 0) << "stdout: " << result.out << "stderr: " << result.err;
    ASSERT_FALSE(result.out.empty());
    ASSERT_EQ(result.out.find('\n'), result.out.size() - 1) << "not one line: " << result.out;
    const nlohmann::json object = nlohmann::json::parse(result.out, nullptr, false);
    ASSERT_TRUE(object.is_object()) << result.out;
    for (const std::string &key : c.keys)
        EXPECT_TRUE(object.contains(key)) << key << ": " << object;
    if (c.command) {
        EXPECT_EQ(object.value("command", ""), c.command) << object;
    }
}

const std::vector<std::string> kReading = {"weightText", "weight", "tareText",   "stable",
                                           "sellable",   "family", "weightCheck"};
const std::vector<std::string> kAccepted = {"command", "accepted"};

// clang-format off
const JsonCase kJsonCases[] = {
    {"Stable", Family::Zantor, {"settle 0", "load 1.250"}, {"stable"}, kReading},
    {"Version", Family::Zantor, {}, {"version"},
     {"command", "adVersion", "family", "driverVersion"}, "version"},
    {"Detect", Family::Sivra, {}, {"detect"}, {"command", "families", "adVersion"}, "detect"},
    {"Ports", Family::Zantor, {}, {"ports"}, {"ports"}},
    {"Stats", Family::Zantor, {}, {"--timeout", "500", "stats"},
     {"ms", "weightFrames", "droppedMalformed", "weightCheck"}},
    {"Tare", Family::Zantor, {"settle 0", "load 1.000"}, {"tare"}, kAccepted, "tare"},
    {"DigitalTare", Family::Zantor, {}, {"digital-tare", "250"}, kAccepted, "digital-tare"},
    {"Switch", Family::Zantor, {}, {"switch", "0"}, kAccepted, "switch"},
    {"Kg", Family::Zantor, {}, {"kg"}, kAccepted, "kg"},
    {"SpanRead", Family::Zantor, {}, {"span-read"},
     {"command", "fullWeight", "calibrateWeight", "secondWeight", "e2", "e1"}, "span-read"},
    {"SpanWrite", Family::Zantor, {"span on"}, {"span-write", "30000", "10000", "20000", "10", "5"},
     kAccepted, "span-write"},
    {"SpecRead", Family::Zantor, {}, {"spec-read"}, {"command", "spec"}, "spec-read"},
    {"SpecReadIntoAFile", Family::Zantor, {}, {"spec-read", "--file", "board.spec"},
     {"command", "spec", "file"}, "spec-read"},
    {"Session", Family::Telvo, {}, {"--family", "telvo", "session"}, {"command", "requested"},
     "session"},
    {"ChecksumWrite", Family::Telvo, {}, {"--family", "telvo", "checksum-write"}, kAccepted,
     "checksum-write", "0123456789ABCDEF\n"},
    {"OrvelStart", Family::Orvel, {}, {"--family", "orvel", "orvel-start"}, kAccepted,
     "orvel-start"},
    {"OrvelStatus", Family::Orvel, {}, {"--family", "orvel", "orvel-status"}, kReading},
    {"Xoff", Family::Zantor, {}, {"xoff"}, {"command", "sent"}, "xoff"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Board, CliJson, ::testing::ValuesIn(kJsonCases),
                         [](const ::testing::TestParamInfo<JsonCase> &info) {
                             return std::string(info.param.name);
                         });

// "pondus-cli monitor --json --changes | head -n 1" on a board whose load does not move: no
// second line ever comes, so only the closed pipe can end the monitor.
TEST(CliMonitor, EndsWhenItsReaderClosesTheOutput) {
    std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
    ASSERT_TRUE(board);
    ASSERT_EQ(board->command("settle 0").rfind("error", 0), std::string::npos);
    const WorkDir dir(board->path());
    CliProcess monitor(dir.path(), {"monitor", "--json", "--changes"});
    ASSERT_TRUE(monitor.waitForOutput(
        [](const std::string &out) { return out.find('\n') != std::string::npos; }, kGenerous));

    monitor.closeOutput();
    const auto closed = std::chrono::steady_clock::now();
    const CliResult result = monitor.finish(std::chrono::seconds(10));

    EXPECT_EQ(result.exitCode, 0) << "stderr: " << result.err;
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(10));
    EXPECT_TRUE(leftStreaming(*board)) << "sent last:" << lastBytes(board->received());
}

}  // namespace
}  // namespace pondus::cli::test
