// A write cut short by a stop leaves part of a frame on the line. The board reads what follows
// as part of that frame, so the next transmission first closes it: the stop's XOFF and the
// XON after it act as flow control, and the cut command never runs.
#include <gtest/gtest.h>
#include <thread>

#include <atomic>
#include <future>

#include "driver_state.h"
#include "support/board_fixture.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The driver's port, passed through, except that the next write frame stops after `cutAfter`
// bytes and then waits, as on a line that takes nothing more, until the write is cancelled.
class CuttingPort final : public Port {
  public:
    CuttingPort(std::shared_ptr<Port> inner, size_t cutAfter)
        : inner_(std::move(inner)), cutAfter_(cutAfter) {}
    InputWait waitForInput(const WakeSignal &wake, int timeoutMs) override {
        return inner_->waitForInput(wake, timeoutMs);
    }
    size_t write(const uint8_t *data, size_t size, const WakeSignal *cancel,
                 std::chrono::steady_clock::time_point deadline) override {
        if (size < 3 || data[0] != 0x02 || cut_.exchange(true)) {
            return inner_->write(data, size, cancel, deadline);
        }
        const size_t taken = inner_->write(data, cutAfter_, cancel, deadline);
        stalled_ = true;
        if (cancel) {
            cancel->wait(30000);
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(30));
        }
        return taken;
    }
    std::chrono::milliseconds writeTimeLimit(size_t bytes) const override {
        return inner_->writeTimeLimit(bytes);
    }
    ReadStatus readAvailable(uint8_t *buffer, uint8_t *damaged, size_t capacity, size_t *count,
                             bool *anyDamaged) override {
        return inner_->readAvailable(buffer, damaged, capacity, count, anyDamaged);
    }
    void discardInput() override { inner_->discardInput(); }
    void drain(const WakeSignal *cancel) override { inner_->drain(cancel); }
    void setRts(bool raised) override { inner_->setRts(raised); }
    bool stalled() const { return stalled_; }

  private:
    std::shared_ptr<Port> inner_;
    size_t cutAfter_;
    std::atomic<bool> cut_{false};
    std::atomic<bool> stalled_{false};
};

class CutWrite : public ::testing::TestWithParam<size_t> {};

TEST_P(CutWrite, TheBoardIsBackBetweenFramesAndTheCommandNeverRuns) {
    test::BoardFixture fixture(AD_TYPE_ZANTOR);
    fixture.board->command("load 1");
    fixture.openAndStart();
    ASSERT_TRUE(fixture.waitForWeight(1.0));
    auto port = std::make_shared<CuttingPort>(currentPort(), GetParam());
    installPort(port);

    // The tare frame is STX 'W' 'T' ETX and its check byte: cut inside it, or before its check.
    auto tare = std::async(std::launch::async, [] { return setOneTouchTare(); });
    const auto deadline = std::chrono::steady_clock::now() + seconds(10);
    while (!port->stalled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(port->stalled());
    auto stop = std::async(std::launch::async, [] { return stopScale(); });
    ASSERT_EQ(stop.wait_for(seconds(1)), std::future_status::ready)
        << "stopScale waits for the stalled write";
    EXPECT_EQ(stop.get(), 0);
    ASSERT_EQ(tare.wait_for(seconds(5)), std::future_status::ready);
    EXPECT_EQ(tare.get(), -1) << "a cut frame is a failed write";

    fixture.recorder.clear();
    ASSERT_EQ(startScaleWnd(fixture.recorder.window()), 0);
    ASSERT_EQ(ScaleXonOff(17), 0);
    ASSERT_TRUE(fixture.recorder.waitForCount(WM_SCALE_WEIGHT, 5))
        << "the XON went into the cut frame: the stream never resumed";
    for (const auto &n : fixture.recorder.of(WM_SCALE_WEIGHT)) {
        EXPECT_EQ(std::atof(n.as<ScaleData>().tare), 0.0) << "the cut tare ran";
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutWrite, ::testing::Values(size_t{3}, size_t{4}),
                         [](const auto &info) {
                             return info.param == 3 ? "InsideTheFrame" : "BeforeItsCheckByte";
                         });

}  // namespace
}  // namespace pondus
