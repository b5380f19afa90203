// The weight stream and the faults the board can be told to show, on the model's own clock.
#include <gtest/gtest.h>

#include "model_bench.h"

namespace boardtest {
namespace {

using pondus::board::BoardOptions;

// Ticks the model every millisecond over [from, to) and collects what it sends.
Bytes run(Bench &bench, int64_t from, int64_t to) {
    Bytes out;
    for (int64_t t = from; t < to; ++t) {
        bench.now = t;
        const Bytes due = bench.model.tick(t);
        out.insert(out.end(), due.begin(), due.end());
    }
    // The model was not ticked at the end time itself. The next run starts there, so runs that
    // follow each other leave no gap and tick no millisecond twice.
    bench.now = to;
    return out;
}

// Counts both kinds of weight frame, '0' for normal mode and 'a' for count mode. Answers of kind
// 'R' and 'W' are left out.
size_t weightFrames(Family family, const Bytes &stream) {
    size_t n = 0;
    for (const BoardFrame &f : splitFrames(family, stream)) {
        if (f.kind() == '0' || f.kind() == 'a') ++n;
    }
    return n;
}

TEST(Streaming, RateAndFlowControl) {
    for (Family family : kAllFamilies) {
        SCOPED_TRACE(familyName(family));
        Bench bench(family);
        // Ten frames a second is one every 100 ms, so the first 1000 ms hold 10.
        EXPECT_EQ(weightFrames(family, run(bench, 0, 1000)), 10u);
        EXPECT_EQ(bench.model.framesSent(), 10);

        bench.send({0x13});  // XOFF
        // Two seconds would have held 20 frames. Not even a partial frame may come, so the bytes
        // are counted and not the frames.
        EXPECT_EQ(run(bench, 1000, 3000).size(), 0u);
        EXPECT_FALSE(bench.model.nextDueMs().has_value()) << "nothing to wake up for";

        bench.send({0x11});  // XON: the stream resumes at once
        // A single tick is enough; the stream does not wait out another 100 ms.
        EXPECT_EQ(weightFrames(family, run(bench, 3000, 3001)), 1u);

        bench.op("rate 50");
        // At 50 a second the frames are 20 ms apart, which gives 50 in this window of 1001 ticks.
        EXPECT_EQ(weightFrames(family, run(bench, 3001, 4002)), 50u);
    }
}

TEST(Streaming, PowerOnStoppedAndOrvelStartStop) {
    BoardOptions options = optionsFor(Family::Orvel);
    options.streamingAtStart = false;
    Bench bench(options);
    EXPECT_TRUE(run(bench, 0, 500).empty());
    // On this family 'A' starts the stream and 'B' stops it. The 500 ms in between hold 5 frames
    // at 10 a second.
    EXPECT_EQ(bench.write('A'), '0');
    EXPECT_EQ(weightFrames(Family::Orvel, run(bench, 500, 1000)), 5u);
    EXPECT_EQ(bench.write('B'), '0');
    EXPECT_TRUE(run(bench, 1000, 1500).empty());
}

TEST(Streaming, OrvelWritesAreAnsweredWhileStreaming) {
    Bench bench(Family::Orvel);
    // The first 150 ms bring two weight frames, the answer comes third as frames[2], and the 250
    // ms after it bring two more: five in all. The raw bytes are joined in the order of the line,
    // so junk of 0 shows that the answer did not cut into a frame.
    Bytes line = run(bench, 0, 150);
    const Bytes ack = bench.model.receive(writeCommand(Family::Orvel, 'Z'), bench.now);
    line.insert(line.end(), ack.begin(), ack.end());
    const Bytes more = run(bench, 150, 400);
    line.insert(line.end(), more.begin(), more.end());
    size_t junk = 0;
    const std::vector<BoardFrame> frames = splitFrames(Family::Orvel, line, &junk);
    EXPECT_EQ(junk, 0u);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[2].kind(), 'W');
    EXPECT_EQ(frames[2].status(), '0');
    EXPECT_TRUE(bench.model.streaming());
}

TEST(Faults, DelayedAnswersKeepTheirOrder) {
    Bench bench(Family::Zantor);
    // With the stream stopped, the line carries nothing but the answers.
    bench.send({0x13});
    bench.op("delay 300");
    EXPECT_TRUE(bench.send(readRequest(Family::Zantor, 'F')).empty());
    bench.now = 100;
    bench.op("delay 0");
    // This answer has no delay of its own and could go out at 100 ms, but it must not overtake the
    // one due at 300. The host matches answers to requests by their order.
    EXPECT_TRUE(bench.send(writeCommand(Family::Zantor, 'N')).empty()) << "behind the first";
    EXPECT_EQ(bench.model.nextDueMs(), 300);
    EXPECT_TRUE(run(bench, 100, 300).empty());
    // One tick at 300 ms releases both, the older first.
    const std::vector<BoardFrame> frames = splitFrames(Family::Zantor, run(bench, 300, 301));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind(), 'R');
    EXPECT_EQ(frames[1].kind(), 'W');
}

