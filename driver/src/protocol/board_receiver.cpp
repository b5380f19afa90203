/*
 * Follows the bytes sent through three states: between frames, inside one, and waiting for its
 * check byte. From that state closingBytes() picks the bytes that end an unfinished frame. It
 * leaves the state alone, so the closing bytes must go through sent() as well to return it to
 * Between.
 */
#include "protocol/board_receiver.h"

#include "protocol/bcc.h"
#include "protocol/frame_text.h"

namespace pondus {

void BoardReceiver::sent(const uint8_t *bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t byte = bytes[i];
        switch (state_) {
            case State::Between:
                if (byte == kStartByte) {
                    state_ = State::Inside;
                    xorAfterStart_ = 0;
                }
                break;
            case State::Inside:
                if (byte == kStartByte) {
                    xorAfterStart_ = 0;
                    break;
                }
                xorAfterStart_ ^= byte;
                if (byte == kEndByte) state_ = State::AwaitingCheck;
                break;
            case State::AwaitingCheck:
                // Any value ends the frame here, so a check byte equal to the start byte opens
                // nothing.
                state_ = State::Between;
                break;
        }
    }
}

size_t BoardReceiver::closingBytes(int adType, uint8_t *out) const {
    switch (state_) {
        case State::Between:
            return 0;
        case State::Inside:
            out[0] = kStartByte;
            out[1] = kEndByte;
            out[2] = bccOfFrame(adType, kEndByte);
            return 3;
        case State::AwaitingCheck: {
            const uint8_t check = bccOfFrame(adType, xorAfterStart_);
            // '0' is sent unless it is the correct check byte, in which case '1' is certain to be
            // wrong.
            out[0] = check == '0' ? '1' : '0';
            return 1;
        }
    }
    return 0;
}

}  // namespace pondus
