// The driver against the virtual board of every family: the stream, flow control and
// readings that follow the load.
#include <gtest/gtest.h>

#include "support/board_fixture.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using test::BoardFixture;

// The parameter is the family number handed to the fixture, so one body runs against the virtual
// board of each family and a step added here has to hold for all of them.
class BoardStream : public ::testing::TestWithParam<int> {};

TEST_P(BoardStream, ReadingsFollowTheLoadAndFlowControl) {
    BoardFixture fixture(GetParam());
    fixture.openAndStart();
    fixture.board->command("load 1.250");
    ASSERT_TRUE(fixture.waitForWeight(1.25));
    fixture.board->command("load -0.010");
    ASSERT_TRUE(fixture.waitForWeight(-0.01));

    // XOFF stops the stream; XON resumes it.
    ASSERT_EQ(ScaleXonOff(19), 0);
    // The board may still be sending when the call returns, so the count is sampled only once it
    // has stopped; a frame finishing later would break the equality below.
    ASSERT_TRUE(fixture.waitForBoardStopped());
    const int sent = fixture.board->framesSent();
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(fixture.board->framesSent(), sent) << "the board streams while stopped";
    // Changed while the stream is stopped, and to a load not used earlier in this test: neither
    // 1.25 nor -0.01 can pass for the reading that XON has to bring.
    fixture.board->command("load 2.5");
    ASSERT_EQ(ScaleXonOff(17), 0);
    EXPECT_TRUE(fixture.waitForWeight(2.5));

    ScaleData data{};
    getScaleData(&data);
    EXPECT_NEAR(std::atof(data.weight), 2.5, 1e-9);
}

// Range leaves out its end, so the families run from 0 to 4.
INSTANTIATE_TEST_SUITE_P(EveryFamily, BoardStream, ::testing::Range(0, 5),
                         [](const auto &info) { return test::familyLabel(info.param); });

TEST(BoardStreamFlags, OverloadAndStabilityReachTheRecord) {
    BoardFixture fixture(AD_TYPE_ZANTOR);
    fixture.openAndStart();
    fixture.board->command("load 3");
    // Both conditions must hold in one record, since a stable flag and a weight of 3 from
    // different records would prove nothing.
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_WEIGHT, [](const test::Notification &n) {
        const ScaleData d = n.as<ScaleData>();
        return d.stable == 1 && std::atof(d.weight) == 3.0;
    }));
    fixture.board->command("overload on");
    EXPECT_TRUE(fixture.recorder.waitFor(WM_SCALE_WEIGHT, [](const test::Notification &n) {
        return n.as<ScaleData>().overflow == 1;
    }));
    fixture.board->command("normal");
    fixture.board->command("unstable on");
    EXPECT_TRUE(fixture.recorder.waitFor(WM_SCALE_WEIGHT, [](const test::Notification &n) {
        const ScaleData d = n.as<ScaleData>();
        return d.stable == 0 && d.overflow == 0;
    }));
}

}  // namespace
}  // namespace pondus
