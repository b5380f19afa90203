// The operator's console.
#include <gtest/gtest.h>

#include "model_bench.h"

namespace boardtest {
namespace {

using pondus::board::ConsoleResult;
using pondus::board::runOperatorCommand;

// Runs operator lines against a board model and checks what the console hands back: a verdict with
// a text, bytes for the line, or an action for the caller. Some tests call the console directly to
// see its whole result; others go through the bench to set up a state with host frames as well.
// Settings left by one line stay in the model for the next, so the order of steps matters wherever
// a bench is reused.
TEST(Console, AnswersAndRefusals) {
    const struct {
        const char *line;
        bool ok;
        const char *answerStart;
    } cases[] = {
        {"load 1.2345", true, "load 1.235 kg"},  // rounded to the board's decimals
        {"load -.5", true, "load -0.500 kg"},
        {"load 12", true, "load 12.000 kg"},
        {"load 1.", false, "error: not a weight"},
        {"load heavy", false, "error: not a weight"},
        {"load", false, "error: usage"},
        {"unload", true, "load 0.000 kg"},
        {"span on", true, "span switch on"},
        {"span maybe", false, "error: usage"},
        {"rate 0", false, "error: usage"},
        {"rate 25", true, "rate 25"},
        {"form medium", false, "error: usage"},
        {"status x", true, "status x"},
        {"status 12", false, "error: usage"},
        {"noise 5000", false, "error: usage"},
        {"carno 1234", false, "error: a CAR_NO has 8"},
        {"scale 1", true, "scale 1 (max 30.000, e 0.010)"},
        {"frobnicate", false, "error: unknown command 'frobnicate'"},
        {"", true, ""},
    };
    for (const auto &c : cases) {
        // A new board for each case, so that a load or scale set by one line cannot affect the
        // next.
        Bench bench(Family::Zantor);
        const ConsoleResult r = runOperatorCommand(bench.model, c.line, 0);
        EXPECT_EQ(r.ok, c.ok) << c.line;
        // With position 0, rfind can match only at the start: "error: usage" accepts whatever
        // usage text follows it.
        EXPECT_EQ(r.text.rfind(c.answerStart, 0), 0u) << c.line << " -> " << r.text;
        EXPECT_EQ(r.text.find('\n'), std::string::npos) << c.line;
    }
}

// One bench serves all cases, as only the returned action is compared; "state" shows that an
// ordinary command returns None.
TEST(Console, LineActionsAreLeftToTheCaller) {
    Bench bench(Family::Zantor);
    using Action = ConsoleResult::LineAction;
    const std::pair<const char *, Action> cases[] = {
        {"drop", Action::Drop},
        {"restore", Action::Restore},
        {"exclusive", Action::ShowExclusive},
        {"exclusive off", Action::ClearExclusive},
        {"quit", Action::Quit},
        {"state", Action::None},
    };
    for (const auto &[line, action] : cases) {
        EXPECT_EQ(runOperatorCommand(bench.model, line, 0).action, action) << line;
    }
}

TEST(Console, BytesPutOnTheLine) {
    Bench bench(Family::Zantor);
    EXPECT_EQ(runOperatorCommand(bench.model, "noise 17", 0).output.size(), 17u);
    const ConsoleResult carno = runOperatorCommand(bench.model, "carno AB12CD34", 0);
    const std::vector<BoardFrame> frames = splitFrames(Family::Zantor, carno.output);
    // ASSERT, because the checks below index frames[0].
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].bccOk);
    EXPECT_EQ(frames[0].kind(), 'R');
    EXPECT_EQ(frames[0].status(), '0');
    EXPECT_EQ(frames[0].endIndex(), 11u);
    EXPECT_EQ(frames[0].data(), "AB12CD34");
}

TEST(Console, StateAndReboot) {
    Bench bench(Family::Telvo);
    // The load comes before the 'T' write, which takes it as the tare: 2 gives tare=2.000.
    bench.op("load 2");
    bench.op("span on");
    ASSERT_EQ(bench.write('T'), '0');
    ASSERT_EQ(bench.write('I'), '0');
    bench.send({0x13});
    const std::string before = runOperatorCommand(bench.model, "state", 0).text;
    for (const char *part :
         {"Telvo XOFF", "output=counts", "tare=2.000", "tare-kind=one-touch", "span-switch=on"}) {
        EXPECT_NE(before.find(part), std::string::npos) << part << " in " << before;
    }
    // Reboot resets flow control, output and tare, while the load and the span switch, set by the
    // operator, stay as they were.
    bench.op("reboot");
    const std::string after = runOperatorCommand(bench.model, "state", 0).text;
    for (const char *part :
         {"Telvo XON", "output=weight", "tare=0.000", "load=2.000", "span-switch=on"}) {
        EXPECT_NE(after.find(part), std::string::npos) << part << " in " << after;
    }
}

TEST(Console, TraceOfHostFrames) {
    Bench bench(Family::Zantor);
    bench.send(writeCommand(Family::Zantor, 'T'));
    EXPECT_TRUE(bench.model.takeTrace().empty()) << "off by default";
    bench.op("trace on");
    // XOFF is traced without an answer part, and the requests after it still show their answers.
    bench.send({0x13});
    bench.send(writeCommand(Family::Zantor, 'U', "00000500"));
    bench.send(readRequest(Family::Zantor, 'F'));
    const std::vector<std::string> lines = bench.model.takeTrace();
    const std::vector<std::string> expected = {"host XOFF", "host W 'U' 00000500 -> W 0",
                                               "host R 'F' -> R 0 !\\x04\\x10"};
    // Compares the whole list, so the earlier 'T' write and the "trace on" line must leave no
    // entry. Unprintable answer bytes appear as text: 0x04 becomes a backslash followed by x04.
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace boardtest
