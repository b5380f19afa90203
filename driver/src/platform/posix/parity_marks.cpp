/*
 * Walks the received bytes through a three-state machine that strips the kernel's marks and notes
 * beside each decoded byte whether it arrived damaged. The state outlives the call, so a mark cut
 * off at the end of one read is finished by the next.
 */
#include "platform/posix/parity_marks.h"

namespace pondus {

// The output can be one byte longer than the input: when the last call ended on 0xFF and this one
// brings only 0x41, both bytes are written.
size_t ParityMarkDecoder::decode(const uint8_t *raw, size_t n, uint8_t *out, uint8_t *damaged,
                                 bool *anyDamaged) {
    size_t written = 0;
    bool flagged = false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t byte = raw[i];
        switch (state_) {
            case State::Plain:
                if (byte == 0xFF) {
                    state_ = State::AfterFF;
                } else {
                    out[written] = byte;
                    damaged[written++] = 0;
                }
                break;
            case State::AfterFF:
                if (byte == 0xFF) {
                    out[written] = 0xFF;
                    damaged[written++] = 0;
                    state_ = State::Plain;
                } else if (byte == 0x00) {
                    state_ = State::AfterFF00;
                } else {
                    // Not a mark the kernel makes; keep both bytes rather than lose one.
                    out[written] = 0xFF;
                    damaged[written++] = 0;
                    out[written] = byte;
                    damaged[written++] = 0;
                    state_ = State::Plain;
                }
                break;
            // The byte is taken as it is, even 0xFF: FF 00 FF is one damaged 0xFF and does not
            // begin another mark.
            case State::AfterFF00:
                out[written] = byte;
                damaged[written++] = 1;
                flagged = true;
                state_ = State::Plain;
                break;
        }
    }
    if (anyDamaged) *anyDamaged = flagged;
    return written;
}

}  // namespace pondus
