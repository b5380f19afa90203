// pondus-cli detect and --family auto against the virtual board of each family: the family
// found, the version, and that only read requests went to the board.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "cli_process.h"

namespace pondus::cli::test {
namespace {

using board::Family;
using board::PtyBoard;

// The kinds of the frames the host sent ('R' read request, 'W' write command); the flow
// bytes between them are no frames.
std::string frameKinds(const std::vector<uint8_t> &bytes) {
    std::string kinds;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0x02) kinds += static_cast<char>(bytes[i + 1]);
    }
    return kinds;
}

struct Board {
    const char *name;
    Family family;
    const char *found;  // what detect prints
};

void PrintTo(const Board &b, std::ostream *os) {
    *os << b.name;
}

class Detect : public ::testing::TestWithParam<Board> {};

TEST_P(Detect, FindsTheFamilyWithReadRequestsOnly) {
    const Board &b = GetParam();
    std::unique_ptr<PtyBoard> board = startBoard(b.family);
    ASSERT_TRUE(board);
    // The board's state before and after: a read request changes nothing in it.
    const std::string before = boardState(*board, "session") + boardState(*board, "mode");
    const WorkDir dir(board->path());

    const CliResult result = runCli(dir, {"detect"});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, std::string("detect: ") + b.found + "\n");
    EXPECT_EQ(result.err, "");
    const std::string kinds = frameKinds(board->received());
    EXPECT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.find_first_not_of('R'), std::string::npos) << "frames sent: " << kinds;
    EXPECT_EQ(boardState(*board, "session") + boardState(*board, "mode"), before);
    EXPECT_TRUE(leftStreaming(*board)) << "sent last:" << lastBytes(board->received());
}

// clang-format off
const Board kBoards[] = {
    {"Zantor", Family::Zantor, "Zantor board, A/D version 0x21 0x04 0x10"},
    {"Telvo", Family::Telvo, "Telvo board, A/D version 0x31 0x05 0x07"},
    {"Orvel", Family::Orvel,
     "Orvel board (the driver's Orvel link passes its version reply on to no one)"},
    {"Sivra", Family::Sivra,
     "Sivra or Quavin board (the two answer every read request alike), A/D version 0x51 0x06 0x01"},
    {"Quavin", Family::Quavin,
     "Sivra or Quavin board (the two answer every read request alike), A/D version 0x61 0x07 0x15"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EveryFamily, Detect, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<Board> &info) {
                             return std::string(info.param.name);
                         });

// --family auto runs the command in the family found; of two that answer alike, in the one
// that can do the command.
TEST(FamilyAuto, CommandRunsInTheFamilyFound) {
    struct Row {
        Family family;
        std::vector<std::string> args;
        const char *input;  // standard input
        const char *out;    // as a shell pattern
        const char *err;
    };
    const Row rows[] = {
        {Family::Telvo,
         {"--family", "auto", "version"},
         "",
         "version: A/D board 0x31 0x05 0x07, family Telvo; driver version *\n",
         "pondus-cli: --family auto: Telvo board, A/D version 0x31 0x05 0x07\n"},
        // Only Quavin boards of the two verify a checksum number.
        {Family::Quavin,
         {"--family=auto", "checksum-verify"},
         "89ABCDEF\n",
         "checksum-verify: accepted\n",
         "pondus-cli: --family auto: Sivra or Quavin board (the two answer every read request "
         "alike), A/D version 0x61 0x07 0x15; taken as Quavin\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.args.back());
        board::BoardOptions options;
        options.family = row.family;
        options.checksum = "89ABCDEF";
        std::unique_ptr<PtyBoard> board = startBoard(options);
        ASSERT_TRUE(board);
        const WorkDir dir(board->path());

        const CliResult result = runCli(dir, row.args, row.input);

        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(fnmatch(row.out, result.out.c_str(), 0), 0) << result.out;
        EXPECT_EQ(result.err, row.err);
    }
}

TEST(FamilyAuto, SilentBoardIsNamedAndNothingRuns) {
    std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
    ASSERT_TRUE(board);
    board->command("silent on");
    const WorkDir dir(board->path());

    const CliResult result = runCli(dir, {"--family", "auto", "--timeout", "500", "tare"});

    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("pondus-cli: --family auto: no answer from the board within 500 ms "
                               "to the read requests of any family: ",
                               0),
              0u)
        << result.err;
    EXPECT_EQ(frameKinds(board->received()).find('W'), std::string::npos) << "tare was sent";
}

}  // namespace
}  // namespace pondus::cli::test
