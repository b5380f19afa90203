// The traffic receiver: every frame on the line, sent and received, with what the driver did
// with it, and secrets masked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "support/board_fixture.h"

namespace pondus {
namespace {

using test::BoardFixture;
using test::Notification;
using test::RecordingWindow;

std::vector<PondusTraffic> trafficOf(const RecordingWindow &recorder) {
    std::vector<PondusTraffic> frames;
    for (const Notification &n : recorder.of(WM_SCALE_TRAFFIC)) {
        frames.push_back(n.as<PondusTraffic>());
    }
    return frames;
}

auto receivedFrame(char kind, int verdict) {
    return [kind, verdict](const Notification &n) {
        const PondusTraffic t = n.as<PondusTraffic>();
        return t.direction == PONDUS_TRAFFIC_RECEIVED && t.verdict == verdict && t.length > 2 &&
               t.bytes[1] == static_cast<uint8_t>(kind);
    };
}

class Traffic : public ::testing::TestWithParam<int> {};

TEST_P(Traffic, ATareFrameItsAcknowledgementAndTheReadingsInOrder) {
    // Declared first, so it outlives the fixture, whose end removes it from the driver.
    RecordingWindow traffic;
    BoardFixture fixture(GetParam());
    ASSERT_EQ(setTrafficWindow(traffic.window()), 0);
    fixture.openAndStart();
    ASSERT_TRUE(fixture.waitForWeight(0.0));
    const size_t acks = fixture.acks();
    ASSERT_EQ(setOneTouchTare(), 0);
    ASSERT_EQ(fixture.ackAfter(acks), '0');
    ASSERT_TRUE(traffic.waitFor(WM_SCALE_TRAFFIC, receivedFrame('W', PONDUS_FRAME_TAKEN)));

    const std::vector<PondusTraffic> frames = trafficOf(traffic);
    auto sentTare = std::find_if(frames.begin(), frames.end(), [](const PondusTraffic &t) {
        return t.direction == PONDUS_TRAFFIC_SENT && t.length > 4 && t.bytes[0] == 0x02 &&
               t.bytes[2] == 'T' && t.bytes[t.length - 2] == 0x03;
    });
    ASSERT_NE(sentTare, frames.end()) << "the tare frame as written";
    EXPECT_EQ(sentTare->secret, 0);
    auto ack = std::find_if(sentTare, frames.end(), [](const PondusTraffic &t) {
        return t.direction == PONDUS_TRAFFIC_RECEIVED && t.bytes[1] == 'W';
    });
    ASSERT_NE(ack, frames.end()) << "the acknowledgement comes after the frame";
    EXPECT_GE(ack->timeUs, sentTare->timeUs);
    EXPECT_EQ(ack->bytes[0], 0x02);
    EXPECT_EQ(ack->bytes[ack->length - 1], 0x03) << "start byte through end byte";
    const bool readingSeen = std::any_of(frames.begin(), frames.end(), [](const PondusTraffic &t) {
        return t.direction == PONDUS_TRAFFIC_RECEIVED && t.verdict == PONDUS_FRAME_TAKEN &&
               t.bytes[1] != 'W' && t.bytes[1] != 'R';
    });
    EXPECT_TRUE(readingSeen);
    if (GetParam() != AD_TYPE_ORVEL) {
        EXPECT_TRUE(std::any_of(frames.begin(), sentTare, [](const PondusTraffic &t) {
            return t.direction == PONDUS_TRAFFIC_SENT && t.length == 1 && t.bytes[0] == 0x13;
        })) << "XOFF before the frame";
    }
}

INSTANTIATE_TEST_SUITE_P(ZantorAndOrvel, Traffic,
                         ::testing::Values(AD_TYPE_ZANTOR, AD_TYPE_ORVEL),
                         [](const auto &info) { return test::familyLabel(info.param); });

TEST(TrafficReceiver, ChecksumFramesAreMasked) {
    // Declared first, so it outlives the fixture, whose end removes it from the driver.
    RecordingWindow traffic;
    BoardFixture fixture(AD_TYPE_TELVO);
    ASSERT_EQ(setTrafficWindow(traffic.window()), 0);
    fixture.openAndStart();
    const size_t acks = fixture.acks();
    ASSERT_EQ(writeCheckSumToAD("0123456789abcdef", 16), 0);
    ASSERT_EQ(fixture.ackAfter(acks), '0');
    bool found = false;
    for (const PondusTraffic &t : trafficOf(traffic)) {
        if (t.direction != PONDUS_TRAFFIC_SENT || t.length < 5 || t.bytes[2] != '*') continue;
        found = true;
        EXPECT_EQ(t.secret, 1);
        const std::string bytes(reinterpret_cast<const char *>(t.bytes), t.length);
        EXPECT_EQ(bytes.find("0123"), std::string::npos) << "no digit of the number";
        EXPECT_EQ(bytes.substr(3, t.length - 5), std::string(t.length - 5, '*'));
        EXPECT_EQ(t.bytes[t.length - 2], 0x03) << "the end byte stays visible";
        EXPECT_EQ(t.bytes[t.length - 1], '*') << "the block check is masked";
    }
    EXPECT_TRUE(found);
}

TEST(TrafficReceiver, DroppedFramesSayWhy) {
    // Declared first, so it outlives the fixture, whose end removes it from the driver.
    RecordingWindow traffic;
    BoardFixture fixture(AD_TYPE_ZANTOR);
    fixture.dir.writeSettings("[config]\ncom_port=" + fixture.dir.path() +
                              "/scale-tty\nWeightCheck=on\n");
    ASSERT_EQ(setTrafficWindow(traffic.window()), 0);
    fixture.openAndStart();
    fixture.board->command("badbcc on");
    EXPECT_TRUE(traffic.waitFor(WM_SCALE_TRAFFIC, receivedFrame('0', PONDUS_FRAME_BAD_CHECK)));
    // The counts follow at the end of the read that held the frame.
    PondusLineStatistics statistics{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (getLineStatistics(&statistics) == 0 && statistics.droppedCheckByte == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(statistics.droppedCheckByte, 0u);
}

// A fast line wakes the receiver in bursts, not once a frame, and loses nothing for it.
TEST(TrafficReceiver, AFastLineArrivesInBursts) {
    RecordingWindow traffic;
    board::BoardOptions options;
    options.framesPerSecond = 500;
    BoardFixture fixture(AD_TYPE_ZANTOR, options);
    ASSERT_EQ(setTrafficWindow(traffic.window()), 0);
    fixture.openAndStart();
    ASSERT_TRUE(fixture.waitForWeight(0.0));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::vector<Notification> posted = traffic.of(WM_SCALE_TRAFFIC);
    // The posts of a burst follow each other at once; the frames are 2 ms apart on the line.
    int bursts = 0;
    uint64_t skipped = 0;
    size_t received = 0;
    for (size_t i = 0; i < posted.size(); ++i) {
        if (i == 0 || posted[i].at - posted[i - 1].at > std::chrono::milliseconds(1)) ++bursts;
        const PondusTraffic frame = posted[i].as<PondusTraffic>();
        skipped += frame.skipped;
        if (frame.direction == PONDUS_TRAFFIC_RECEIVED) ++received;
    }
    EXPECT_GT(received, 300u);
    EXPECT_EQ(skipped, 0u);
    // About twenty bursts a second; one a frame would be some 750.
    EXPECT_LT(bursts, 100) << received << " frames received";
}

TEST(TrafficReceiver, NothingArrivesOnceItIsRemovedEvenFromInsideItsOwnPost) {
    // Declared first, so it outlives the fixture, whose end removes it from the driver.
    RecordingWindow traffic;
    BoardFixture fixture(AD_TYPE_ZANTOR);
    ASSERT_EQ(setTrafficWindow(traffic.window()), 0);
    fixture.openAndStart();
    ASSERT_TRUE(traffic.waitForCount(WM_SCALE_TRAFFIC, 3));
    ASSERT_EQ(setTrafficWindow(nullptr), 0);
    const size_t seen = traffic.of(WM_SCALE_TRAFFIC).size();
    const size_t readings = fixture.recorder.of(WM_SCALE_WEIGHT).size();
    ASSERT_TRUE(fixture.recorder.waitForCount(WM_SCALE_WEIGHT, readings + 5));
    EXPECT_EQ(traffic.of(WM_SCALE_TRAFFIC).size(), seen);

    // A receiver that removes itself on its first frame: the call returns at once.
    struct SelfRemoving {
        std::atomic<int> posts{0};
        static void post(void *context, unsigned, uintptr_t, intptr_t) {
            auto *self = static_cast<SelfRemoving *>(context);
            if (self->posts++ == 0) setTrafficWindow(nullptr);
        }
    } receiver;
    PondusWindow window{&SelfRemoving::post, &receiver};
    ASSERT_EQ(setTrafficWindow(&window), 0);
    const size_t later = fixture.recorder.of(WM_SCALE_WEIGHT).size();
    ASSERT_TRUE(fixture.recorder.waitForCount(WM_SCALE_WEIGHT, later + 5));
    EXPECT_EQ(receiver.posts.load(), 1);
}

TEST(TrafficReceiver, MayEndTheDriverFromItsPost) {
    // The XON that starts the stream is posted while no transmission holds the line any more,
    // so ending the driver from inside the post, which waits for transmissions, returns.
    struct Ending {
        std::atomic<bool> ended{false};
        static void post(void *context, unsigned, uintptr_t, intptr_t) {
            auto *self = static_cast<Ending *>(context);
            if (!self->ended.exchange(true)) exitScale();
        }
    } receiver;
    BoardFixture fixture(AD_TYPE_ZANTOR);
    PondusWindow window{&Ending::post, &receiver};
    ASSERT_EQ(setTrafficWindow(&window), 0);
    fixture.openAndStart();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!receiver.ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(receiver.ended);
    EXPECT_EQ(setTrafficWindow(nullptr), 0) << "the receiver's thread is back";
    EXPECT_NE(ScaleXonOff(17), 0) << "the port is closed";
}

}  // namespace
}  // namespace pondus
