// Transmissions from several threads, and the long calls ended by stopScale and exitScale.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "driver_state.h"
#include "pondus.h"
#include "support/driver_reset.h"
#include "support/fake_port.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::FakePort;
using test::LineEvent;

// Runs blocking driver calls on a second thread and checks on a FakePort which bytes reach the
// line and in what order. The port's write hook copies each transmission into a list under a mutex
// and wakes the waiter, so a test can wait for a given frame and then act inside the pause that
// follows it. The assertions afterwards read the port's own record of the line. The fixed sleeps
// and time limits are chosen against the driver's pauses, so a changed pause needs changed limits
// here.
class TransmissionUnits : public ::testing::Test {
  protected:
    void SetUp() override {
        // The hook runs on whichever thread writes, hence the lock. It is set before the port is
        // installed so that no transmission goes unrecorded.
        port->onWrite = [this](const std::vector<uint8_t> &bytes) {
            std::lock_guard<std::mutex> lock(mutex_);
            transmissions_.push_back(bytes);
            written_.notify_all();
        };
        installPort(port);
    }
    void TearDown() override { test::resetDriver(); }

    // Waits until a transmission of the port begins with these bytes.
    bool waitForTransmission(std::vector<uint8_t> prefix) {
        // The whole list is searched on every wake, so a transmission that went out before this
        // call also counts. The result is false when 10 s pass without a match.
        std::unique_lock<std::mutex> lock(mutex_);
        return written_.wait_for(lock, seconds(10), [&] {
            return std::any_of(transmissions_.begin(), transmissions_.end(), [&](const auto &t) {
                return t.size() >= prefix.size() &&
                       std::equal(prefix.begin(), prefix.end(), t.begin());
            });
        });
    }

    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();

  private:
    std::mutex mutex_;
    std::condition_variable written_;
    std::vector<std::vector<uint8_t>> transmissions_;
};

TEST_F(TransmissionUnits, AnotherThreadsRtsChangeNeverLandsInsideAFrame) {
    setADtype(AD_TYPE_ORVEL);
    // A future from std::async joins its thread when destroyed, so a failed ASSERT in these tests
    // still waits for the running call before the fixture goes away.
    auto first = std::async(std::launch::async, [] { return startOrvel(); });
    std::this_thread::sleep_for(milliseconds(50));  // inside the first one's 100 ms pause
    EXPECT_EQ(stopOrvel(), 0);
    EXPECT_EQ(first.get(), 0);
    bool rtsUp = false;
    std::vector<uint8_t> commands;
    for (const LineEvent &event : port->events()) {
        if (event.kind == LineEvent::RtsUp) rtsUp = true;
        if (event.kind == LineEvent::RtsDown) rtsUp = false;
        if (event.kind == LineEvent::Byte) {
            EXPECT_TRUE(rtsUp) << "a frame byte went out with RTS down";
            if (event.byte == 'A' || event.byte == 'B') commands.push_back(event.byte);
        }
    }
    // The order shows that the second call waited for the first one's whole frame: 'A' was started
    // first and 'B' was requested during its pause.
    EXPECT_EQ(commands, (std::vector<uint8_t>{'A', 'B'}));
}

TEST_F(TransmissionUnits, AFlowByteNeverLandsBetweenXoffAndItsFrame) {
    setADtype(AD_TYPE_ZANTOR);
    auto request = std::async(std::launch::async, [] { return readStatusOrvel(); });
    ASSERT_TRUE(waitForTransmission({0x13}));  // the request's XOFF: its 50 ms pause runs
    EXPECT_EQ(ScaleXonOff(17), 0);
    EXPECT_EQ(request.get(), 0);
    const std::vector<uint8_t> written = port->written();
    // One XOFF, five frame bytes (0x02, 'R', 'S', 0x03 and the check byte) and one XON make seven.
    ASSERT_EQ(written.size(), 7u);
    EXPECT_EQ(written[0], 0x13);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 1, written.begin() + 4),
              (std::vector<uint8_t>{0x02, 'R', 'S'}));
    EXPECT_EQ(written.back(), 0x11) << "the XON waits for the whole request";
}

// A call paused before its XON, and what ends the pause.
TEST_F(TransmissionUnits, StopEndsThePauseAndTheStreamStaysStopped) {
    auto tare = std::async(std::launch::async, [] { return setOneTouchTare(); });
    ASSERT_TRUE(waitForTransmission({0x02, 'W', 'T'}));
    EXPECT_EQ(stopScale(), 0);
    // The limit is shorter than the full pause, so a call that slept it out would fail here.
    ASSERT_EQ(tare.wait_for(milliseconds(700)), std::future_status::ready)
        << "the 1000 ms pause ends at the stop";
    EXPECT_EQ(tare.get(), 0) << "the frame was written";
    // Longer than the 1000 ms pause, so an XON that was merely late would have gone out by now.
    std::this_thread::sleep_for(milliseconds(1200));
    const std::vector<uint8_t> written = port->written();
    EXPECT_EQ(written.back(), 0x13) << "the stop's XOFF is the last byte";
    EXPECT_EQ(std::count(written.begin(), written.end(), 0x11), 0) << "no XON after the stop";
}

TEST_F(TransmissionUnits, NoByteOfAnEarlierCallReachesAPortAfterExitScale) {
    auto tare = std::async(std::launch::async, [] { return setOneTouchTare(); });
    ASSERT_TRUE(waitForTransmission({0x02, 'W', 'T'}));
    EXPECT_EQ(exitScale(), 0);
    // The application opens another port at once.
    auto next = std::make_shared<FakePort>();
    installPort(next);
    EXPECT_EQ(tare.get(), 0);
    // Outlasts the pause of the earlier call, which began on the old port, before the new one is
    // declared untouched.
    std::this_thread::sleep_for(milliseconds(1200));
    EXPECT_TRUE(next->written().empty()) << "the earlier call's XON reached the new port";
}

TEST_F(TransmissionUnits, StopEndsTheWaitForASessionNumber) {
    test::TempDir dir;
    setADtype(AD_TYPE_TELVO);
    auto verify = std::async(std::launch::async, [] { return checkSumVerify("12345678"); });
    ASSERT_TRUE(waitForTransmission({0x02, 'R', 's'}));
    stopScale();
    // The board never answers: without the stop the call waits 1 s and then 3.2 s more.
    ASSERT_EQ(verify.wait_for(seconds(2)), std::future_status::ready);
    EXPECT_EQ(verify.get(), -2);
    const std::vector<uint8_t> written = port->written();
    EXPECT_EQ(std::count(written.begin(), written.end(), 'd'), 0) << "no verification was sent";
}

}  // namespace
}  // namespace pondus
