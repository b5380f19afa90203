// pondus-cli's command line as a user meets it: a wrong word is refused with status 2 and
// the nearest right one, before anything reaches the board; every command has its line in
// the help and a page of its own; --version names the program and its driver.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "cli_process.h"

namespace pondus::cli::test {
namespace {

using board::Family;
using board::PtyBoard;

// One refused command line with the text it must produce. Exit status, empty standard output and
// an untouched board are the same for every row, so the test holds them and the row does not.
struct Wrong {
    // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
    // digits and underscores.
    const char *name;
    std::vector<std::string> args;
    // An unescaped "[--json]" would be a set matching a single character, and an unescaped "?"
    // matches any one character, the question mark included.
    const char *pattern;  // the whole of standard error, as a shell pattern ("\\[" for "[")
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Wrong;
// without it a failing row is shown as raw bytes.
void PrintTo(const Wrong &w, std::ostream *os) {
    *os << w.name;
}

class CliWrongWords : public ::testing::TestWithParam<Wrong> {};

// A live board stands behind the port, so the empty record checked at the end shows that the
// program held back, not that there was nobody to receive.
TEST_P(CliWrongWords, RefusedWithStatus2BeforeSending) {
    const Wrong &w = GetParam();
    std::unique_ptr<PtyBoard> board = startBoard(Family::Zantor);
    ASSERT_TRUE(board);
    const WorkDir dir(board->path());

    const CliResult result = runCli(dir, w.args);

    EXPECT_EQ(result.exitCode, 2) << "stderr: " << result.err;
    // fnmatch returns 0 on a match and compares the whole text, final line feed included. With
    // flags 0 a "*" also runs across slashes and line feeds.
    EXPECT_EQ(fnmatch(w.pattern, result.err.c_str(), 0), 0) << "stderr was: " << result.err;
    EXPECT_EQ(result.out, "");
    // The record holds flow bytes as well as frames, so even a lone XON fails this.
    EXPECT_TRUE(board->received().empty()) << "sent:" << lastBytes(board->received());
}

// clang-format off
const Wrong kWrongWords[] = {
    {"NoCommand", {}, "pondus-cli: no command given (see pondus-cli --help)\n"},
    {"MisspeltCommand", {"stabel"},
     "pondus-cli: unknown command 'stabel': did you mean stable? (see pondus-cli --help)\n"},
    {"MisspeltOptionOfTheCommand", {"monitor", "--jsno"},
     "pondus-cli: monitor: unknown option '--jsno': did you mean --json? "
     "(usage: pondus-cli monitor \\[--json] \\[--changes] \\[--traffic])\n"},
    {"MisspeltGlobalOption", {"--timout=100", "tare"},
     "pondus-cli: tare: unknown option '--timout=100': did you mean --timeout? "
     "(usage: pondus-cli tare)\n"},
    {"UnknownOptionAndNoCommand", {"--verbose"},
     "pondus-cli: unknown option '--verbose' (see pondus-cli --help)\n"},
    {"OptionOfAnotherCommand", {"stable", "--changes"},
     "pondus-cli: stable: unknown option '--changes' (usage: pondus-cli stable \\[--json] "
     "\\[--timeout MS])\n"},
    {"OptionWithoutItsValue", {"spec-read", "--file"},
     "pondus-cli: spec-read: --file needs a value (usage: pondus-cli spec-read \\[--json] \\[--file F])\n"},
    {"GlobalOptionWithoutItsValue", {"tare", "--timeout"},
     "pondus-cli: tare: --timeout needs a value (usage: pondus-cli tare)\n"},
    {"OptionGivenTwice", {"spec-write", "--file", "a.spec", "--file", "b.spec"},
     "pondus-cli: spec-write: --file given more than once (usage: *)\n"},
    {"FlagWithAValue", {"stats", "--json=yes"},
     "pondus-cli: stats: --json takes no value (usage: pondus-cli stats \\[--json])\n"},
    {"OneOperandTooMany", {"digital-tare", "5", "6"},
     "pondus-cli: digital-tare: unexpected argument '6' (usage: pondus-cli digital-tare N)\n"},
    {"OperandsMissing", {"span-write", "30000", "10000"},
     "pondus-cli: span-write: needs five values (usage: *)\n"},
    {"HelpForAMisspeltCommand", {"help", "stabel"},
     "pondus-cli: help: no command 'stabel': did you mean stable? "
     "(usage: pondus-cli help \\[COMMAND])\n"},
    {"HelpForACommandWithItsLettersMixed", {"help", "tear"},
     "pondus-cli: help: no command 'tear': did you mean tare? "
     "(usage: pondus-cli help \\[COMMAND])\n"},
    {"TimeoutNotANumber", {"--timeout", "5s", "tare"},
     "pondus-cli: --timeout takes milliseconds from 1 to 86400000, not '5s' "
     "(see pondus-cli --help)\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(CommandLine, CliWrongWords, ::testing::ValuesIn(kWrongWords),
                         [](const ::testing::TestParamInfo<Wrong> &info) {
                             return std::string(info.param.name);
                         });

// The commands that --help lists: the first word of each line under a section heading
// other than "Options:".
std::vector<std::string> listedCommands(const std::string &help) {
    std::vector<std::string> commands;
    std::istringstream lines(help);
    // Indented lines before the first heading are therefore passed over.
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ' && line.back() == ':') {
            // The options are indented like the commands and would otherwise be collected as such.
            inSection = line != "Options:";
        } else if (line.empty() || line[0] != ' ') {
            // A blank line or unindented text ends the section; commands after it need a new
            // heading.
            inSection = false;
        } else if (inSection && line.size() > 2 && line[2] != ' ') {
            // For "  tare  ..." the next space is at 6, so 6 - 2 = 4 characters give "tare". With
            // no further space the count is huge and substr stops at the line's end. Lines
            // indented deeper have a space at index 2 and never get here.
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    // Repeats are kept, since the caller looks for them.
    return commands;
}

TEST(CliHelp, EveryCommandHasItsLineAndItsPage) {
    // No board is started here: help has to work without one.
    const WorkDir dir("/dev/pondus-test-unused");
    const CliResult overview = runCli(dir, {"--help"});
    ASSERT_EQ(overview.exitCode, 0) << overview.err;
    EXPECT_EQ(runCli(dir, {"help"}).out, overview.out);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(overview.out.rfind("usage: pondus-cli ", 0), 0u) << overview.out;

    const std::vector<std::string> commands = listedCommands(overview.out);
    // Without a lower bound, a help text that listedCommands cannot read would give an empty list
    // and the loop below would check nothing.
    EXPECT_GE(commands.size(), 40u) << overview.out;
    EXPECT_EQ(std::set<std::string>(commands.begin(), commands.end()).size(), commands.size())
        << "a command listed twice:\n"
        << overview.out;
    for (const std::string &command : commands) {
        const CliResult page = runCli(dir, {"help", command});
        EXPECT_EQ(page.exitCode, 0) << command << ": " << page.err;
        EXPECT_EQ(page.out.rfind("usage: pondus-cli " + command, 0), 0u) << page.out;
        // Asked for this way, the command must print its page instead of running.
        EXPECT_EQ(runCli(dir, {command, "--help"}).out, page.out) << command;
        // Every command prints its result, and so as JSON too.
        if (command != "help") {
            EXPECT_NE(page.out.find("--json"), std::string::npos) << page.out;
        }
    }
}

TEST(CliHelp, VersionNamesTheProgramAndItsDriver) {
    const WorkDir dir("/dev/pondus-test-unused");
    const CliResult version = runCli(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    // Each "[0-9]*" is one digit and then anything, so a version such as 1.12.0 fits, while a part
    // that does not begin with a digit fails.
    EXPECT_EQ(fnmatch("pondus-cli [0-9]*.[0-9]*.[0-9]*, driver *\n", version.out.c_str(), 0), 0)
        << version.out;
}

}  // namespace
}  // namespace pondus::cli::test
