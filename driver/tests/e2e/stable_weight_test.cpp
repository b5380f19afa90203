// readStableWeight against the virtual board: the weight an application may sell by.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/board_fixture.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using test::BoardFixture;
using test::Notification;

bool unstable(const Notification &n) { return n.as<ScaleData>().stable == 0; }

TEST(StableWeight, ASettlingLoadIsReturnedOnceStable) {
    BoardFixture fixture(AD_TYPE_SIVRA);
    ScaleData data{};
    EXPECT_EQ(readStableWeight(nullptr, 100), PONDUS_STABLE_BAD_ARGUMENT);
    EXPECT_EQ(readStableWeight(&data, 100), PONDUS_STABLE_NOT_RUNNING);
    fixture.openAndStart();
    fixture.board->command("settle 700");
    fixture.board->command("load 2.345");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_WEIGHT, unstable));
    // The waiter is woken by the stable reading, not by its time-out (which the load settles
    // long before), and then returns what it was woken for.
    const auto waited = std::chrono::steady_clock::now();
    ASSERT_EQ(readStableWeight(&data, 30000), PONDUS_STABLE_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - waited, std::chrono::seconds(15));
    EXPECT_EQ(data.stable, 1);
    EXPECT_DOUBLE_EQ(std::atof(data.weight), 2.345);
    // A time-out of 0 answers from the current reading at once.
    EXPECT_EQ(readStableWeight(&data, 0), PONDUS_STABLE_OK);
}

TEST(StableWeight, AReadingFromBeforeTheOpenIsNeverReturned) {
    BoardFixture fixture(AD_TYPE_ZANTOR);
    // The board streams stable readings of an empty platter into the line before anyone opens
    // it; then the load changes while the stream is held.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fixture.board->framesSent() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_GE(fixture.board->framesSent(), 3);
    fixture.board->command("xoff");
    fixture.board->command("load 2.500");
    fixture.openAndStart();
    ScaleData data{};
    ASSERT_EQ(readStableWeight(&data, 10000), PONDUS_STABLE_OK);
    EXPECT_DOUBLE_EQ(std::atof(data.weight), 2.5);
}

TEST(StableWeight, OnlyReadingsOfTheRunningStreamCount) {
    BoardFixture fixture(AD_TYPE_ZANTOR);
    fixture.openAndStart();
    fixture.board->command("load 2.500");
    ASSERT_TRUE(fixture.waitForWeight(2.5));
    ScaleData data{};
    ASSERT_EQ(readStableWeight(&data, 10000), PONDUS_STABLE_OK);

    // While the stream is stopped the platter changes. Frames still on their way when the
    // board stopped arrive meanwhile; a new start drops them with the last reading.
    ASSERT_EQ(stopScale(), 0);
    ASSERT_TRUE(fixture.waitForBoardStopped());
    fixture.board->command("load 4.000");
    ASSERT_EQ(startScaleWnd(fixture.recorder.window()), 0);
    EXPECT_EQ(readStableWeight(&data, 500), PONDUS_STABLE_TIMEOUT) << data.weight;
    ASSERT_EQ(ScaleXonOff(17), 0);
    ASSERT_EQ(readStableWeight(&data, 10000), PONDUS_STABLE_OK);
    EXPECT_DOUBLE_EQ(std::atof(data.weight), 4.0);
}

// In inner-count output the board sends counts; whatever weight text the record then holds (the
// older one, or one a Telvo or Orvel frame still carries), it is no weight to sell by.
class InnerCountOutput : public ::testing::TestWithParam<int> {};

TEST_P(InnerCountOutput, IsNoWeightToSellBy) {
    BoardFixture fixture(GetParam());
    fixture.openAndStart();
    fixture.board->command("load 4.000");
    ASSERT_TRUE(fixture.waitForWeight(4.0));
    ScaleData data{};
    ASSERT_EQ(readStableWeight(&data, 10000), PONDUS_STABLE_OK);

    fixture.board->command("span on");  // inner-count output is a calibration step
    const size_t acks = fixture.acks();
    ASSERT_EQ(sendICmd(), 0);
    ASSERT_EQ(fixture.ackAfter(acks), '0');
    ASSERT_EQ(ScaleXonOff(17), 0);
    const size_t readings = fixture.recorder.of(WM_SCALE_WEIGHT).size();
    ASSERT_TRUE(fixture.recorder.waitForCount(WM_SCALE_WEIGHT, readings + 2));
    EXPECT_EQ(readStableWeight(&data, 500), PONDUS_STABLE_TIMEOUT) << data.weight;
}

INSTANTIATE_TEST_SUITE_P(SomeFamilies, InnerCountOutput,
                         ::testing::Values(AD_TYPE_ZANTOR, AD_TYPE_TELVO, AD_TYPE_ORVEL),
                         [](const auto &info) { return test::familyLabel(info.param); });

TEST(StableWeight, UnstableOrOverloadedReadingsTimeOut) {
    BoardFixture fixture(AD_TYPE_ZANTOR);
    fixture.openAndStart();
    fixture.board->command("unstable on");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_WEIGHT, unstable));
    ScaleData data{};
    EXPECT_EQ(readStableWeight(&data, 0), PONDUS_STABLE_TIMEOUT);
    EXPECT_EQ(readStableWeight(&data, 600), PONDUS_STABLE_TIMEOUT);

    for (const char *fault : {"overload on", "underload on"}) {
        fixture.board->command("normal");
        fixture.board->command(fault);
        ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_WEIGHT, [](const Notification &n) {
            const ScaleData d = n.as<ScaleData>();
            return d.stable == 1 && (d.overflow == 1 || d.underflow == 1);
        })) << fault;
        EXPECT_EQ(readStableWeight(&data, 600), PONDUS_STABLE_TIMEOUT) << fault;
    }
}

TEST(StableWeight, StoppingTheStreamEndsTheWait) {
    BoardFixture fixture(AD_TYPE_QUAVIN);
    fixture.openAndStart();
    fixture.board->command("unstable on");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_WEIGHT, unstable));
    std::thread stopper([] {
        std::this_thread::sleep_for(milliseconds(300));
        stopScale();
    });
    ScaleData data{};
    EXPECT_EQ(readStableWeight(&data, 20000), PONDUS_STABLE_NOT_RUNNING);
    stopper.join();
}

}  // namespace
}  // namespace pondus
