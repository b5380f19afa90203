// The board's answers to the driver's commands, for every family.
#include <gtest/gtest.h>

#include <cstring>

#include "support/board_fixture.h"

namespace pondus {
namespace {

using test::BoardFixture;

bool repliesReachTheApplication(int adType) { return adType != AD_TYPE_ORVEL; }

class BoardCommands : public ::testing::TestWithParam<int> {};

TEST_P(BoardCommands, TareAndZeroWithTheBoardsRefusals) {
    const int adType = GetParam();
    BoardFixture fixture(adType);
    fixture.openAndStart();
    fixture.board->command("load 1.5");
    ASSERT_TRUE(fixture.waitForWeight(1.5));

    size_t acks = fixture.acks();
    ASSERT_EQ(setOneTouchTare(), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '0');
    // The tare is taken: the net reading is zero and the tare shows the load.
    EXPECT_TRUE(fixture.recorder.waitFor(WM_SCALE_WEIGHT, [](const test::Notification &n) {
        const ScaleData d = n.as<ScaleData>();
        return d.weight[0] != '\0' && std::atof(d.weight) == 0.0 && std::atof(d.tare) == 1.5;
    }));

    // Zero is refused outside the board's zero range.
    acks = fixture.acks();
    ASSERT_EQ(zeroReset(), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '4');

    // A negative gross load cannot be tared.
    fixture.board->command("load -0.2");
    acks = fixture.acks();
    ASSERT_EQ(setOneTouchTare(), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '3');
}

TEST_P(BoardCommands, SpanDataAndTheSpanSwitch) {
    const int adType = GetParam();
    BoardFixture fixture(adType);
    fixture.openAndStart();

    size_t acks = fixture.acks();
    ASSERT_EQ(sendXCmd(), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '5') << "the span switch is off";
    EXPECT_STREQ(getScaleErrorMessage(5), "Span switch OFF");

    fixture.board->command("span on");
    const SpanData span{30000, 15000, 7500, 5, 2};
    acks = fixture.acks();
    ASSERT_EQ(sendDCmd(&span), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '0');
    if (!repliesReachTheApplication(adType)) return;

    ASSERT_EQ(readSpanData(), 0);
    ASSERT_TRUE(fixture.recorder.waitForCount(WM_SCALE_SPAN, 1));
    const SpanData back = fixture.recorder.of(WM_SCALE_SPAN)[0].as<SpanData>();
    EXPECT_EQ(back.fullWeight, span.fullWeight);
    EXPECT_EQ(back.calibrateWeight, span.calibrateWeight);
    EXPECT_EQ(back.e2, span.e2);
    EXPECT_EQ(back.e1, span.e1);
    // The 20-character layout of Telvo carries no second weight.
    if (adType != AD_TYPE_TELVO) {
        EXPECT_EQ(back.secondWeight, span.secondWeight);
    }
}

// The families whose configuration block the host reads back.
class ConfigurationBlock : public ::testing::TestWithParam<int> {};

TEST_P(ConfigurationBlock, WrittenAndReadBack) {
    BoardFixture fixture(GetParam());
    fixture.openAndStart();

    ScaleSpec spec;
    const char *items = "0A1B2C3D4E5F60718293A4B5C6D7E8F90112233F";
    std::memcpy(spec.bytes, items, 40);
    const size_t acks = fixture.acks();
    ASSERT_EQ(setScaleConfiguration(&spec), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '0');
    ASSERT_EQ(readScaleConfiguration(), 0);
    ASSERT_TRUE(fixture.recorder.waitForCount(WM_SCALE_SPEC, 1));
    const auto reply = fixture.recorder.of(WM_SCALE_SPEC)[0].payload;
    EXPECT_EQ(reply[0], '0');
    EXPECT_EQ(std::string(reply.begin() + 1, reply.end()), items);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, BoardCommands, ::testing::Range(0, 5),
                         [](const auto &info) { return test::familyLabel(info.param); });
INSTANTIATE_TEST_SUITE_P(SpecFamilies, ConfigurationBlock,
                         ::testing::Values(AD_TYPE_ZANTOR, AD_TYPE_SIVRA, AD_TYPE_QUAVIN),
                         [](const auto &info) { return test::familyLabel(info.param); });

TEST(BoardCommandErrors, WrongBlockCheckAndUnsupportedCommand) {
    // The driver set to Zantor talks to a Sivra board: the two block check rules differ
    // for this frame, and the board says so.
    BoardFixture fixture(AD_TYPE_SIVRA);
    fixture.openAndStart();
    setADtype(AD_TYPE_ZANTOR);
    size_t acks = fixture.acks();
    ASSERT_EQ(sendXCmd(), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '1');
    setADtype(AD_TYPE_SIVRA);
    acks = fixture.acks();
    ASSERT_EQ(startOrvel(), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '2');
}

TEST(BoardCommandErrors, TelvoChecksumWriteAndVerify) {
    BoardFixture fixture(AD_TYPE_TELVO);
    fixture.openAndStart();
    size_t acks = fixture.acks();
    ASSERT_EQ(writeCheckSumToAD("0123456789abcdef", 16), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '0');
    acks = fixture.acks();
    ASSERT_EQ(checkSumVerify(""), 0);  // the stored number
    EXPECT_EQ(fixture.ackAfter(acks), '0');
    acks = fixture.acks();
    ASSERT_EQ(checkSumVerify("0123456789ABCDEF"), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '0');
    acks = fixture.acks();
    ASSERT_EQ(checkSumVerify("99999999"), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '1');
}

TEST(BoardCommandErrors, TheFamilyCanChangeWhileTheStreamRuns) {
    // The stream started for a Zantor board; the family is then set to Telvo. The session
    // number the Telvo board answers with must be taken as one, not as a car number.
    BoardFixture fixture(AD_TYPE_TELVO);
    fixture.openAndStart();
    ASSERT_EQ(stopScale(), 0);
    setADtype(AD_TYPE_ZANTOR);
    ASSERT_EQ(startScaleWnd(fixture.recorder.window()), 0);
    // Once a reply has come back, the thread is running with the family it started with.
    ASSERT_EQ(readAdVersion(), 0);
    ASSERT_TRUE(fixture.recorder.waitForCount(WM_SCALE_ADVERSION, 1));
    setADtype(AD_TYPE_TELVO);
    const size_t acks = fixture.acks();
    ASSERT_EQ(writeCheckSumToAD("0123456789abcdef", 16), 0);
    EXPECT_EQ(fixture.ackAfter(acks), '0');
}

}  // namespace
}  // namespace pondus
