// Cutting the byte stream of the Zantor, Telvo, Sivra and Quavin boards into frames.
//
// Every frame runs from the start byte 0x02 to the end byte 0x03, and the board follows each
// with a block check byte. Replies and acknowledgements are handed over at their end byte; their
// check byte falls outside a frame and is dropped like any byte between frames. A weight frame
// is handed over only when its fields are well formed and it is not what may be the tail of a
// frame in which a damaged byte became a start byte: its start byte cut short what may be the
// head of a weight frame, or the head of a reply or acknowledgement and its own check byte does
// not match (or is not verified). A frame whose start byte cut line noise short is whole.
// Whether its check byte is verified too depends on the policy: boards that compute that byte by
// another rule exist, and they must still be read.
//   Off:  never verified.
//   On:   verified from the first frame: the frame is held until its check byte has arrived and
//         is dropped when the byte does not follow the family's rule.
//   Auto: learned from the board. Until it has decided, every weight frame is held until its check
//         byte has arrived and handed over either way, but one whose byte does not follow the rule
//         is marked as not to be sold by (sellable() false): a reading made of line noise is shown
//         at most, never taken as a stable weight. After 8 consecutive well-formed weight frames
//         whose byte follows the rule the board is known to follow it (as On from then on); after
//         8 consecutive ones whose byte does not, it is known to compute the byte by another
//         rule (as Off from then on). What was learned holds until the cutter starts afresh
//         (a new port, another family), and can be carried over to a new cutter for the same
//         port (learned(), startAfresh()).
#ifndef PONDUS_PROTOCOL_FRAME_CUTTER_H
#define PONDUS_PROTOCOL_FRAME_CUTTER_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "protocol/frame_counts.h"
#include "protocol/frame_text.h"
#include "protocol/weight_frame_check.h"

namespace pondus {

enum class FrameClass { None, WeightMode, CountMode, WriteAck, ReadReply, Ignored };

// The class of a frame by its second byte: '0' weight mode, 'a' count mode, 'W' write
// acknowledgement, 'R' read reply, anything else ignored.
inline FrameClass classifyFrame(uint8_t secondByte) {
    switch (secondByte) {
        case '0':
            return FrameClass::WeightMode;
        case 'a':
            return FrameClass::CountMode;
        case 'W':
            return FrameClass::WriteAck;
        case 'R':
            return FrameClass::ReadReply;
        default:
            return FrameClass::Ignored;
    }
}

enum class WeightCheck { Auto, On, Off };

// What Auto has learned of the board's check byte.
enum class CheckLearned { Learning, FollowsRule, OtherRule };

// Why a complete frame was dropped.
enum class FrameDrop { CheckByte, Malformed };

// Told of every complete frame that is dropped: frame[0] its start byte, frame[k] its end byte.
using DroppedFrameObserver = void (*)(void *context, const uint8_t *frame, size_t k, FrameDrop why);

class FrameCutter {
  public:
    static constexpr size_t kBufferSize = 128;
    // Consecutive weight frames with a good check byte after which Auto verifies it, and with a
    // bad one after which Auto takes the board for one that computes it by another rule.
    static constexpr int kFramesToTrustCheck = 8;
    static constexpr int kFramesToDistrustCheck = 8;

    explicit FrameCutter(int adType = 0, WeightCheck policy = WeightCheck::Auto);

    // Feeds n received bytes; calls onFrame(const uint8_t *frame, size_t k, FrameClass cls) for
    // every frame handed over: frame[0] is the start byte, frame[k] the end byte, and zero bytes
    // follow up to kBufferSize. The frame stays valid during the call only. A start byte always
    // begins a new frame and drops the one being collected; bytes outside a frame are dropped;
    // 128 bytes without an end byte drop the partial frame. The state carries over to the next
    // call.
    template <class F>
    void feed(const uint8_t *bytes, size_t n, F &&onFrame) {
        if (bytes == nullptr) {
            return;
        }
        size_t i = 0;
        while (i < n) {
            if (bytes[i] == kStartByte && !inFrame_ && !held_) {
                if (const size_t used = takeWholeFrame(bytes + i, n - i, onFrame)) {
                    i += used;
                    continue;
                }
            }
            i += takeOrdinaryRun(bytes + i, n - i);
            if (i == n) break;
            const uint8_t byte = bytes[i++];
            if (held_) {
                if (takeCheckByte(byte, onFrame)) {
                    continue;  // it was the frame's check byte
                }
            }
            if (push(byte)) {
                frameComplete(onFrame);
            }
        }
    }

