// The check byte after a weight frame under the default setting (auto): a frame whose check
// byte does not follow the family's rule may be shown while the driver learns the board, but
// is never the weight to sell by; what was learned holds for as long as the port is open.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "pondus.h"
#include "protocol/bcc.h"
#include "support/driver_reset.h"
#include "support/pty_pair.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

using Bytes = std::vector<uint8_t>;

// A stable Zantor weight frame with its check byte, or with a byte that is not its check.
Bytes frame(const std::string &weight, bool goodCheck) {
    const std::string body = std::string("\x02") + "0" + weight + "\rm0000.0\rm100\x03";
    Bytes bytes(body.begin(), body.end());
    const uint8_t check = computeBcc(AD_TYPE_ZANTOR, bytes.data(), bytes.size());
    bytes.push_back(goodCheck ? check : static_cast<uint8_t>(check ^ 0x40));
    return bytes;
}

Bytes frames(const std::string &weight, bool goodCheck, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        const Bytes one = frame(weight, goodCheck);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

class WeightCheckAuto : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.writeSettings("[config]\ncom_port=" + pty.slavePath() + "\n");  // WeightCheck: auto
        setADtype(AD_TYPE_ZANTOR);
        ASSERT_EQ(openScale(), 0) << getLastOpenError();
        ASSERT_EQ(startScaleWnd(recorder.window()), 0);
    }
    void TearDown() override { test::resetDriver(); }

    // Sends the bytes and waits until the driver has shown the reading they end with.
    void send(const Bytes &bytes, const std::string &lastShown) {
        pty.writeToDriver(bytes);
        ASSERT_TRUE(recorder.waitFor(WM_SCALE_WEIGHT, [&](const test::Notification &n) {
            return std::string(n.as<ScaleData>().weight) == lastShown;
        })) << "never shown: " << lastShown;
    }
    // Whether the line statistics come to say that failing frames are dropped (they are
    // brought up to date after each batch the receive thread read).
    static bool checkBecomesActive() {
        for (int i = 0; i < 500; ++i) {
            PondusLineStatistics statistics{};
            if (getLineStatistics(&statistics) == 0 && statistics.weightCheckActive == 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The weight readStableWeight answers at once, or its result code.
    std::string sellable() {
        ScaleData data{};
        const int result = readStableWeight(&data, 0);
        return result == PONDUS_STABLE_OK ? std::string(data.weight) : std::to_string(result);
    }

    test::TempDir dir;
    test::PtyPair pty;
    test::RecordingWindow recorder;
};

// Line noise that happens to form a well-formed stable frame (its check byte then follows the
// rule once in 256 times) is shown at most while the board is being learned, never sold.
TEST_F(WeightCheckAuto, AFrameWithABadCheckByteIsNeverSoldWhileLearning) {
    send(frame("5", true), "5");
    EXPECT_EQ(sellable(), "5");
    send(frame("17", false), "17");
    EXPECT_EQ(sellable(), std::to_string(PONDUS_STABLE_TIMEOUT)) << "noise sold as a weight";
    send(frame("6", true), "6");
    EXPECT_EQ(sellable(), "6");
}

// A board that computes its check byte by another rule is still read and sold by, once it has
// shown that rule; a board that follows the rule has its bad frames dropped from then on.
TEST_F(WeightCheckAuto, TheBoardsRuleDecidesAfterEightFrames) {
    send(frames("7", false, 7), "7");
    EXPECT_EQ(sellable(), std::to_string(PONDUS_STABLE_TIMEOUT)) << "seven frames decide nothing";
    send(frame("8", false), "8");
    send(frame("9", false), "9");
    EXPECT_EQ(sellable(), "9") << "a board with another rule is read as with the check off";
}

// What was learned is kept across a stop and a start on the same open port: a frame with one
// damaged bit is dropped after the restart as before it.
TEST_F(WeightCheckAuto, WhatWasLearnedHoldsWhileThePortStaysOpen) {
    send(frames("3", true, 8), "3");
    EXPECT_TRUE(checkBecomesActive());
    ASSERT_EQ(stopScale(), 0);
    ASSERT_EQ(startScaleWnd(recorder.window()), 0);
    PondusLineStatistics restarted{};
    ASSERT_EQ(getLineStatistics(&restarted), 0);
    EXPECT_EQ(restarted.weightCheckActive, 1) << "in force from the restart, before any frame";
    pty.drain(std::chrono::milliseconds(50));
    Bytes damaged = frame("4", true);
    damaged[2] ^= 0x04;  // '4' becomes '0': still well formed, the check byte tells
    const Bytes good = frame("2", true);
    damaged.insert(damaged.end(), good.begin(), good.end());
    send(damaged, "2");
    for (const auto &n : recorder.of(WM_SCALE_WEIGHT)) {
        EXPECT_STRNE(n.as<ScaleData>().weight, "0") << "a damaged frame shown after the restart";
    }
    EXPECT_TRUE(checkBecomesActive()) << "what was learned is kept after the restart";
    PondusLineStatistics statistics{};
    ASSERT_EQ(getLineStatistics(&statistics), 0);
    EXPECT_EQ(statistics.droppedCheckByte, 1u);
}

}  // namespace
}  // namespace pondus
