#include "protocol/frame_cutter.h"

#include "protocol/bcc.h"
#include "protocol/frame_text.h"
#include "protocol/weight_frame_check.h"

namespace pondus {

FrameClass classifyFrame(uint8_t secondByte) {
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

bool FrameCutter::heldFrameIsSound(uint8_t checkByte) const {
    return checkByte == computeBcc(weightCheckType_, buffer_.data(), position_ + 1) &&
           weightFrameIsWellFormed(weightCheckType_, buffer_.data(), position_);
}

void FrameCutter::reset() {
    held_ = false;
    position_ = 0;
    inFrame_ = false;
    frameClass_ = FrameClass::None;
}

bool FrameCutter::push(uint8_t byte) {
    if (byte == kStartByte) {
        // Cleared here so a frame is always followed by zeros, never by the tail of a longer
        // frame it interrupted.
        buffer_.fill(0);
        buffer_[0] = byte;
        position_ = 1;
        inFrame_ = true;
        frameClass_ = FrameClass::None;
        return false;
    }
    if (!inFrame_) {
        return false;
    }
    buffer_[position_] = byte;
    if (position_ == 1) {
        frameClass_ = classifyFrame(byte);
    }
    if (byte == kEndByte) {
        return true;
    }
    if (++position_ == buffer_.size()) {
        reset();
    }
    return false;
}

}  // namespace pondus
