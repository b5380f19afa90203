// The receive thread's pure half for the Zantor, Telvo, Sivra and Quavin boards: FrameCutter cuts
// the line into frames and ReceiveDispatcher turns each into events. Input: byte 0 chooses the AD
// type (value % 5), whether the form flag starts short (bit 4), the check byte policy (bits 5 and
// 6: clear, on: each weight frame is held for its block check; bit 5 alone, auto: the check
// begins once eight frames in a row have followed the rule; bit 6, off) and whether the line
// comes with the
// kernel's parity marks (bit 7: 0xFF 0x00 X is a damaged X, 0xFF 0xFF a 0xFF), undone by the
// port's ParityMarkDecoder as on a port with parity; byte 1 is the largest piece and byte 2 the
// seed of the split; the rest is the line.
//
// Checks: every frame handed over is a start byte through an end byte followed by zeros, and a
// weight frame is well formed; every reading passes checkReading; a DATALEN payload is 1
// or 2 and comes with a weight event; the dispatcher gives the same events for the frame in an
// exactly-sized buffer; and the events, the counts and whether the check byte is verified do not
// depend on how the line is split into feeds, down to one byte per feed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "platform/posix/parity_marks.h"
#include "protocol/frame_cutter.h"
#include "protocol/receive_dispatch.h"
#include "protocol/weight_frame_check.h"

using namespace pondus;

namespace {

struct Observed {
    ReceiveEvents events;
    ScaleData working;
    bool dataLengthShort;
};

bool sameEvents(const ReceiveEvents &a, const ReceiveEvents &b) {
    return a.weight == b.weight && a.dataLength == b.dataLength && a.spec == b.spec &&
           std::memcmp(a.specPayload, b.specPayload, sizeof a.specPayload) == 0 &&
           a.adVersion == b.adVersion &&
           std::memcmp(a.adVersionPayload, b.adVersionPayload, sizeof a.adVersionPayload) == 0 &&
           a.carNo == b.carNo &&
           std::memcmp(a.carNoPayload, b.carNoPayload, sizeof a.carNoPayload) == 0 &&
           a.writeAck == b.writeAck && a.writeAckStatus == b.writeAckStatus && a.span == b.span &&
           std::memcmp(&a.spanPayload, &b.spanPayload, sizeof a.spanPayload) == 0 &&
           a.session == b.session &&
           std::memcmp(a.sessionNumber, b.sessionNumber, sizeof a.sessionNumber) == 0;
}

bool sameObserved(const Observed &a, const Observed &b) {
    return sameEvents(a.events, b.events) && fuzz::sameReading(a.working, b.working) &&
           a.dataLengthShort == b.dataLengthShort;
}

// One receive path: a cutter and a dispatcher fed piece by piece, recording what each frame gave.
class Path {
  public:
    Path(int adType, bool startShort, WeightCheck policy, bool checkFrames)
        : adType_(adType),
          cutter_(adType, policy),
          dispatcher_(adType),
          shadow_(adType),
          checkFrames_(checkFrames) {
        dispatcher_.setDataLengthShort(startShort);
        shadow_.setDataLengthShort(startShort);
    }

    // Feeds what one read returned as the receive thread does: the marks undone when the line
    // has them, runs of good bytes to the cutter, and a damaged byte drops the frame being
    // collected instead.
    void feed(const uint8_t *raw, size_t n, bool marked) {
        // The decoder may give one byte more than it was fed (a mark completed from the last read).
        std::vector<uint8_t> bytes(n + 1);
        std::vector<uint8_t> damaged(n + 1, 0);
        size_t count = n;
        if (marked) {
            count = decoder_.decode(raw, n, bytes.data(), damaged.data());
            if (count > n + 1) __builtin_trap();
        } else if (n != 0) {
            std::memcpy(bytes.data(), raw, n);
        }
        auto onFrame = [this](const uint8_t *frame, size_t k, FrameClass cls) {
            this->onFrame(frame, k, cls);
        };
        size_t begin = 0;
        for (size_t i = 0; i < count; ++i) {
            if (!damaged[i]) continue;
            cutter_.feed(bytes.data() + begin, i - begin, onFrame);
            cutter_.markError();
            begin = i + 1;
        }
        cutter_.feed(bytes.data() + begin, count - begin, onFrame);
    }

    const std::vector<Observed> &observed() const { return observed_; }
    const FrameCounts &counts() const { return cutter_.counts(); }
    bool checking() const { return cutter_.checking(); }

