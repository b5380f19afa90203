// Bytes the port reports as damaged (parity or framing errors) never become part of a
// reading: the receive thread drops the frame that holds one.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "driver_state.h"
#include "pondus.h"
#include "protocol/bcc.h"
#include "receive.h"
#include "support/driver_reset.h"
#include "support/recording_window.h"

namespace pondus {
namespace {

// A port whose reads hand over scripted chunks of bytes with their damage flags.
class ScriptedPort final : public Port {
public:
    // Polls instead of blocking on the queue: each pass looks for a chunk, then spends up to 5 ms
    // on the wake signal. A queued chunk wins over a wake or an expired deadline because it is
    // checked first. A negative timeout never expires, so only a chunk or a wake ends the wait.
    InputWait waitForInput(const WakeSignal &wake, int timeoutMs) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            {
                // The inner scope releases the mutex before the wait below, so that deliver() can
                // queue a chunk meanwhile.
                std::lock_guard<std::mutex> lock(mutex_);
                if (!chunks_.empty()) return InputWait::Ready;
            }
            if (wake.wait(5)) return InputWait::Woken;
            if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
                return InputWait::TimedOut;
            }
        }
    }
    size_t write(const uint8_t *, size_t size, const WakeSignal *,
                 std::chrono::steady_clock::time_point) override {
        return size;
    }
    std::chrono::milliseconds writeTimeLimit(size_t) const override {
        return std::chrono::seconds(2);
    }
    void discardInput() override {}
    void drain(const WakeSignal *) override {}
    void setRts(bool) override {}
    // Hands over one chunk per call, so the test decides which bytes arrive together. The chunk
    // leaves the queue whole, so it has to fit the caller's capacity.
    ReadStatus readAvailable(uint8_t *buffer, uint8_t *damaged, size_t capacity,
                             size_t *count, bool *anyDamaged) override {
        std::lock_guard<std::mutex> lock(mutex_);
        *count = 0;
        if (chunks_.empty()) return ReadStatus::Nothing;
        const Chunk chunk = chunks_.front();
        chunks_.pop_front();
        *count = std::min(capacity, chunk.bytes.size());
        *anyDamaged = chunk.damagedAt < *count;
        for (size_t i = 0; i < *count; ++i) {
            buffer[i] = chunk.bytes[i];
            damaged[i] = i == chunk.damagedAt;
        }
        return ReadStatus::Data;
    }
    // damagedAt is an index into bytes. The default SIZE_MAX is never below the count read, so no
    // byte gets flagged.
    void deliver(std::vector<uint8_t> bytes, size_t damagedAt = SIZE_MAX) {
        std::lock_guard<std::mutex> lock(mutex_);
        chunks_.push_back({std::move(bytes), damagedAt});
    }

private:
    struct Chunk {
        std::vector<uint8_t> bytes;
        size_t damagedAt;
    };
    std::mutex mutex_;
    std::deque<Chunk> chunks_;
};

std::vector<uint8_t> weightFrame(const std::string &weight) {
    // The literal is split after \x02 because a hex escape would otherwise take the following 0 as
    // another digit.
    const std::string body = "\x02" "0" + weight + "\r 0000.0\r 100\x03";
    std::vector<uint8_t> frame(body.begin(), body.end());
    frame.push_back(computeBcc(AD_TYPE_ZANTOR, frame.data(), frame.size()));
    return frame;
}

TEST(DamagedBytes, TheFrameHoldingOneIsDropped) {
    auto port = std::make_shared<ScriptedPort>();
    installPort(port);
    driver().weightCheck = PONDUS_WEIGHT_CHECK_ON;  // so that the check byte counts too
    test::RecordingWindow recorder;
    ASSERT_EQ(startScaleWnd(recorder.window()), 0);

    std::vector<uint8_t> stream = weightFrame("0001.0");
    // Index 0 is the start byte, 1 the '0' after it, and the weight text begins at 2, so 4 is its
    // third digit.
    const size_t damagedAt = 4;  // a digit of the first weight
    const std::vector<uint8_t> second = weightFrame("0002.0");
    // Both frames travel in one chunk, so dropping the whole read would lose 2.0 as well.
    stream.insert(stream.end(), second.begin(), second.end());
    port->deliver(stream, damagedAt);
    // A damaged block check byte spoils its frame too.
    std::vector<uint8_t> third = weightFrame("0003.0");
    // The byte's value is still the right check, so only the damage flag can make this frame drop.
    port->deliver(third, third.size() - 1);
    port->deliver(weightFrame("0004.0"));

    ASSERT_TRUE(recorder.waitFor(WM_SCALE_WEIGHT, [](const test::Notification &n) {
        return std::string(n.as<ScaleData>().weight) == "4.0";
    }));
    // Leaves time for a surplus reading to turn up before the count is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto weights = recorder.readings();
    ASSERT_EQ(weights.size(), 2u);
    EXPECT_STREQ(weights[0].as<ScaleData>().weight, "2.0");
    EXPECT_STREQ(weights[1].as<ScaleData>().weight, "4.0");
    driver().weightCheck = PONDUS_WEIGHT_CHECK_AUTO;
    test::resetDriver();
}

}  // namespace
}  // namespace pondus
