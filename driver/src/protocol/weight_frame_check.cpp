#include "protocol/weight_frame_check.h"

#include <cctype>

#include "pondus.h"
#include "protocol/frame_text.h"

namespace pondus {
namespace {

bool numberCharacter(uint8_t c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-' || c == '+' || c == ' ';
}

// A text field from `at` up to its CR; on success `at` is left on the CR.
bool numberField(const uint8_t *frame, size_t k, size_t &at) {
    while (at < k && frame[at] != kCarriageReturn) {
        if (!numberCharacter(frame[at])) return false;
        ++at;
    }
    return at < k;
}

}  // namespace

bool weightFrameIsWellFormed(int adType, const uint8_t *frame, size_t k) {
    if (!frame || k < 3 || frame[k] != kEndByte) return false;
    const bool telvo = adType == AD_TYPE_TELVO;
    size_t at = 2;
    if (frame[1] == '0' || telvo) {
        // Weight, marker, tare.
        if (!numberField(frame, k, at)) return false;
        at += 2;
        if (!numberField(frame, k, at)) return false;
        if (at + 1 < k && frame[at + 1] == 'a') {
            at += 2;
        } else {
            at += 1;  // on the status block's marker
        }
    } else if (frame[1] == 'a') {
        at = 2;
    } else {
        return false;
    }
    if (frame[at - 1] == 'a') {
        // Counts block: first count, CR, marker, second count, CR.
        if (!numberField(frame, k, at)) return false;
        at += 2;
        if (!numberField(frame, k, at)) return false;
        at += 1;
    }
    // The marker, then the status characters up to the end byte.
    for (size_t i = at + 1; i < k; ++i) {
        const uint8_t c = frame[i];
        if (telvo ? !std::isxdigit(c) : (c & 0xF0) != 0x30) return false;
    }
    return at < k;
}

}  // namespace pondus
