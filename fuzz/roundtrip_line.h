// The line between the board and the host in the round-trip targets: the fuzzer chooses the
// board's states and what happens on the line (reads split anywhere, noise between frames,
// bytes dropped, damaged or inserted, the line lost in the middle of a frame and a new one
// opened). The board's frames go through those events to the host's pure receive code, and
// every reading the host produces must be, field by field, the reading of a state the board
// sent, in order; no frame the line damaged may become one where the host verifies the block
// check; and every frame that arrived intact must become its reading.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "fuzz_support.h"
#include "roundtrip_board.h"

namespace pondus::fuzz {

enum class Outcome { Required, Forbidden, Optional };

struct SentFrame {
    WeightFrameData state;
    Outcome outcome = Outcome::Required;
    int event = 0;  // what the line did to it, for the report of a failure
};

struct Transmission {
    std::vector<std::vector<uint8_t>> lines;  // the bytes of each line, in order
    std::vector<SentFrame> frames;
    int protectedFromIndex = -1;  // the first index on a line whose check byte is verified
};

// A frame that lost its start byte is whole again when the byte before it happens to be a start
// byte (the previous frame's check byte can be one), and one that lost its check byte when the
// byte after it happens to be that check: either may be read, and rightly. Any other byte lost,
// and any byte changed but the start byte, makes it a frame that must not be read.
// (A lost byte equal to the one after it looks the same as a loss of that one: an end byte lost
// before a check byte that is itself 0x03 is a lost check byte.)
inline Outcome afterLoss(const std::vector<uint8_t> &original, const std::vector<uint8_t> &lost) {
    const bool startLost = std::equal(lost.begin(), lost.end(), original.begin() + 1);
    const bool checkLost = std::equal(lost.begin(), lost.end(), original.begin());
    return startLost || checkLost ? Outcome::Optional : Outcome::Forbidden;
}
// A changed start byte works as a lost one. A changed marker (the byte after a CR that the host
// skips unread: all but the 'a' that opens the counts; the Orvel markers all say which field
// follows) leaves the frame's meaning whole: where the block check cannot see the change (the
// Sivra and Quavin check misses some changes of bit 5), the frame may be read, and must read
// right.
inline Outcome afterChange(Family family, const std::vector<uint8_t> &original, size_t at) {
    if (at == 0) return Outcome::Optional;
    const bool marker = family != Family::Orvel && original[at - 1] == 0x0D && original[at] != 'a';
    return marker ? Outcome::Optional : Outcome::Forbidden;
}

// Whether these bytes leave a frame open, so that the next frame's start byte would cut it short
// (or, for the Orvel link, which takes a start byte inside a frame as data, join it).
inline bool leavesAFrameOpen(Family family, const std::vector<uint8_t> &line) {
    if (family == Family::Orvel) {
        enum { Hunting, Collecting, ExpectingCheck } state = Hunting;
        size_t length = 0;
        for (const uint8_t byte : line) {
            if (state == Hunting && byte == 0x02) {
                state = Collecting;
                length = 1;
            } else if (state == Collecting) {
                if (++length == 128) {
                    state = Hunting;
                } else if (byte == 0x03) {
                    state = ExpectingCheck;
                }
            } else if (state == ExpectingCheck) {
                state = Hunting;
            }
        }
        return state != Hunting;
    }
    bool inFrame = false;
    size_t collected = 0;
    for (const uint8_t byte : line) {
        if (byte == 0x02) {
            inFrame = true;
            collected = 0;
        } else if (inFrame && (byte == 0x03 || ++collected == 127)) {
            inFrame = false;
        }
    }
    return inFrame && collected > 0;
}

// protectedFrom(indexOnLine): whether the host verifies the block check of the frame with this
// index on its line (counted from 0 on every new line). Damage is put only on such frames: where
// the host reads a frame without its check byte, a changed digit is by design a reading.
inline Transmission transmit(FuzzedDataProvider &in, Family family, int decimals,
                             const std::function<bool(int)> &protectedFrom) {
    Transmission t;
    for (int i = 0; i < 24 && t.protectedFromIndex < 0; ++i) {
        if (protectedFrom(i)) t.protectedFromIndex = i;
    }
    t.lines.emplace_back();
    int onLine = 0;
    bool checkByteLost = false;  // of the frame before: the host may take this one's start as it
    const int count = in.ConsumeIntegralInRange(1, 24);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        SentFrame sent{chooseState(in, decimals)};
        std::vector<uint8_t> frame = board::buildWeightFrame(family, sent.state);
        std::vector<uint8_t> &line = t.lines.back();
        int event = in.ConsumeIntegralInRange(0, 5);
        const bool damage = event == 2 || event == 3 || event == 5;
        if (!protectedFrom(onLine) && damage) event = 0;
        // The block check is one byte: it sees any one damaged byte, not every two. A frame that
        // lost its check byte is one fault; the next frame's start byte stands in for that check,
        // and a damaged byte in what follows can begin a frame whose block check matches by
        // chance. So the line damages no frame right after one that lost its check byte.
        if (checkByteLost && damage) event = 0;
        sent.event = event;
        switch (event) {
            case 1: {  // noise between frames; a start byte would begin a frame of its own
                const size_t n = in.ConsumeIntegralInRange<size_t>(1, 6);
                for (size_t k = 0; k < n; ++k) {
                    const uint8_t b = in.ConsumeIntegral<uint8_t>();
                    line.push_back(b == 0x02 ? 0x12 : b);
                }
                break;
            }
            case 2: {  // a byte lost
                const long at = in.ConsumeIntegralInRange<long>(0, frame.size() - 1);
                const std::vector<uint8_t> original = frame;
                frame.erase(frame.begin() + at);
                sent.outcome = afterLoss(original, frame);
                break;
            }
            case 3: {  // a byte changed
                const size_t at = in.ConsumeIntegralInRange<size_t>(0, frame.size() - 1);
                sent.outcome = afterChange(family, frame, at);
                frame[at] ^= in.ConsumeIntegralInRange<uint8_t>(1, 255);
                break;
            }
            case 5: {  // a byte more, between the start byte and the end byte
                const long at = in.ConsumeIntegralInRange<long>(1, frame.size() - 2);
                const uint8_t extra = in.ConsumeIntegral<uint8_t>();
                // An end byte just before the end byte of a frame whose check byte is itself an
                // end byte leaves the frame whole: its own end byte stands in for its check
                // byte, and the check byte follows as a stray byte.
                const bool endedEarly = static_cast<size_t>(at) + 2 == frame.size() &&
                                        extra == 0x03 && frame.back() == 0x03;
                frame.insert(frame.begin() + at, extra);
                // A second start byte right after the first leaves the frame whole behind it,
                // where a start byte begins a frame (the Orvel link takes it as data).
                const bool restart = at == 1 && extra == 0x02 && family != Family::Orvel;
                if (!restart && !endedEarly) sent.outcome = Outcome::Forbidden;
                break;
            }
            default:
                break;
        }
        // A frame whose start byte cuts another frame short (one the line damaged) may be the
        // tail of a damaged frame as far as the host can tell: it need not be read.
        if (sent.outcome == Outcome::Required &&
            (leavesAFrameOpen(family, line) || checkByteLost)) {
            sent.outcome = Outcome::Optional;
        }
        // Its check byte lost (or a check byte that is itself an end byte, which is as good).
        checkByteLost = event == 2 && frame.back() == 0x03;
        if (event == 4) {
            // The line is lost after `cut` bytes of this frame, and a new one is opened.
            const size_t cut = in.ConsumeIntegralInRange<size_t>(0, frame.size());
            line.insert(line.end(), frame.begin(), frame.begin() + cut);
            // Without its check byte the frame is read where the host does not verify it.
            if (cut + 1 == frame.size()) sent.outcome = Outcome::Optional;
            if (cut + 1 < frame.size()) sent.outcome = Outcome::Forbidden;
            t.frames.push_back(sent);
            t.lines.emplace_back();
            onLine = 0;
            checkByteLost = false;
            continue;
        }
        line.insert(line.end(), frame.begin(), frame.end());
        t.frames.push_back(sent);
        ++onLine;
    }
    return t;
}

