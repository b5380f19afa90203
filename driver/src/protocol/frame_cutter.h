// Cutting the byte stream of the Zantor, Telvo, Sivra and Quavin boards into frames.
//
// Every frame runs from the start byte 0x02 to the end byte 0x03. The board follows each frame
// with a block check byte. With checkWeightFrames set, a weight frame is held until that byte
// arrives and is handed over only when it checks out and its fields are well formed; the block
// check of other frames falls outside a frame and is dropped like any byte between frames.
#ifndef PONDUS_PROTOCOL_FRAME_CUTTER_H
#define PONDUS_PROTOCOL_FRAME_CUTTER_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace pondus {

enum class FrameClass { None, WeightMode, CountMode, WriteAck, ReadReply, Ignored };

// The class of a frame by its second byte: '0' weight mode, 'a' count mode, 'W' write
// acknowledgement, 'R' read reply, anything else ignored.
FrameClass classifyFrame(uint8_t secondByte);

class FrameCutter {
  public:
    static constexpr size_t kBufferSize = 128;

    // Feeds n received bytes; calls onFrame(const uint8_t *frame, size_t k, FrameClass cls) for
    // every complete frame (a weight frame only once its block check byte has passed, with
    // checkWeightFrames set): frame[0] is the start byte, frame[k] the end byte, and zero bytes
    // follow up to kBufferSize. The frame stays valid during the call only. A start byte always
    // begins a new frame and drops the one being collected; bytes outside a frame are dropped;
    // 128 bytes without an end byte drop the partial frame. The state carries over to the next
    // call.
    template <class F>
    void feed(const uint8_t *bytes, size_t n, F &&onFrame) {
        if (bytes == nullptr) {
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            if (held_) {
                held_ = false;
                const bool intact = heldFrameIsSound(bytes[i]);
                if (intact) {
                    onFrame(static_cast<const uint8_t *>(buffer_.data()), position_, frameClass_);
                }
                reset();
                if (intact) {
                    continue;  // the block check byte is consumed
                }
                // A damaged frame is dropped; the byte is taken as it comes (it may be the
                // start of the next frame).
            }
            if (push(bytes[i])) {
                if (weightCheck_ && (frameClass_ == FrameClass::WeightMode ||
                                     frameClass_ == FrameClass::CountMode)) {
                    held_ = true;
                    continue;
                }
                onFrame(static_cast<const uint8_t *>(buffer_.data()), position_, frameClass_);
                reset();
            }
        }
    }

    // Weight frames are readings, so with this set a weight frame is handed over only when
    // the byte after its end byte is its block check by the family's rule and its fields
    // are well formed: a frame damaged on the line is dropped instead of becoming a wrong
    // reading. Replies and
    // acknowledgements are handed over at their end byte as always.
    void checkWeightFrames(int adType) {
        weightCheck_ = true;
        weightCheckType_ = adType;
    }

    // The port reported a damaged byte (parity or framing error) in place of the next byte; the
    // caller does not feed it. The frame being collected is dropped, so a damaged byte never
    // becomes part of a reading, and the cutter hunts for the next start byte.
    void markError() { reset(); }

    // Back to hunting; a partly collected frame is dropped.
    void reset();

  private:
    // Takes one byte; true when it was the end byte of a frame, which then lies in buffer_ with
    // its end byte at position_.
    bool push(uint8_t byte);

    // Whether the held weight frame is followed by its block check and well formed.
    bool heldFrameIsSound(uint8_t checkByte) const;

    std::array<uint8_t, kBufferSize> buffer_{};
    size_t position_ = 0;
    bool inFrame_ = false;
    FrameClass frameClass_ = FrameClass::None;
    bool weightCheck_ = false;
    int weightCheckType_ = 0;
    bool held_ = false;  // a weight frame waits for its block check byte
};

}  // namespace pondus

#endif  // PONDUS_PROTOCOL_FRAME_CUTTER_H
