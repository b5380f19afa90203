// The Orvel link on a real pseudo-terminal: block-checked frames, assembly over several
// reads, and acknowledgements that never reach the weight record.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "driver_state.h"
#include "pondus.h"
#include "support/driver_reset.h"
#include "support/pty_pair.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

// An Orvel board frame with its block check: XOR of start byte through end byte.
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes orvelFrame(const std::string &body, bool goodCheck = true) {
    const std::string whole = "\x02" + body + "\x03";
    Bytes frame(whole.begin(), whole.end());
    uint8_t bcc = 0;
    for (uint8_t b : frame) bcc ^= b;
    frame.push_back(goodCheck ? bcc : static_cast<uint8_t>(bcc ^ 0x5A));
    return frame;
}
std::string weightBody(const std::string &weight, const std::string &status = "0D02") {
    return "x" + weight + "\r4" + "0.0\r\n" + status;
}

class OrvelLink : public ::testing::Test {
protected:
    void SetUp() override {
        dir.writeSettings("[config]\ncom_port=" + pty.slavePath() + "\n");
        setADtype(AD_TYPE_ORVEL);
        ASSERT_EQ(openScale(), 0) << getLastOpenError();
        ASSERT_EQ(startScaleWnd(recorder.window()), 0);
    }
    void TearDown() override { test::resetDriver(); }
    // Writes bytes and waits for the notification that follows the batch.
    void deliver(const Bytes &bytes) {
        const size_t before = recorder.of(WM_SCALE_WEIGHT).size();
        pty.writeToDriver(bytes);
        ASSERT_TRUE(recorder.waitForCount(WM_SCALE_WEIGHT, before + 1));
    }
    ScaleData current() {
        ScaleData data{};
        getScaleData(&data);
        return data;
    }
    test::TempDir dir;
    test::PtyPair pty;
    test::RecordingWindow recorder;
};

TEST_F(OrvelLink, FrameInThreePiecesIsParsedOnce) {
    const Bytes frame = orvelFrame(weightBody("0012.50"));
    deliver(Bytes(frame.begin(), frame.begin() + 4));
    EXPECT_STREQ(current().weight, "");
    deliver(Bytes(frame.begin() + 4, frame.begin() + 12));
    deliver(Bytes(frame.begin() + 12, frame.end()));
    const ScaleData data = current();
    EXPECT_STREQ(data.weight, "0012.50") << "kept as the board sends it";
    EXPECT_STREQ(data.tare, "0.0");
    EXPECT_EQ(data.stable, 1);
    EXPECT_EQ(data.zero, 1);
    EXPECT_EQ(data.span, 1);
    EXPECT_EQ(data.overflow, 1);
    EXPECT_EQ(data.digTare, 0);
    EXPECT_EQ(recorder.of(WM_SCALE_WEIGHT).size(), 3u);
}

TEST_F(OrvelLink, BadFramesLeaveTheRecordAlone) {
    deliver(orvelFrame(weightBody("12.5")));
    // A wrong block check, and a frame whose 128th byte is its end byte.
    deliver(orvelFrame(weightBody("99.9"), false));
    EXPECT_STREQ(current().weight, "12.5");
    deliver(orvelFrame(weightBody(std::string(114, '7'))));
    EXPECT_STREQ(current().weight, "12.5");
    // One byte shorter fits the buffer, but a weight text longer than the record's field is
    // no reading, and neither is a weight with other characters than a number's.
    deliver(orvelFrame(weightBody(std::string(113, '8'))));
    EXPECT_STREQ(current().weight, "12.5");
    deliver(orvelFrame(weightBody("00qr.500")));
    EXPECT_STREQ(current().weight, "12.5");
    deliver(orvelFrame(weightBody("0011.500")));
    EXPECT_STREQ(current().weight, "0011.500");
}

TEST_F(OrvelLink, AcknowledgementsDoNotBlankTheWeight) {
    deliver(orvelFrame(weightBody("12.5")) + orvelFrame("W0") + orvelFrame("R0A1B2C3D4"));
    ASSERT_TRUE(recorder.waitForCount(WM_SCALE_WRITEACK, 1));
    EXPECT_EQ(recorder.of(WM_SCALE_WRITEACK)[0].payload, Bytes{'0'});
    EXPECT_STREQ(current().weight, "12.5");
}

// The board's answer to the read request "s" gives the session number the checksum write
// and verification wait for; a refusal gives none. The link handles frames in the order they
// came: once the acknowledgement after a reply is posted, the reply has been handled.
TEST_F(OrvelLink, CapturesTheSessionNumberReply) {
    driver().sessionReady = false;
    deliver(orvelFrame(weightBody("12.5")) + orvelFrame("R100000000") + orvelFrame("W0"));
    ASSERT_TRUE(recorder.waitForCount(WM_SCALE_WRITEACK, 1));
    EXPECT_FALSE(driver().sessionReady) << "a refusal carries no session number";

    pty.writeToDriver(orvelFrame("R0A1B2C3D4") + orvelFrame("W0"));
    ASSERT_TRUE(recorder.waitForCount(WM_SCALE_WRITEACK, 2));
    EXPECT_TRUE(driver().sessionReady);
    {
        std::lock_guard<std::mutex> lock(driver().sessionMutex);
        EXPECT_STREQ(driver().sessionNumber, "A1B2C3D4");
    }
    EXPECT_STREQ(current().weight, "12.5") << "a reply is no reading";
}

}  // namespace
}  // namespace pondus
