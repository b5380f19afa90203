// The port vanishing under a running stream (a USB adapter pulled out) and coming back.
#include <gtest/gtest.h>

#include "support/board_fixture.h"
#include "support/process_cpu.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using test::BoardFixture;
using test::Notification;

class Reconnect : public ::testing::TestWithParam<int> {};

TEST_P(Reconnect, ReadingsResumeAfterTheLineComesBack) {
    BoardFixture fixture(GetParam());
    fixture.openAndStart();
    fixture.board->command("load 1");
    ASSERT_TRUE(fixture.waitForWeight(1.0));
    ScaleData data{};
    ASSERT_EQ(readStableWeight(&data, 10000), PONDUS_STABLE_OK);

    PondusLineStatistics statistics{};
    ASSERT_EQ(getLineStatistics(&statistics), 0);
    const bool orvel = GetParam() == AD_TYPE_ORVEL;
    if (!orvel) {
        // Learned by the time a stable weight was read: many more than eight good frames.
        ASSERT_TRUE(fixture.recorder.waitForCount(WM_SCALE_WEIGHT, 12));
        ASSERT_EQ(getLineStatistics(&statistics), 0);
        EXPECT_EQ(statistics.weightCheckActive, 1);
    }

    fixture.board->command("drop");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_LINK, test::linkIs(0)));
    EXPECT_EQ(readStableWeight(&data, 0), PONDUS_STABLE_TIMEOUT)
        << "the reading from before the line was lost is not a weight to sell by";
    ASSERT_EQ(getLineStatistics(&statistics), 0);
    EXPECT_EQ(statistics.weightCheckActive, orvel ? 1 : 0)
        << "the port that comes back is learned afresh (the Orvel link always checks)";
    const double before = test::processCpuSeconds();
    std::this_thread::sleep_for(milliseconds(2500));  // two or three reopen attempts
    EXPECT_LT(test::processCpuSeconds() - before, 0.3) << "no thread may spin while offline";

    fixture.board->command("load 2");
    fixture.board->command("restore");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_LINK, test::linkIs(1)));
    EXPECT_TRUE(fixture.waitForWeight(2.0));
    const auto links = fixture.recorder.of(WM_SCALE_LINK);
    EXPECT_EQ(links.size(), 2u) << "offline once, online once";
}

INSTANTIATE_TEST_SUITE_P(BothReceivePaths, Reconnect,
                         ::testing::Values(AD_TYPE_ZANTOR, AD_TYPE_ORVEL),
                         [](const auto &info) { return test::familyLabel(info.param); });

TEST(ReconnectStop, StopEndsTheAttemptsAtOnce) {
    BoardFixture fixture(AD_TYPE_TELVO);
    fixture.openAndStart();
    fixture.board->command("drop");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_LINK, test::linkIs(0)));
    std::this_thread::sleep_for(milliseconds(1200));
    const auto start = std::chrono::steady_clock::now();
    stopScale();
    // Well within the second between two attempts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(900));
    // A stopped driver makes no more attempts: the line comes back and nobody takes it.
    fixture.board->command("restore");
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_EQ(fixture.recorder.of(WM_SCALE_LINK).size(), 1u);
    // The application opens and starts again, as after any stop.
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(startScale(), 0);
    fixture.board->command("load 0.5");
    ScaleData data{};
    for (int i = 0; i < 250 && std::atof(data.weight) != 0.5; ++i) {
        std::this_thread::sleep_for(milliseconds(20));
        getScaleData(&data);
    }
    EXPECT_DOUBLE_EQ(std::atof(data.weight), 0.5);
}

}  // namespace
}  // namespace pondus