TEST(Faults, SilentBoardIgnoresFramesButNotFlowControl) {
    Bench bench(Family::Telvo);
    bench.op("silent on");
    // XOFF is a single byte outside any frame, so it stops the stream even while frames go
    // unanswered.
    bench.send({0x13});
    EXPECT_TRUE(bench.send(writeCommand(Family::Telvo, 'T')).empty());
    EXPECT_TRUE(bench.send(readRequest(Family::Telvo, 's')).empty());
    EXPECT_FALSE(bench.model.streaming());
    bench.op("silent off");
    EXPECT_EQ(bench.write('N'), '0');
}

TEST(Faults, ForcedStatusIsNotCarriedOut) {
    Bench bench(Family::Zantor);
    const std::string block(40, '7');
    bench.op("status 3");
    // The forced status is reported and the block is not stored, which the read below confirms.
    // With status 0 the same write is both answered and carried out.
    EXPECT_EQ(bench.write('C', block), '3');
    EXPECT_EQ(bench.write('A'), '3');
    EXPECT_NE(bench.read('C').data(), block);
    bench.op("status 0");
    EXPECT_EQ(bench.write('A'), '0') << "not supported, answered 0 all the same";
    EXPECT_EQ(bench.write('C', block), '0');
    EXPECT_EQ(bench.read('C').data(), block);
    bench.op("status auto");
    // Back to the board's own judgement: this family has no 'A' command and answers 2.
    EXPECT_EQ(bench.write('A'), '2');
}

TEST(Faults, BadBlockChecksOnEveryFrame) {
    for (Family family : kAllFamilies) {
        SCOPED_TRACE(familyName(family));
        Bench bench(family);
        bench.op("badbcc on");
        // 200 ms of stream give two weight frames; with one reply and one acknowledgement that
        // makes the four frames checked below.
        Bytes line = run(bench, 0, 200);
        const Bytes reply = bench.model.receive(readRequest(family, 'F'), bench.now);
        line.insert(line.end(), reply.begin(), reply.end());
        const Bytes ack = bench.model.receive(writeCommand(family, 'N'), bench.now);
        line.insert(line.end(), ack.begin(), ack.end());
        size_t junk = 0;
        const std::vector<BoardFrame> frames = splitFrames(family, line, &junk);
        EXPECT_EQ(junk, 0u);
        ASSERT_EQ(frames.size(), 4u);
        for (const BoardFrame &f : frames) {
            EXPECT_FALSE(f.bccOk);
            // The false check must still be harmless on the line. As STX, ETX, XON or XOFF it
            // would be taken for a frame limit or for flow control, and more than the block check
            // would go wrong.
            const uint8_t check = f.bytes.back();
            EXPECT_TRUE(check != 0x02 && check != 0x03 && check != 0x11 && check != 0x13);
        }
        bench.op("badbcc off");
        EXPECT_TRUE(bench.read('F').bccOk);
    }
}

TEST(Faults, NoiseBetweenFramesLeavesFramesWhole) {
    BoardOptions options = optionsFor(Family::Sivra);
    // A fixed seed gives the same noise in each run, so the limits below do not fail by chance.
    options.seed = 42;
    Bench bench(options);
    bench.op("noise on");
    const Bytes line = run(bench, 0, 5000);
    // Noise may hold a start byte; the frames that follow it are found all the same.
    size_t good = 0;
    for (const BoardFrame &f : splitFrames(Family::Sivra, line)) {
        if (f.bccOk && decodeWeight(Family::Sivra, f).ok) ++good;
    }
    // 5000 ms at 10 a second are 50 frames. Up to five may be lost where a start byte in the noise
    // spoils the frame behind it.
    EXPECT_GE(good, 45u);
    // Anything beyond the length of 50 weight frames must be noise; without this the test would
    // also pass on a quiet line.
    EXPECT_GT(line.size(), bench.model.weightFrame(0).size() * 50) << "some noise was sent";
}

}  // namespace
}  // namespace boardtest
