// Commands from several threads at once while the stream runs: every transmission reaches
// the line whole and in order, never interleaved with another.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "protocol/bcc.h"
#include "support/board_fixture.h"

namespace pondus {
namespace {

using test::BoardFixture;

TEST(ConcurrentCommands, FramesReachTheLineWhole) {
    BoardFixture fixture(AD_TYPE_QUAVIN);
    fixture.openAndStart();
    fixture.board->clearReceived();

    constexpr int kRounds = 6;
    const std::function<int()> calls[] = {
        [] { return setKgMode(); },
        [] { return sendqCmd(); },
        [] { return setPresetTare(12345678); },
        [] {
            const SpanData span{1, 2, 3, 4, 5};
            return sendDCmd(&span);
        },
    };
    std::vector<std::thread> threads;
    for (const auto &call : calls) {
        threads.emplace_back([&call] {
            for (int i = 0; i < kRounds; ++i) {
                EXPECT_EQ(call(), 0);
                ScaleXonOff(17);
            }
        });
    }
    for (auto &thread : threads) thread.join();

    // Cut what the board received: flow-control bytes stand alone; each frame runs from
    // its start byte to its check byte with nothing of another frame inside.
    // Per round: XOFF and XON, and the frames of 5, 5, 13 and 33 bytes.
    ASSERT_TRUE(fixture.board->waitForReceived(kRounds * (4 * 2 + 5 + 5 + 13 + 33),
                                               std::chrono::seconds(10)));
    const std::vector<uint8_t> line = fixture.board->received();
    std::map<uint8_t, int> frames;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == 0x11 || line[i] == 0x13) {
            ++i;
            continue;
        }
        ASSERT_EQ(line[i], 0x02) << "a stray byte at " << i;
        size_t end = i + 1;
        while (end < line.size() && line[end] != 0x03) {
            ASSERT_NE(line[end], 0x02) << "a frame interrupted at " << end;
            ASSERT_NE(line[end], 0x11);
            ASSERT_NE(line[end], 0x13);
            ++end;
        }
        ASSERT_LT(end + 1, line.size());
        EXPECT_EQ(line[end + 1], computeBcc(AD_TYPE_QUAVIN, &line[i], end + 1 - i));
        ++frames[line[i + 2]];
        i = end + 2;
    }
    EXPECT_EQ(frames['G'], kRounds);
    EXPECT_EQ(frames['q'], kRounds);
    EXPECT_EQ(frames['u'], kRounds);
    EXPECT_EQ(frames['D'], kRounds);
}

// One thread sends commands back to back on a healthy line; another's flow byte every 0.3 s
// waits its turn behind at most the transmission under way, never for a bound.
TEST(ConcurrentCommands, AThreadSendingBackToBackStarvesNoOther) {
    BoardFixture fixture(AD_TYPE_ZANTOR);
    fixture.openAndStart();
    std::atomic<bool> done{false};
    std::thread sender([&done] {
        while (!done) EXPECT_EQ(setPresetTare(1000), 0);
    });
    int failed = 0;
    std::chrono::steady_clock::duration longest{};
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        failed += ScaleXonOff(i % 2 ? 17 : 19) != 0;
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    done = true;
    sender.join();
    EXPECT_EQ(failed, 0);
    EXPECT_LT(longest, std::chrono::milliseconds(1000)) << "served long after its turn";
}

}  // namespace
}  // namespace pondus
