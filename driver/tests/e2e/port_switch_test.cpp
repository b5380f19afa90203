// A frame never spans two ports: when the port under a running stream is replaced (the
// line lost and reopened, or the application opening another one), the bytes of the old
// line that began a frame are never completed by the bytes of the new one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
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
using std::chrono::milliseconds;

Bytes bytesOf(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

// A weight frame as the board of the family sends it, without its check byte.
std::string frameText(int adType, const std::string &weight) {
    if (adType == AD_TYPE_ORVEL)
        return "\x02"
               "0" +
               weight +
               "\r"
               "40\r\n"
               "0100\x03";
    return "\x02"
           "0" +
           weight + "\rm0\rm100\x03";
}

uint8_t checkOf(int adType, const std::string &frame) {
    return computeBcc(adType, reinterpret_cast<const uint8_t *>(frame.data()), frame.size());
}

// The port's name is a link that the test points at one pseudo-terminal after another.
class SwitchedLine {
  public:
    explicit SwitchedLine(const std::string &link)
        : link_(link), pty_(std::make_unique<test::PtyPair>()) {
        point();
    }
    test::PtyPair &pty() { return *pty_; }
    // The line is replaced: the old one hung up (a lost line) or left alone.
    void replace(bool hangUp) {
        auto next = std::make_unique<test::PtyPair>();
        if (hangUp) pty_->closeMaster();
        old_ = std::move(pty_);
        pty_ = std::move(next);
        point();
    }

  private:
    void point() {
        unlink(link_.c_str());
        if (symlink(pty_->slavePath().c_str(), link_.c_str()) != 0)
            throw std::runtime_error("symlink");
    }
    std::string link_;
    std::unique_ptr<test::PtyPair> pty_;
    std::unique_ptr<test::PtyPair> old_;
};

struct SwitchRow {
    const char *name;
    int adType;
    bool reconnect;  // the line is lost and reopened; else the application opens the new one
    bool held;       // the old line ends after an end byte (the frame awaits its check byte);
                     // else in the middle of a frame
};

class PortSwitch : public ::testing::TestWithParam<SwitchRow> {};

TEST_P(PortSwitch, NoFrameIsMadeOfTwoLines) {
    const SwitchRow row = GetParam();
    test::TempDir dir;
    SwitchedLine line(dir.path() + "/scale");
    // With the check byte verified from the first frame, a complete frame waits for it.
    dir.writeSettings("[config]\ncom_port=" + dir.path() +
                      "/scale\nWeightCheck=" + (row.held ? "on" : "auto") + "\n");
    test::RecordingWindow recorder;
    setADtype(row.adType);
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(startScaleWnd(recorder.window()), 0);

    // The old line shows 0.500 and ends inside a frame, or before the frame's check byte.
    const std::string old = frameText(row.adType, "0000.500");
    const std::string oldPart = row.held ? old : old.substr(0, 5);  // "\x02" "0" "000"
    line.pty().writeToDriver(bytesOf(oldPart));
    std::this_thread::sleep_for(milliseconds(300));  // the driver has read it

    line.replace(row.reconnect);
    if (row.reconnect) {
        ASSERT_TRUE(recorder.waitFor(WM_SCALE_LINK, [](const test::Notification &n) {
            return n.as<int32_t>() == 1;
        })) << "the lost line was not reopened";
    } else {
        ASSERT_EQ(openScale(), 0) << getLastOpenError();
    }
    // The new line shows 11.500 and begins with what would complete the old frame: the rest
    // of a frame, or the old frame's own check byte.
    const std::string next = frameText(row.adType, "0011.500");
    Bytes first = row.held ? Bytes{checkOf(row.adType, old)}
                           : bytesOf(next.substr(5));  // "1.500..." with the check of next
    if (!row.held) first.push_back(checkOf(row.adType, next));
    line.pty().writeToDriver(first);
    // Read on its own, so that a reading it completed is notified before the next one.
    std::this_thread::sleep_for(milliseconds(300));
    Bytes whole = bytesOf(next);
    whole.push_back(checkOf(row.adType, next));
    line.pty().writeToDriver(whole);

    ASSERT_TRUE(recorder.waitFor(WM_SCALE_WEIGHT, [](const test::Notification &n) {
        return std::atof(n.as<ScaleData>().weight) == 11.5;
    }));
    for (const test::Notification &n : recorder.of(WM_SCALE_WEIGHT)) {
        const ScaleData reading = n.as<ScaleData>();
        if (reading.weight[0] == '\0') continue;  // the Orvel link notifies before a reading
        EXPECT_EQ(std::atof(reading.weight), 11.5)
            << "a reading made of two lines: " << reading.weight;
    }
    test::resetDriver();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PortSwitch,
    ::testing::Values(SwitchRow{"ZantorReconnectMidFrame", AD_TYPE_ZANTOR, true, false},
                      SwitchRow{"ZantorReopenMidFrame", AD_TYPE_ZANTOR, false, false},
                      SwitchRow{"ZantorReconnectHeldFrame", AD_TYPE_ZANTOR, true, true},
                      SwitchRow{"ZantorReopenHeldFrame", AD_TYPE_ZANTOR, false, true},
                      SwitchRow{"OrvelReconnectHeldFrame", AD_TYPE_ORVEL, true, true},
                      SwitchRow{"OrvelReopenHeldFrame", AD_TYPE_ORVEL, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pondus