    // The family whose block check rule applies; a change starts the learning of Auto afresh.
    void setFamily(int adType);
    int family() const { return adType_; }

    // A new port, or a new policy: the frame being collected is dropped and Auto learns anew, or
    // takes over what was learned on the same port before.
    void startAfresh(WeightCheck policy, CheckLearned learned = CheckLearned::Learning);

    // Whether weight frames whose check byte does not follow the rule are dropped now.
    bool checking() const { return checking_; }

    // What Auto has learned (Learning under On and Off).
    CheckLearned learned() const { return learned_; }

    // Whether the weight frame being handed over may be sold by: false only while Auto is
    // learning and its check byte did not follow the rule (valid during onFrame).
    bool sellable() const { return sellable_; }

    // Where the fields of the weight frame being handed over lie (valid during onFrame).
    const WeightFrameLayout &weightLayout() const { return layout_; }

    // The port reported a damaged byte (parity or framing error, break) in place of the next
    // byte; the caller does not feed it. The frame being collected is dropped, so a damaged byte
    // never becomes part of a reading, and the cutter hunts for the next start byte.
    void markError();

    const FrameCounts &counts() const { return counts_; }

    // Who is told of dropped frames (null: nobody).
    void setDropObserver(DroppedFrameObserver observer, void *context) {
        dropObserver_ = observer;
        dropContext_ = context;
    }

  private:
    // Takes one byte; true when it was the end byte of a frame, which then lies in buffer_ with
    // its end byte at position_.
    bool push(uint8_t byte);

    // Inside a frame whose class is known, takes the bytes up to the next start or end byte at
    // once, as push() would one by one, stopping short of the last place of the buffer (where
    // push() drops an overlong frame). Returns how many it took.
    size_t takeOrdinaryRun(const uint8_t *bytes, size_t n) {
        if (!inFrame_ || position_ < 2 || held_) return 0;
        const size_t taken = findStartOrEnd(bytes, std::min(n, kBufferSize - 1 - position_));
        std::memcpy(&buffer_[position_], bytes, taken);
        position_ += taken;
        written_ = std::max(written_, position_);
        return taken;
    }

    // With no frame being collected and bytes[0] a start byte: a weight frame that lies whole in
    // bytes[0, n), with its check byte when that is verified, is taken at once, leaving the
    // cutter as push() and takeCheckByte() would leave it byte by byte. Returns how many bytes it
    // took; 0 when the frame is anything else, which the bytes then take their usual way.
    template <class F>
    size_t takeWholeFrame(const uint8_t *bytes, size_t n, F &onFrame) {
        // The end byte may stand at most at the buffer's last place.
        const size_t limit = std::min(n, kBufferSize);
        if (limit < 3) return 0;
        const size_t k = 1 + findStartOrEnd(bytes + 1, limit - 1);
        if (k == limit || k < 2 || bytes[k] != kEndByte) return 0;
        const FrameClass cls = classifyFrame(bytes[1]);
        if (cls != FrameClass::WeightMode && cls != FrameClass::CountMode) return 0;
        if (holding() && k + 1 >= n) return 0;
        std::memcpy(buffer_.data(), bytes, k + 1);
        if (written_ > k + 1) std::memset(&buffer_[k + 1], 0, written_ - (k + 1));
        written_ = k + 1;
        position_ = k;
        inFrame_ = true;
        frameClass_ = cls;
        cutShort_ = CutShort::Noise;
        openedByCheckByte_ = false;
        frameComplete(onFrame);
        if (!held_) return k + 1;
        return takeCheckByte(bytes[k + 1], onFrame) ? k + 2 : k + 1;
    }

