#include "protocol/weight_frame_check.h"

#include <cctype>
#include <limits>

#include "pondus.h"
#include "protocol/frame_text.h"
#include "protocol/weight_parser.h"

namespace pondus {
namespace {

// Weight and tare have 8 characters in the reading; counts and status pass through
// 32-byte buffers.
constexpr size_t kReadingText = 8;
constexpr size_t kBufferedText = kFieldTextBuffer - 1;
// Status characters: three of four flag bits each (Zantor, Sivra, Quavin), or two
// hexadecimal pairs (Telvo, Orvel).
constexpr size_t kNibbleStatusLength = 3;
constexpr size_t kHexStatusLength = 4;

bool numberCharacter(uint8_t c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-' || c == '+' || c == ' ';
}

// A weight or tare text, frame[from, end).
bool readingText(const uint8_t *frame, size_t from, size_t end, bool signHandling, bool stripped) {
    for (size_t i = from; i < end; ++i) {
        if (!numberCharacter(frame[i])) return false;
    }
    const size_t shown =
        stripped ? shownLength(frame + from, end - from, signHandling) : end - from;
    return shown <= kReadingText;
}

// A count, frame[from, end): blanks, a sign, digits, of the 32-bit range.
bool countText(const uint8_t *frame, size_t from, size_t end) {
    if (end - from > kBufferedText) return false;
    size_t i = from;
    while (i < end && frame[i] == ' ') ++i;
    const bool negative = i < end && frame[i] == '-';
    if (i < end && (frame[i] == '-' || frame[i] == '+')) ++i;
    int64_t value = 0;
    for (; i < end; ++i) {
        if (frame[i] < '0' || frame[i] > '9') return false;
        value = value * 10 + (frame[i] - '0');
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
    }
    return negative || value <= std::numeric_limits<int32_t>::max();
}

// The end of the field that starts at `from`: its CR, or kNotFound before `k`.
size_t fieldEnd(const uint8_t *frame, size_t k, size_t from) {
    for (size_t i = from; i < k; ++i) {
        if (frame[i] == kCarriageReturn) return i;
    }
    return kNotFound;
}

}  // namespace

bool weightFrameIsWellFormed(int adType, const uint8_t *frame, size_t k) {
    if (!frame || k < 3 || frame[k] != kEndByte) return false;
    const bool telvo = adType == AD_TYPE_TELVO;
    size_t at = 2;  // the first byte of the next field
    bool counts = false;
    if (frame[1] == '0' || telvo) {
        // Weight, CR, marker, tare, CR.
        const size_t weightCr = fieldEnd(frame, k, at);
        if (weightCr == kNotFound || !readingText(frame, at, weightCr, true, true)) return false;
        at = weightCr + 2;
        const size_t tareCr = at <= k ? fieldEnd(frame, k, at) : kNotFound;
        if (tareCr == kNotFound || !readingText(frame, at, tareCr, false, true)) return false;
        at = tareCr + 1;
        counts = at < k && frame[at] == 'a';
        if (counts) ++at;
    } else if (frame[1] == 'a') {
        counts = true;
    } else {
        return false;
    }
    if (counts) {
        // First count, CR, marker, second count, CR.
        const size_t firstCr = fieldEnd(frame, k, at);
        if (firstCr == kNotFound || !countText(frame, at, firstCr)) return false;
        at = firstCr + 2;
        const size_t secondCr = at <= k ? fieldEnd(frame, k, at) : kNotFound;
        if (secondCr == kNotFound || !countText(frame, at, secondCr)) return false;
        at = secondCr + 1;
    }
    // The marker, then the status characters up to the end byte: as many as the family's
    // table has. A shorter status is a frame that lost a byte: the marker or a character.
    // The Sivra and Quavin block check misses the loss of a 0x20 byte (the usual marker) in
    // some frames, and the next character, taken as the marker, would drop its flags.
    if (at >= k || k - (at + 1) != (telvo ? kHexStatusLength : kNibbleStatusLength)) return false;
    for (size_t i = at + 1; i < k; ++i) {
        const uint8_t c = frame[i];
        if (telvo ? !std::isxdigit(c) : (c & 0xF0) != 0x30) return false;
    }
    return true;
}

bool orvelWeightFrameIsWellFormed(const uint8_t *frame, size_t length) {
    if (!frame || length < 3 || frame[length - 1] != kEndByte) return false;
    const size_t end = length - 1;
    // The parser ends a frame at a zero byte, wherever it stands (even in the byte after the
    // start byte, which no field holds): a frame with one is cut short, not a reading.
    for (size_t i = 0; i < end; ++i) {
        if (frame[i] == 0) return false;
    }
    // The link takes a start byte inside a frame as data, so a start byte where the board puts
    // its class byte is a frame joined to a stray start byte before it (the check byte of a
    // frame whose own start was lost), whose block check no longer says anything.
    if (frame[1] == kStartByte) return false;
    bool weightSeen = false;
    size_t at = 0;
    while (at < end) {
        const uint8_t marker = frame[at];
        if (marker == '\n') {
            // The status runs up to the end byte: two hexadecimal pairs.
            if (end - (at + 1) != kHexStatusLength) return false;
            for (size_t i = at + 1; i < end; ++i) {
                if (!std::isxdigit(frame[i])) return false;
            }
            return weightSeen;
        }
        // The weight's text starts after the byte that follows its marker (the frame's class).
        const size_t from = marker == kStartByte ? at + 2 : at + 1;
        const size_t cr = from <= end ? fieldEnd(frame, end, from) : kNotFound;
        if (cr == kNotFound) return false;
        switch (marker) {
            case kStartByte:
                if (at != 0 || !readingText(frame, from, cr, true, false)) return false;
                weightSeen = true;
                break;
            case '4':
                if (!readingText(frame, from, cr, false, false)) return false;
                break;
            case 'a':
            case 'i':
                if (!countText(frame, from, cr)) return false;
                break;
            default:
                return false;  // a byte between fields that opens none: a damaged marker
        }
        at = cr + 1;
    }
    // No status: the frame ended early, where an end byte took the place of a marker.
    return false;
}

}  // namespace pondus
