#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "driver_state.h"
#include "pondus.h"
#include "support/driver_reset.h"
#include "support/fake_port.h"
#include "support/temp_dir.h"
#include "transmission.h"
#include "platform/daily_log.h"

namespace pondus {
namespace {

using test::FakePort;
using test::LineEvent;
using std::chrono::milliseconds;

class Transmission : public ::testing::Test {
protected:
    void SetUp() override { installPort(port); }
    void TearDown() override { test::resetDriver(); }
    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
};

long long msBetween(const LineEvent &a, const LineEvent &b) {
    return std::chrono::duration_cast<milliseconds>(b.at - a.at).count();
}

TEST_F(Transmission, OrvelWriteIsKeyedWithRts) {
    setADtype(AD_TYPE_ORVEL);
    ASSERT_EQ(sendCommand('T', nullptr, 0), 0);
    const auto events = port->events();
    // RTS up, five frame bytes, the wait until they have left the port, RTS down; no XOFF.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events.front().kind, LineEvent::RtsUp);
    EXPECT_EQ(events[6].kind, LineEvent::Drained);
    EXPECT_EQ(events.back().kind, LineEvent::RtsDown);
    EXPECT_EQ(port->written(), (std::vector<uint8_t>{0x02, 'W', 'T', 0x03, 0x02}));
    EXPECT_GE(msBetween(events[0], events[1]), 100);
    EXPECT_LT(msBetween(events[0], events[1]), 1000);

    // RTS is dropped even when the frame was not written.
    port->failWrites = true;
    EXPECT_EQ(sendCommand('T', nullptr, 0), -1);
    EXPECT_EQ(port->events().back().kind, LineEvent::RtsDown);
}

TEST_F(Transmission, OtherFamiliesSendXoffBeforeTheFrame) {
    setADtype(AD_TYPE_QUAVIN);
    ASSERT_EQ(sendCommand('T', nullptr, 0), 0);
    const auto events = port->events();
    ASSERT_EQ(events.size(), 6u);
    for (const LineEvent &event : events) EXPECT_EQ(event.kind, LineEvent::Byte);
    EXPECT_EQ(port->written(), (std::vector<uint8_t>{0x13, 0x02, 'W', 'T', 0x03, 0x23}));
    EXPECT_GE(msBetween(events[0], events[1]), 100);
    EXPECT_LT(msBetween(events[0], events[1]), 1000);
}

TEST_F(Transmission, ReadRequestSendsXoffForEveryFamily) {
    setADtype(AD_TYPE_ORVEL);
    ASSERT_EQ(sendReadRequest('F'), 0);
    const auto events = port->events();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(port->written(), (std::vector<uint8_t>{0x13, 0x02, 'R', 'F', 0x03, 0x15}));
    EXPECT_GE(msBetween(events[0], events[1]), 50);
    EXPECT_LT(msBetween(events[0], events[1]), 1000);
}

TEST_F(Transmission, XonOffAcceptsOnlyTheTwoControlBytes) {
    EXPECT_EQ(ScaleXonOff(0x12), -1);
    EXPECT_EQ(ScaleXonOff(-1), -1);
    EXPECT_TRUE(port->written().empty());
    EXPECT_EQ(ScaleXonOff(17), 0);
    EXPECT_EQ(ScaleXonOff(19), 0);
    EXPECT_EQ(port->written(), (std::vector<uint8_t>{0x11, 0x13}));
    port->failWrites = true;
    EXPECT_EQ(ScaleXonOff(17), -1);
}

TEST_F(Transmission, WithoutPortFramesFailButAreLogged) {
    test::TempDir dir;
    installPort(nullptr);
    driver().logWrite = true;
    setADtype(AD_TYPE_SIVRA);
    EXPECT_EQ(sendCommand('T', nullptr, 0), -1);
    EXPECT_EQ(sendControlByte(0x11), -1);
    EXPECT_EQ(sendReadRequest('F'), -1);
    driver().logWrite = false;
    EXPECT_EQ(dir.readFile(dailyLogFileName()), "0x2,0x57,0x54,0x3,0x23,\r\n0x2,0x52,0x46,0x3,0x14\r\n");
}

// The last flow-control byte between frames on the line, as the board reads it.
uint8_t lastFlowByteOnLine(const std::vector<uint8_t> &line) {
    uint8_t flow = 0;
    enum { Between, Inside, Check } state = Between;
    for (const uint8_t byte : line) {
        switch (state) {
            case Between:
                if (byte == 0x11 || byte == 0x13) flow = byte;
                if (byte == 0x02) state = Inside;
                break;
            case Inside:
                if (byte == 0x03) state = Check;
                break;
            case Check:
                state = Between;
                break;
        }
    }
    return flow;
}

// A reconnect restores the flow byte that went out last. An XON that waits for the line while
// a command holds it, and a read request (XOFF first) that waits beside it, may go out in
// either order; the byte recorded is always the one the line saw last.
TEST_F(Transmission, TheRecordedFlowByteIsTheLastOnTheLine) {
    setADtype(AD_TYPE_ZANTOR);
    for (int round = 0; round < 8; ++round) {
        std::thread holder([] { sendCommand('T', nullptr, 0); });  // holds the line 100 ms
        std::this_thread::sleep_for(milliseconds(30));
        std::thread xon([] { ScaleXonOff(17); });
        std::this_thread::sleep_for(milliseconds(10));
        std::thread request([] { sendReadRequest('C'); });
        holder.join();
        xon.join();
        request.join();
        ASSERT_EQ(driver().lastFlowByte.load(), lastFlowByteOnLine(port->written()))
            << "round " << round;
    }
}

}  // namespace
}  // namespace pondus
