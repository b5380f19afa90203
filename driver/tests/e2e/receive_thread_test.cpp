// The receive thread of the Zantor, Telvo, Sivra and Quavin boards on a real
// pseudo-terminal: the test plays the board on the master side.
#include <gtest/gtest.h>

#include <string>

#include "pondus.h"
#include "protocol/bcc.h"
#include "support/driver_reset.h"
#include "support/process_cpu.h"
#include "support/pty_pair.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// A board frame: start byte, body, end byte and the block check of the family.
Bytes frame(const std::string &body, int adType = AD_TYPE_ZANTOR) {
    Bytes bytes = Bytes{0x02} + text(body) + Bytes{0x03};
    bytes.push_back(computeBcc(adType, bytes.data(), bytes.size()));
    return bytes;
}
const std::string kCr = "\r";
// The first character stands apart from the weight digits: shortWeight("0001.0") yields "00001.0",
// then " 0000.0" and " 100", separated by carriage returns.
std::string shortWeight(const std::string &weight) {
    return "0" + weight + kCr + " 0000.0" + kCr + " 100";
}
// Same as the short form with two more fields before the last one; "a123" is where the inner count
// of 123 comes from.
std::string longWeight(const std::string &weight) {
    return "0" + weight + kCr + " 0000.0" + kCr + "a123" + kCr + " 4567" + kCr + " 100";
}

// Each test writes board bytes into the pseudo-terminal, the receive thread parses them, and the
// recorder collects what is posted. Waiting on the recorder is what synchronises the test with
// that thread.
class ReceiveThread : public ::testing::Test {
protected:
    void SetUp() override {
        dir.writeSettings("[config]\ncom_port=" + pty.slavePath() + "\n");
    }
    // Runs before the members are destroyed, so the driver is reset while the recorder and the
    // terminal still exist.
    void TearDown() override { test::resetDriver(); }
    // ASSERT macros need a void function, and a failure here leaves only this helper, not the
    // calling test.
    void startWithWindow(int adType) {
        setADtype(adType);
        ASSERT_EQ(openScale(), 0) << getLastOpenError();
        ASSERT_EQ(startScaleWnd(recorder.window()), 0);
    }
    test::TempDir dir;
    test::PtyPair pty;
    test::RecordingWindow recorder;
};

TEST_F(ReceiveThread, RepliesAreDispatchedByKindAndLength) {
    startWithWindow(AD_TYPE_ZANTOR);
    // Garbage before the first start byte, an interrupted read reply, then replies of
    // every length the driver knows and one it does not.
    pty.writeToDriver(text("noise\x03") + Bytes{0x02, 'R', 'x', 0x02, 'W', '0', 0x03, 0x55} +
                      frame("R0123") + frame("R0" + std::string(40, 'A')) +
                      frame("R0" "00001000" "00002000" "00003000" "05" "10") + frame("R012345678") +
                      frame("R0123456789") + frame("W3"));
    // W3 is sent last, so its acknowledgement proves that everything before it has been handled.
    // Seven complete frames give six notifications because the 11-character body is ignored.
    ASSERT_TRUE(recorder.waitForCount(WM_SCALE_WRITEACK, 2));
    const auto all = recorder.all();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].message, WM_SCALE_WRITEACK);
    EXPECT_EQ(all[0].payload, Bytes{'0'});
    EXPECT_EQ(all[1].message, WM_SCALE_ADVERSION);
    EXPECT_EQ(all[1].payload, text("0123"));
    EXPECT_EQ(all[2].message, WM_SCALE_SPEC);
    EXPECT_EQ(all[2].payload, text("0" + std::string(40, 'A')));
    ASSERT_EQ(all[3].message, WM_SCALE_SPAN);
    const SpanData span = all[3].as<SpanData>();
    EXPECT_EQ(span.fullWeight, 1000);
    EXPECT_EQ(span.calibrateWeight, 2000);
    EXPECT_EQ(span.secondWeight, 3000);
    EXPECT_EQ(span.e2, 5);
    EXPECT_EQ(span.e1, 10);
    EXPECT_EQ(all[4].message, WM_SCALE_CARNO);  // k = 11 for Zantor; k = 12 is ignored
    EXPECT_EQ(all[4].payload, text("012345678"));
    EXPECT_EQ(all[5].payload, Bytes{'3'});
}

TEST_F(ReceiveThread, DataLengthFollowsTheFrameForm) {
    startWithWindow(AD_TYPE_SIVRA);
    EXPECT_EQ(getScaleDataProperties(), 1);
    const std::string forms[] = {shortWeight("0001.0"), shortWeight("0002.0"),
                                 longWeight("0003.0"), longWeight("0004.0"),
                                 shortWeight("0005.0")};
    // Property 0 goes with the short form and 1 with the long one. Starting from 1, the five
    // frames change it three times, which gives the three length notifications 1, 2, 1 below.
    const int properties[] = {0, 0, 1, 1, 0};
    for (size_t i = 0; i < 5; ++i) {
        pty.writeToDriver(frame(forms[i], AD_TYPE_SIVRA));
        // The recorder is not cleared between frames, so the expected count grows with the index.
        ASSERT_TRUE(recorder.waitForCount(WM_SCALE_WEIGHT, i + 1));
        EXPECT_EQ(getScaleDataProperties(), properties[i]) << "after frame " << i + 1;
    }
    const auto lengths = recorder.of(WM_SCALE_DATALEN);
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_EQ(lengths[0].as<int32_t>(), 1);
    EXPECT_EQ(lengths[1].as<int32_t>(), 2);
    EXPECT_EQ(lengths[2].as<int32_t>(), 1);

    ScaleData data{};
    ASSERT_EQ(getScaleData(&data), &data);
    EXPECT_STREQ(data.weight, "5.0");
    EXPECT_EQ(data.stable, 1);
    EXPECT_EQ(data.innerCount, 123) << "counts of earlier frames are kept";
    EXPECT_EQ(getScaleData(nullptr), nullptr);
}

