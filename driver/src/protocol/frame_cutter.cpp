#include "protocol/frame_cutter.h"

#include <algorithm>
#include <cstring>

#include "protocol/bcc.h"
#include "protocol/frame_text.h"
#include "protocol/weight_frame_check.h"

namespace pondus {

FrameCutter::FrameCutter(int adType, WeightCheck policy)
    : adType_(adType), policy_(policy), checking_(policy == WeightCheck::On) {}

void FrameCutter::setFamily(int adType) {
    if (adType == adType_) {
        return;
    }
    adType_ = adType;
    startAfresh(policy_);
}

void FrameCutter::startAfresh(WeightCheck policy, CheckLearned learned) {
    policy_ = policy;
    learned_ = policy == WeightCheck::Auto ? learned : CheckLearned::Learning;
    checking_ = policy == WeightCheck::On ||
                (policy == WeightCheck::Auto && learned_ == CheckLearned::FollowsRule);
    goodInARow_ = 0;
    badInARow_ = 0;
    reset();
}

void FrameCutter::markError() {
    if (inFrame_ || held_) {
        ++counts_.droppedDamaged;
    }
    reset();
}

void FrameCutter::learn(bool goodCheckByte) {
    goodInARow_ = goodCheckByte ? goodInARow_ + 1 : 0;
    badInARow_ = goodCheckByte ? 0 : badInARow_ + 1;
    if (policy_ != WeightCheck::Auto || learned_ != CheckLearned::Learning) return;
    if (goodInARow_ >= kFramesToTrustCheck) {
        learned_ = CheckLearned::FollowsRule;
        checking_ = true;
    } else if (badInARow_ >= kFramesToDistrustCheck) {
        learned_ = CheckLearned::OtherRule;
    }
}

void FrameCutter::countFrame() {
    switch (frameClass_) {
        case FrameClass::WeightMode:
        case FrameClass::CountMode:
            ++counts_.weightFrames;
            break;
        case FrameClass::ReadReply:
            ++counts_.readReplies;
            break;
        case FrameClass::WriteAck:
            ++counts_.writeAcks;
            break;
        case FrameClass::None:
        case FrameClass::Ignored:
            ++counts_.otherFrames;
            break;
    }
}

uint8_t FrameCutter::expectedCheck() const {
    // Of the bytes after the start byte, through the end byte: zeros follow the end byte to the
    // buffer's end, and the start byte is taken out again.
    return bccOfFrame(adType_, xorOfZeroPadded(buffer_.data(), position_ + 1) ^ buffer_[0]);
}

bool FrameCutter::frameIsWellFormed(bool checkByteGood) {
    const bool mayBeATail = cutShort_ == CutShort::WeightHead ||
                            (cutShort_ == CutShort::OtherHead && !checkByteGood);
    return !mayBeATail && weightFrameIsWellFormed(adType_, buffer_.data(), position_, &layout_);
}

FrameCutter::CutShort FrameCutter::whatWasCutShort() const {
    switch (classifyFrame(buffer_[1])) {
        case FrameClass::WeightMode:
        case FrameClass::CountMode:
            return weightFrameMayBeginWith(adType_, buffer_.data(), position_) ? CutShort::WeightHead
                                                                               : CutShort::Noise;
        case FrameClass::ReadReply:
        case FrameClass::WriteAck:
            return CutShort::OtherHead;
        default:
            return CutShort::Noise;
    }
}

void FrameCutter::reset() {
    held_ = false;
    openedByCheckByte_ = false;
    position_ = 0;
    inFrame_ = false;
    frameClass_ = FrameClass::None;
}

bool FrameCutter::push(uint8_t byte) {
    if (byte == kStartByte) {
        // A start byte inside a frame cuts that frame short. Where a damaged byte became a start
        // byte, the frame it begins is the tail of the damaged frame, and a tail can be well
        // formed with a block check that matches, where the bytes before it cancel out: after
        // what may be the head of a weight frame it is no weight to take. After the head of a
        // reply or an acknowledgement a tail that looks like a weight frame is rare, and its
        // check byte must match as well. Bytes that could not be a frame's head are noise, and
        // the frame after them is whole. So is what followed the previous frame's check byte,
        // when that byte was a start byte: it lay between frames, as it would where the check
        // byte is verified.
        cutShort_ = CutShort::Noise;
        if (inFrame_ && position_ > 1 && !openedByCheckByte_) {
            ++counts_.droppedMalformed;  // cut short: its end never came
            cutShort_ = whatWasCutShort();
        }
        openedByCheckByte_ = startMayBeCheckByte_;
        startMayBeCheckByte_ = false;
        // Cleared here so a frame is always followed by zeros, never by the tail of a longer
        // frame it interrupted.
        std::fill(buffer_.begin(), buffer_.begin() + written_, 0);
        buffer_[0] = byte;
        written_ = 1;
        position_ = 1;
        inFrame_ = true;
        frameClass_ = FrameClass::None;
        return false;
    }
    if (!inFrame_) {
        return false;
    }
    buffer_[position_] = byte;
    written_ = position_ + 1;
    if (position_ == 1) {
        frameClass_ = classifyFrame(byte);
    }
    if (byte == kEndByte) {
        return true;
    }
    if (++position_ == buffer_.size()) {
        ++counts_.droppedOverlong;
        reset();
    }
    return false;
}

}  // namespace pondus