    template <class F>
    void frameComplete(F &onFrame) {
        const bool weight =
            frameClass_ == FrameClass::WeightMode || frameClass_ == FrameClass::CountMode;
        if (!weight) {
            countFrame();
            onFrame(static_cast<const uint8_t *>(buffer_.data()), position_, frameClass_);
            reset();
            return;
        }
        if (holding()) {
            expectedCheck_ = expectedCheck();
            held_ = true;  // handed over once its check byte has arrived
            return;
        }
        sellable_ = true;
        deliverWeight(onFrame, false);
    }

    // Weight frames wait for their check byte: it is verified, or Auto is learning from it.
    bool holding() const {
        return checking_ ||
               (policy_ == WeightCheck::Auto && learned_ == CheckLearned::Learning);
    }

    // The byte after a weight frame's end byte. True when it was taken as the check byte.
    template <class F>
    bool takeCheckByte(uint8_t byte, F &onFrame) {
        const bool good = byte == expectedCheck_;
        held_ = false;
        if (!checking_) {
            // Auto is learning: the frame is shown either way, sold by only with a good byte, and
            // only a well-formed frame tells anything of the board's rule.
            sellable_ = good;
            if (deliverWeight(onFrame, good)) learn(good);
            startMayBeCheckByte_ = good && byte == kStartByte;
            // A start byte is taken as one even where it is also the check byte (it then begins
            // nothing but an empty frame), so that a lost check byte never costs the next frame
            // its start.
            return good && byte != kStartByte;
        }
        if (good) {
            sellable_ = true;
            deliverWeight(onFrame, true);
        } else {
            ++counts_.droppedCheckByte;
            tellDropped(FrameDrop::CheckByte);
            reset();  // the byte is taken as it comes: it may start the next frame
        }
        return good;
    }

    // Hands the frame over when it is well formed (true), else counts it dropped. checkByteGood:
    // its check byte arrived and followed the rule.
    template <class F>
    bool deliverWeight(F &onFrame, bool checkByteGood) {
        const bool wellFormed = frameIsWellFormed(checkByteGood);
        if (wellFormed) {
            countFrame();
            onFrame(static_cast<const uint8_t *>(buffer_.data()), position_, frameClass_);
        } else {
            ++counts_.droppedMalformed;
            tellDropped(FrameDrop::Malformed);
        }
        reset();
        return wellFormed;
    }

    void tellDropped(FrameDrop why) const {
        if (dropObserver_) dropObserver_(dropContext_, buffer_.data(), position_, why);
    }

    void learn(bool goodCheckByte);
    void countFrame();
    uint8_t expectedCheck() const;
    // Also keeps where the fields lie, for weightLayout().
    bool frameIsWellFormed(bool checkByteGood);
    // What the start byte of the frame being collected cut short: bytes 1 to position_ - 1.
    enum class CutShort { Noise, WeightHead, OtherHead };
    CutShort whatWasCutShort() const;
    void reset();

    std::array<uint8_t, kBufferSize> buffer_{};
    size_t position_ = 0;
    size_t written_ = 0;  // bytes of buffer_ that may be other than zero
    bool inFrame_ = false;
    FrameClass frameClass_ = FrameClass::None;
    CutShort cutShort_ = CutShort::Noise;  // what its start byte cut short
    // A start byte that was also the good check byte of the frame before it (while Auto learns):
    // what it opened may be bytes between frames, which the next start byte cuts short harmlessly.
    bool startMayBeCheckByte_ = false;
    bool openedByCheckByte_ = false;

    int adType_;
    WeightCheck policy_;
    bool checking_;
    CheckLearned learned_ = CheckLearned::Learning;
    int goodInARow_ = 0;
    int badInARow_ = 0;
    bool held_ = false;  // a weight frame waits for its check byte (holding())
    bool sellable_ = true;
    uint8_t expectedCheck_ = 0;
    FrameCounts counts_;
    WeightFrameLayout layout_;
    DroppedFrameObserver dropObserver_ = nullptr;
    void *dropContext_ = nullptr;
};

}  // namespace pondus

#endif  // PONDUS_PROTOCOL_FRAME_CUTTER_H