  private:
    void onFrame(const uint8_t *frame, size_t k, FrameClass cls) {
        if (checkFrames_) checkFrame(frame, k, cls);
        // As the thread does, a weight frame is read by the layout the cutter's check found; the
        // shadow below parses it afresh, and both must agree.
        const bool weight = cls == FrameClass::WeightMode || cls == FrameClass::CountMode;
        Observed seen{
            dispatcher_.dispatch(frame, k, cls, weight ? &cutter_.weightLayout() : nullptr), {},
            false};
        seen.working = dispatcher_.workingRecord();
        seen.dataLengthShort = dispatcher_.dataLengthShort();
        checkEvents(seen);
        if (checkFrames_) {
            // The same frame in a buffer of exactly k + 1 bytes, without the zeros after it.
            const std::unique_ptr<uint8_t[]> exact = fuzz::exactCopy(frame, k + 1);
            const ReceiveEvents again = shadow_.dispatch(exact.get(), k, cls);
            if (!sameEvents(seen.events, again)) __builtin_trap();
            if (!fuzz::sameReading(seen.working, shadow_.workingRecord())) __builtin_trap();
        }
        observed_.push_back(seen);
    }

    void checkFrame(const uint8_t *frame, size_t k, FrameClass cls) const {
        if (k < 1 || k >= FrameCutter::kBufferSize) __builtin_trap();
        if (frame[0] != 0x02 || frame[k] != 0x03) __builtin_trap();
        for (size_t i = k + 1; i < FrameCutter::kBufferSize; ++i) {
            if (frame[i] != 0) __builtin_trap();
        }
        // A start byte inside a frame would have begun a new one.
        if (std::memchr(frame + 1, 0x02, k) != nullptr) __builtin_trap();
        if (cls != classifyFrame(frame[1])) __builtin_trap();
        // Only sound weight frames become readings.
        const bool weight = cls == FrameClass::WeightMode || cls == FrameClass::CountMode;
        if (weight && !weightFrameIsWellFormed(adType_, frame, k)) {
            __builtin_trap();
        }
    }

    static void checkEvents(const Observed &seen) {
        const ReceiveEvents &e = seen.events;
        if (e.dataLength != 0 && e.dataLength != 1 && e.dataLength != 2) __builtin_trap();
        if (e.dataLength != 0 && !e.weight) __builtin_trap();
        if (e.dataLength != 0 && seen.dataLengthShort != (e.dataLength == 1)) __builtin_trap();
        if (e.session && std::memchr(e.sessionNumber, 0, sizeof e.sessionNumber) == nullptr) {
            __builtin_trap();
        }
        fuzz::checkReading(seen.working);
    }

    int adType_;
    ParityMarkDecoder decoder_;
    FrameCutter cutter_;
    ReceiveDispatcher dispatcher_;
    ReceiveDispatcher shadow_;
    bool checkFrames_;
    std::vector<Observed> observed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const int adType = data[0] % 5;
    const bool startShort = (data[0] & 0x10) != 0;
    const WeightCheck policy = (data[0] & 0x40)   ? WeightCheck::Off
                               : (data[0] & 0x20) ? WeightCheck::Auto
                                                  : WeightCheck::On;
    const bool marked = (data[0] & 0x80) != 0;
    fuzz::Splitter splitter(data[1], data[2]);
    const size_t n = size - 3;
    const std::unique_ptr<uint8_t[]> line = fuzz::exactCopy(data + 3, n);

    Path whole(adType, startShort, policy, true);
    whole.feed(line.get(), n, marked);

    Path split(adType, startShort, policy, false);
    size_t at = 0;
    for (size_t piece : splitter.pieces(n)) {
        const std::unique_ptr<uint8_t[]> bytes = fuzz::exactCopy(line.get() + at, piece);
        split.feed(bytes.get(), piece, marked);
        at += piece;
    }

    // One byte per feed: no frame ever lies whole in a feed, so the cutter takes every byte on
    // its own, where the feeds above take most frames whole.
    Path single(adType, startShort, policy, false);
    for (size_t i = 0; i < n; ++i) single.feed(line.get() + i, 1, marked);

    const std::vector<Observed> &a = whole.observed();
    for (const Path *other : {&split, &single}) {
        const std::vector<Observed> &b = other->observed();
        if (a.size() != b.size()) __builtin_trap();
        if (!(whole.counts() == other->counts()) || whole.checking() != other->checking()) {
            __builtin_trap();
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (!sameObserved(a[i], b[i])) __builtin_trap();
        }
    }
    return 0;
}
