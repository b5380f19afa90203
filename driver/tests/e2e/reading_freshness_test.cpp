// A reading is current only while valid weight frames confirm it: a dropped weight frame, a
// board that falls silent or a lost line ends it, and then nobody is told it is stable.
#include <gtest/gtest.h>

#include "support/board_fixture.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using test::BoardFixture;
using test::Notification;

bool isStale(const Notification &n) {
    return n.value == PONDUS_READING_STALE;
}

// What every reader sees of a reading that is not current.
void expectNotCurrent(const char *why) {
    EXPECT_EQ(isReadingCurrent(), 0) << why;
    ScaleData data{};
    EXPECT_EQ(readStableWeight(&data, 0), PONDUS_STABLE_TIMEOUT) << why;
    ASSERT_EQ(getScaleData(&data), &data);
    EXPECT_EQ(data.stable, 0) << why;
}

// Waits until getScaleData shows this weight stable, as an integrator without a window does.
bool pollForStable(double value) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    ScaleData data{};
    while (steady_clock::now() < deadline) {
        getScaleData(&data);
        if (data.stable == 1 && std::abs(std::atof(data.weight) - value) < 1e-9) return true;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
}

class DroppedFrames : public ::testing::TestWithParam<int> {};

// With the check verified, the board sends only frames with a wrong check while the platter
// changes: the old reading is never sold, and the record says it is not stable.
TEST_P(DroppedFrames, EndTheReadingAtOnce) {
    BoardFixture fixture(GetParam());
    fixture.dir.writeSettings("[config]\ncom_port=" + fixture.dir.path() + "/scale-tty" +
                              "\nWeightCheck=on\n");
    fixture.openAndStart();
    fixture.board->command("load 1.25");
    ASSERT_TRUE(fixture.waitForWeight(1.25));
    ScaleData data{};
    ASSERT_EQ(readStableWeight(&data, 10000), PONDUS_STABLE_OK);
    EXPECT_EQ(isReadingCurrent(), 1);

    fixture.board->command("badbcc on");
    fixture.board->command("load 2.5");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_WEIGHT, isStale)) << "no notice of the end";
    const auto stale = fixture.recorder.of(WM_SCALE_WEIGHT);
    for (const Notification &n : stale) {
        if (isStale(n)) {
            EXPECT_EQ(n.as<ScaleData>().stable, 0) << "the notice's record";
        }
    }
    expectNotCurrent("the frames that came since were all dropped");
    EXPECT_FALSE(fixture.waitForWeight(2.5, milliseconds(300))) << "a dropped frame became a reading";

    fixture.board->command("badbcc off");
    ASSERT_TRUE(fixture.waitForWeight(2.5));
    EXPECT_EQ(readStableWeight(&data, 10000), PONDUS_STABLE_OK);
    EXPECT_EQ(isReadingCurrent(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothReceivePaths, DroppedFrames,
                         ::testing::Values(AD_TYPE_ZANTOR, AD_TYPE_ORVEL),
                         [](const auto &info) { return test::familyLabel(info.param); });

// A board that stops sending: the reading ends within the bound derived from its pace (50
// frames a second: the shortest bound, 300 ms), with a single notice.
TEST(Freshness, ABoardThatFallsSilentEndsTheReadingWithinTheBound) {
    BoardFixture fixture(AD_TYPE_ZANTOR);
    fixture.openAndStart();
    fixture.board->command("load 1");
    ASSERT_TRUE(fixture.waitForWeight(1.0));
    ScaleData data{};
    ASSERT_EQ(readStableWeight(&data, 10000), PONDUS_STABLE_OK);

    fixture.board->command("xoff");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_WEIGHT, isStale)) << "no notice of the end";
    const auto weights = fixture.recorder.of(WM_SCALE_WEIGHT);
    size_t notices = 0;
    steady_clock::time_point lastReading{}, notice{};
    for (const Notification &n : weights) {
        if (isStale(n)) {
            ++notices;
            notice = n.at;
        } else if (notices == 0) {
            lastReading = n.at;
        }
    }
    EXPECT_EQ(notices, 1u);
    EXPECT_GE(notice - lastReading, milliseconds(290)) << "ended before the bound";
    EXPECT_LT(notice - lastReading, milliseconds(1500)) << "ended long after the bound";
    expectNotCurrent("no frame came within the bound");
}

// An integrator that polls (startScale without a window) while the line is lost.
TEST(Freshness, APollingReaderNeverSeesALostLineStable) {
    BoardFixture fixture(AD_TYPE_TELVO);
    setADtype(AD_TYPE_TELVO);
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(startScale(), 0);
    fixture.board->command("load 1");
    ASSERT_TRUE(pollForStable(1.0));
    EXPECT_EQ(isReadingCurrent(), 1);

    fixture.board->command("drop");
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    while (isReadingCurrent() != 0 && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    expectNotCurrent("the line is down");
}

}  // namespace
}  // namespace pondus