inline void describeFailure(const char *what, Family family, const Transmission &t,
                            const std::vector<ScaleData> &readings, size_t frame) {
    std::fprintf(stderr, "round trip: %s (family %d, frame %zu, checked from index %d)\n", what,
                 static_cast<int>(family), frame, t.protectedFromIndex);
    for (size_t j = 0; j < t.frames.size(); ++j) {
        const WeightFrameData &d = t.frames[j].state;
        std::fprintf(stderr,
                     "  sent %zu: %s/%s counts %d/%d long %d countMode %d outcome %d event %d\n", j,
                     d.weight.c_str(), d.tare.c_str(), d.innerCount, d.adCount, d.longForm,
                     d.countMode, static_cast<int>(t.frames[j].outcome), t.frames[j].event);
    }
    for (const ScaleData &r : readings) {
        std::fprintf(stderr, "  read: %s/%s counts %d/%d st%d z%d of%d uf%d dt%d n%d sp%d pt%d\n",
                     r.weight, r.tare, r.innerCount, r.adCount, r.stable, r.zero, r.overflow,
                     r.underflow, r.digTare, r.net, r.span, r.presetTare);
    }
    for (const auto &line : t.lines) {
        std::fprintf(stderr, "  line:");
        for (uint8_t b : line) std::fprintf(stderr, " %02x", b);
        std::fprintf(stderr, "\n");
    }
}

// Matches the host's readings against the frames sent; traps on a wrong reading, a reading of a
// damaged frame and an intact frame that gave none. The readings must be the readings of the
// frames sent, in order: of every intact frame, of no damaged one, and of any that may or may not
// have been read. Several frames can give the same reading, so every way of matching is tried.
inline void checkReadings(Family family, const Transmission &t,
                          const std::vector<ScaleData> &readings) {
    for (const ScaleData &reading : readings) checkReading(reading);
    const size_t frames = t.frames.size();
    // matches[i][j]: readings i.. can be the readings of frames j..; -1 not worked out yet.
    std::vector<std::vector<int8_t>> memo(readings.size() + 1, std::vector<int8_t>(frames + 1, -1));
    std::function<bool(size_t, size_t)> matches = [&](size_t i, size_t j) -> bool {
        int8_t &known = memo[i][j];
        if (known >= 0) return known == 1;
        bool result = false;
        if (i == readings.size()) {
            result = true;
            for (size_t k = j; k < frames; ++k)
                result = result && t.frames[k].outcome != Outcome::Required;
        } else {
            // Frame i's working record before this reading: the reading before it.
            const ScaleData before = i == 0 ? ScaleData{} : readings[i - 1];
            for (size_t k = j; k < frames && !result; ++k) {
                const SentFrame &sent = t.frames[k];
                if (sent.outcome == Outcome::Forbidden) continue;
                if (sameReading(expectedReading(family, sent.state, before), readings[i]) &&
                    matches(i + 1, k + 1)) {
                    result = true;
                }
                if (sent.outcome == Outcome::Required) break;  // it cannot have been skipped
            }
        }
        known = result ? 1 : 0;
        return result;
    };
    if (!matches(0, 0)) {
        describeFailure("the readings are not those of the frames sent", family, t, readings, 0);
        __builtin_trap();
    }
}

}  // namespace pondus::fuzz
