/*
 * Works out a frame's block check either from the stored frame or from a running exclusive-or of
 * the bytes after the start byte. For a whole frame both ways must agree, so a change to one
 * family's rule belongs in both switches.
 */
#include "protocol/bcc.h"

#include "pondus.h"
#include "protocol/frame_text.h"

namespace pondus {
namespace {

// The Sivra and Quavin block check never equals a byte the line treats specially.
uint8_t moveOffControlBytes(uint8_t bcc) {
    switch (bcc) {
        case 0x00:
        case 0x02:
        case 0x03:
        case 0x11:
        case 0x13:
            // 0x11 becomes 0x31, for example; no moved value is itself in the list.
            return static_cast<uint8_t>(bcc + 0x20);
        default:
            return bcc;
    }
}

}  // namespace

uint8_t computeBcc(int adType, const uint8_t *frame, size_t n) {
    uint8_t bcc = 0;
    switch (adType) {
        case AD_TYPE_ORVEL:
            for (size_t i = 0; i < n; ++i) bcc ^= frame[i];
            return bcc;
        case AD_TYPE_SIVRA:
        case AD_TYPE_QUAVIN:
            // Written as i + 1 < n because n - 1 would wrap around for an empty frame.
            for (size_t i = 1; i + 1 < n; ++i) bcc ^= frame[i];
            return moveOffControlBytes(bcc);
        default:
            for (size_t i = 1; i < n; ++i) bcc ^= frame[i];
            return bcc;
    }
}

uint8_t bccOfFrame(int adType, uint8_t xorAfterStart) {
    switch (adType) {
        case AD_TYPE_ORVEL:
            return xorAfterStart ^ kStartByte;
        case AD_TYPE_SIVRA:
        case AD_TYPE_QUAVIN:
            // The running value already includes the end byte; a second exclusive-or cancels it.
            return moveOffControlBytes(xorAfterStart ^ kEndByte);
        default:
            return xorAfterStart;
    }
}

}  // namespace pondus
