// A board model on the test bench: the host's frames in, the board's frames out, the clock
// moved by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_decoder.h"
#include "model/board_model.h"
#include "model/operator_console.h"

namespace boardtest {

// Drives a board model by plain calls. A test builds a Bench for a family; host requests go
// through send, which splits the model's output into frames, and ask, write and read add stricter
// checks on top. Console lines and weight frames bypass that path but use the same model and
// clock.
inline pondus::board::BoardOptions optionsFor(Family family) {
    pondus::board::BoardOptions options;
    options.family = family;
    return options;
}

struct Bench {
    explicit Bench(Family f) : Bench(optionsFor(f)) {}
    explicit Bench(const pondus::board::BoardOptions &options)
        : family(options.family), model(options) {}

    std::vector<BoardFrame> send(const Bytes &bytes) {
        return splitFrames(family, model.receive(bytes, now));
    }
    // A request that must be answered by exactly one frame with a good block check.
    BoardFrame ask(const Bytes &bytes) {
        const std::vector<BoardFrame> frames = send(bytes);
        EXPECT_EQ(frames.size(), 1u);
        // ASSERT macros need a void function, so a missing answer is recorded as a failure and an
        // empty frame goes back.
        if (frames.empty()) return {};
        EXPECT_TRUE(frames[0].bccOk);
        return frames[0];
    }
    char write(char command, const std::string &payload = "") {
        const BoardFrame ack = ask(writeCommand(family, command, payload));
        EXPECT_EQ(ack.kind(), 'W');
        EXPECT_EQ(ack.bytes.size(), 5u);
        // Returned unchecked, so a test can expect a refusal too.
        return ack.status();
    }
    BoardFrame read(char command) {
        const BoardFrame reply = ask(readRequest(family, command));
        EXPECT_EQ(reply.kind(), 'R');
        return reply;
    }
    void op(const std::string &line) {
        const pondus::board::ConsoleResult r = pondus::board::runOperatorCommand(model, line, now);
        EXPECT_TRUE(r.ok) << line << ": " << r.text;
    }
    Weight weight() {
        BoardFrame f;
        f.bytes = model.weightFrame(now);
        // No block check was made here; the flag is set by hand.
        f.bccOk = true;
        return decodeWeight(family, f);
    }

    Family family;
    pondus::board::BoardModel model;
    // No method advances this; a test that waits must.
    int64_t now = 0;
};

inline const Family kAllFamilies[] = {Family::Zantor, Family::Telvo, Family::Orvel, Family::Sivra,
                                      Family::Quavin};

}  // namespace boardtest