TEST_F(ReceiveThread, DamagedWeightFramesAreNotReadings) {
    // The check byte verified from the first frame: a flipped digit leaves a well-formed frame.
    dir.writeSettings("[config]\ncom_port=" + pty.slavePath() + "\nWeightCheck=on\n");
    startWithWindow(AD_TYPE_ZANTOR);
    Bytes damaged = frame(shortWeight("0001.0"));
    // Index 4 is the third weight digit, so "0001.0" becomes "0071.0", a plausible 71.0 that only
    // the check byte can expose.
    damaged[4] = '7';  // a bit flipped on the line: the block check no longer fits
    pty.writeToDriver(damaged + frame(shortWeight("0002.0")));
    // The good frame follows the damaged one, so a wrongly accepted reading would already be
    // recorded when this wait ends.
    ASSERT_TRUE(recorder.waitForCount(WM_SCALE_WEIGHT, 1));
    const auto weights = recorder.of(WM_SCALE_WEIGHT);
    ASSERT_EQ(weights.size(), 1u);
    EXPECT_STREQ(weights[0].as<ScaleData>().weight, "2.0");
}

TEST_F(ReceiveThread, TelvoCapturesTheSessionNumber) {
    startWithWindow(AD_TYPE_TELVO);
    // Both R bodies have the ten characters that mean a car number on Zantor. Here only the one
    // starting R0 is stored, without its prefix, and W0 marks the end of the input.
    pty.writeToDriver(frame("R1BADBADBA") + frame("R0A1B2C3D4") + frame("W0"));
    ASSERT_TRUE(recorder.waitForCount(WM_SCALE_WRITEACK, 1));
    EXPECT_TRUE(recorder.of(WM_SCALE_CARNO).empty());
    EXPECT_TRUE(driver().sessionReady);
    EXPECT_STREQ(driver().sessionNumber, "A1B2C3D4");
}

TEST_F(ReceiveThread, StartsAndStopsRepeatedly) {
    setADtype(AD_TYPE_ZANTOR);
    EXPECT_EQ(startScale(), -1) << "no port: the XON byte cannot be written";
    ASSERT_EQ(openScale(), 0);
    for (int round = 1; round <= 3; ++round) {
        // Without this, the wait below would be satisfied by the previous round's reading.
        recorder.clear();
        ASSERT_EQ(startScaleWnd(recorder.window()), 0);
        EXPECT_TRUE(pty.drain(milliseconds(100)).empty()) << "startScaleWnd sends nothing";
        pty.writeToDriver(frame(shortWeight("000" + std::to_string(round) + ".5")));
        ASSERT_TRUE(recorder.waitForCount(WM_SCALE_WEIGHT, 1)) << "round " << round;
        EXPECT_EQ(recorder.of(WM_SCALE_WEIGHT)[0].as<ScaleData>().weight,
                  std::to_string(round) + ".5");
        ASSERT_EQ(stopScale(), 0);
        // stopScale sends XOFF, and the next round starts without reopening the port.
        EXPECT_EQ(pty.readFromDriver(1, milliseconds(2000)), Bytes{0x13});
    }
    ASSERT_EQ(startScale(), 0);
    EXPECT_EQ(pty.readFromDriver(1, milliseconds(2000)), Bytes{0x11});
    pty.writeToDriver(frame(shortWeight("0009.0")));
    ScaleData data{};
    // No window is attached after startScale, so the record is polled, for about two seconds at
    // most.
    for (int i = 0; i < 100 && std::string(data.weight) != "9.0"; ++i) {
        std::this_thread::sleep_for(milliseconds(20));
        getScaleData(&data);
    }
    EXPECT_STREQ(data.weight, "9.0");
}

TEST_F(ReceiveThread, WithoutPortTheThreadIdles) {
    setADtype(AD_TYPE_QUAVIN);
    // Unlike startScale, this succeeds with no port open, as it has no XON to write.
    ASSERT_EQ(startScaleWnd(recorder.window()), 0);
    // Opening the port later is picked up by the running thread.
    ASSERT_EQ(openScale(), 0);
    pty.writeToDriver(frame(shortWeight("0001.0"), AD_TYPE_QUAVIN));
    EXPECT_TRUE(recorder.waitForCount(WM_SCALE_WEIGHT, 1));
}

TEST_F(ReceiveThread, PortVanishingMidStreamNeitherSpinsNorCrashes) {
    startWithWindow(AD_TYPE_ZANTOR);
    pty.writeToDriver(frame(shortWeight("0001.0")));
    ASSERT_TRUE(recorder.waitForCount(WM_SCALE_WEIGHT, 1));
    pty.closeMaster();
    ASSERT_TRUE(recorder.waitFor(WM_SCALE_LINK, [](const test::Notification &n) {
        return n.as<int32_t>() == 0;
    }));
    // CPU time is measured for the whole process: a spinning thread would use up to 1.5 s during
    // the sleep, far above the 0.2 s limit.
    const double before = test::processCpuSeconds();
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_LT(test::processCpuSeconds() - before, 0.2) << "the thread must sleep while offline";
    const auto start = std::chrono::steady_clock::now();
    // The stop has to interrupt the offline thread's sleep rather than wait for it to run out.
    stopScale();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace pondus
