/*
 * Turns single bytes into events with a three-state machine: Idle waits for a start byte, Body
 * collects up to the end byte, and BlockCheck takes the one byte after it. While collecting,
 * frame_ holds the start and end bytes but not the check.
 */
#include "model/host_reader.h"

#include <span>

#include "model/block_check.h"

namespace pondus::board {

void HostReader::reset() {
    state_ = State::Idle;
    frame_.clear();
}

std::optional<HostEvent> HostReader::feed(uint8_t byte, int64_t nowMs) {
    // Runs before the byte is looked at, so a late byte is judged as the first of something new
    // rather than joined to the stale frame.
    if (state_ != State::Idle && nowMs - lastByteMs_ > kInterByteTimeoutMs) reset();
    lastByteMs_ = nowMs;

    switch (state_) {
        case State::Idle:
            if (byte == kXon) return HostEvent{HostEvent::Type::Xon, {}};
            if (byte == kXoff) return HostEvent{HostEvent::Type::Xoff, {}};
            if (byte == kStx) {
                frame_.assign(1, byte);
                state_ = State::Body;
            }
            return std::nullopt;  // line noise between frames

        case State::Body:
            if (byte == kStx) {  // the host started over
                frame_.assign(1, byte);
                return std::nullopt;
            }
            frame_.push_back(byte);
            // The end byte is tested before the length, so a frame whose end byte is the 47th
            // still passes.
            if (byte == kEtx) {
                state_ = State::BlockCheck;
            } else if (frame_.size() >= kMaxFrame) {
                reset();  // no end byte where the host's longest frame ends: not a frame
            }
            return std::nullopt;

        case State::BlockCheck: {
            HostEvent event;
            HostFrame &f = event.frame;
            const std::span<const uint8_t> body(frame_);
            // A mismatch is only recorded; the frame is still delivered.
            f.blockCheckOk = blockCheck(family_, body) == byte;
            // Sizes count the start and end bytes: start, 'W', 'T', end is 4, which gives kind and
            // command but an empty payload.
            f.kind = frame_.size() > 2 ? frame_[1] : 0;
            f.command = frame_.size() > 3 ? frame_[2] : 0;
            if (frame_.size() > 4) f.payload.assign(frame_.begin() + 3, frame_.end() - 1);
            f.bytes = frame_;
            f.bytes.push_back(byte);
            reset();
            return event;
        }
    }
    return std::nullopt;
}

}  // namespace pondus::board
