#include "protocol/weight_frame_check.h"

#include <array>
#include <cstring>
#include <limits>

#include "pondus.h"
#include "protocol/frame_text.h"
#include "protocol/orvel_frame.h"
#include "protocol/status_bits.h"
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

// What a weight or tare text is written with: digits, separators, signs and blanks.
constexpr std::array<bool, 256> kNumberCharacters = [] {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (char c : {'.', ',', '-', '+', ' '}) table[static_cast<uint8_t>(c)] = true;
    return table;
}();

bool numberCharacters(const uint8_t *frame, size_t from, size_t end) {
    for (size_t i = from; i < end; ++i) {
        if (!kNumberCharacters[frame[i]]) return false;
    }
    return true;
}

// A weight or tare text, frame[from, end), as the board sends it: it fits the reading as it
// stands.
bool plainReadingText(const uint8_t *frame, size_t from, size_t end) {
    return numberCharacters(frame, from, end) && end - from <= kReadingText;
}

// The CR that closes a weight (signHandling) or tare text starting at `from`, when the text
// is well formed: only number characters up to its CR before `k`, and what the parsers keep of it
// once cut (shownStart) fits the reading. *shownFrom and *negative say where the cut text begins.
// kNotFound otherwise. A CR is no number character, so one scan finds it and checks the text;
// frame[k], the end byte, ends every scan.
size_t readingTextEnd(const uint8_t *frame, size_t k, size_t from, bool signHandling,
                      size_t *shownFrom, bool *negative) {
    if (from >= k) return kNotFound;
    size_t cr = from;
    while (kNumberCharacters[frame[cr]]) ++cr;
    if (cr >= k || frame[cr] != kCarriageReturn) return kNotFound;
    *shownFrom = shownStart(frame + from, cr - from, signHandling, negative);
    return shownLength(cr - from, *shownFrom, *negative) <= kReadingText ? cr : kNotFound;
}

// A count, frame[from, end): blanks, a sign, digits, of the 32-bit range. *value is the
// count as the parsers read it.
bool countText(const uint8_t *frame, size_t from, size_t end, int32_t *value) {
    if (end - from > kBufferedText) return false;
    size_t i = from;
    while (i < end && frame[i] == ' ') ++i;
    const bool negative = i < end && frame[i] == '-';
    if (i < end && (frame[i] == '-' || frame[i] == '+')) ++i;
    int64_t magnitude = 0;
    for (; i < end; ++i) {
        if (frame[i] < '0' || frame[i] > '9') return false;
        magnitude = magnitude * 10 + (frame[i] - '0');
        if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
    }
    if (!negative && magnitude > std::numeric_limits<int32_t>::max()) return false;
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// The end of the field that starts at `from`: its CR, or kNotFound before `k`.
size_t fieldEnd(const uint8_t *frame, size_t k, size_t from) {
    if (from >= k) return kNotFound;
    const void *cr = std::memchr(frame + from, kCarriageReturn, k - from);
    return cr ? static_cast<size_t>(static_cast<const uint8_t *>(cr) - frame) : kNotFound;
}

// The bytes that open a field of an Orvel frame: the start byte (weight), '4' (tare), 'a' and
// 'i' (counts), LF (status).
bool opensOrvelField(uint8_t byte) {
    return byte == kStartByte || byte == '4' || byte == 'a' || byte == 'i' || byte == '\n';
}

// Stores a weight or tare text of at most 8 characters as the board sent it.
void storeText(const uint8_t *frame, size_t from, size_t end, char (&field)[9]) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, frame + from, end - from);
}

}  // namespace

bool weightFrameIsWellFormed(int adType, const uint8_t *frame, size_t k,
                             WeightFrameLayout *layout) {
    if (!frame || k < 3 || frame[k] != kEndByte) return false;
    const bool telvo = adType == AD_TYPE_TELVO;
    // Written in place: the layout is only read for a frame that passed.
    WeightFrameLayout scratch;
    WeightFrameLayout &found = layout ? *layout : scratch;
    found = WeightFrameLayout{};
    found.adType = adType;
    size_t at = 2;  // the first byte of the next field
    if (frame[1] == '0' || telvo) {
        // Weight, CR, marker, tare, CR.
        found.weightBlock = true;
        found.weightCr = readingTextEnd(frame, k, at, true, &found.weightShownFrom,
                                        &found.weightNegative);
        if (found.weightCr == kNotFound) return false;
        at = found.tareFrom = found.weightCr + 2;
        bool tareNegative = false;  // a tare keeps its '-' in the text
        found.tareCr = readingTextEnd(frame, k, at, false, &found.tareShownFrom, &tareNegative);
        if (found.tareCr == kNotFound) return false;
        at = found.tareCr + 1;
        found.countsBlock = at < k && frame[at] == 'a';
        if (found.countsBlock) ++at;
    } else if (frame[1] == 'a') {
        found.countsBlock = true;
    } else {
        return false;
    }
    if (found.countsBlock) {
        // First count, CR, marker, second count, CR.
        const size_t firstCr = fieldEnd(frame, k, at);
        if (firstCr == kNotFound || !countText(frame, at, firstCr, &found.innerCount)) {
            return false;
        }
        at = firstCr + 2;
        const size_t secondCr = fieldEnd(frame, k, at);
        if (secondCr == kNotFound || !countText(frame, at, secondCr, &found.adCount)) {
            return false;
        }
        at = secondCr + 1;
    }
    // The marker, then the status characters up to the end byte: as many as the family's
    // table has. A shorter status is a frame that lost a byte: the marker or a character.
    // The Sivra and Quavin block check misses the loss of a 0x20 byte (the usual marker) in
    // some frames, and the next character, taken as the marker, would drop its flags.
    if (at >= k || k - (at + 1) != (telvo ? kHexStatusLength : kNibbleStatusLength)) return false;
    for (size_t i = at + 1; i < k; ++i) {
        const uint8_t c = frame[i];
        if (telvo ? !isHexDigit(c) : (c & 0xF0) != 0x30) return false;
    }
    found.statusFrom = at + 1;
    return true;
}

bool weightFrameMayBeginWith(int adType, const uint8_t *frame, size_t n) {
    if (!frame) return false;
    if (n < 2) return true;
    if (frame[1] != '0' && frame[1] != 'a') return false;  // no weight frame's class
    const bool telvo = adType == AD_TYPE_TELVO;
    // Weight, tare and the two counts: a frame has no more CRs.
    constexpr int kMostCarriageReturns = 4;
    int carriageReturns = 0;
    for (size_t i = 2; i < n; ++i) {
        const uint8_t c = frame[i];
        if (frame[i - 1] == kCarriageReturn) continue;  // a marker
        if (c == kCarriageReturn) {
            if (++carriageReturns > kMostCarriageReturns) return false;
        } else if (!kNumberCharacters[c] && !(telvo ? isHexDigit(c) : (c & 0xF0) == 0x30)) {
            return false;
        }
    }
    return true;
}

bool orvelWeightFrameIsWellFormed(const uint8_t *frame, size_t length) {
    return readOrvelWeightFrame(frame, length, nullptr);
}

bool readOrvelWeightFrame(const uint8_t *frame, size_t length, ScaleData *record) {
    if (!frame || length < 3 || frame[length - 1] != kEndByte) return false;
    const size_t end = length - 1;
    // The parser ends a frame at a zero byte, wherever it stands (even in the byte after the
    // start byte, which no field holds): a frame with one is cut short, not a reading.
    if (std::memchr(frame, 0, end) != nullptr) return false;
    // The link takes a start byte inside a frame as data, so a start byte where the board puts
    // its class byte is a frame joined to a stray start byte before it (the check byte of a
    // frame whose own start was lost), whose block check no longer says anything.
    if (frame[1] == kStartByte) return false;
    bool weightSeen = false;
    size_t at = 0;
    while (at < end) {
        const uint8_t marker = frame[at];
        if (!opensOrvelField(marker)) {
            // The parser passes over a byte between fields that opens none, as a board may pad
            // its frames; the block check covers the whole frame, so a damaged marker is not
            // what lets such a byte through. An end byte there ends the frame for the parser
            // before its status.
            if (marker == kEndByte) return false;
            ++at;
            continue;
        }
        if (marker == '\n') {
            // The status runs up to the end byte: two hexadecimal pairs.
            if (end - (at + 1) != kHexStatusLength) return false;
            for (size_t i = at + 1; i < end; ++i) {
                if (!isHexDigit(frame[i])) return false;
            }
            if (!weightSeen) return false;
            if (record) {
                // A CR or end byte where the board puts the class byte ends the weight field
                // there for the parser, which then reads the rest by other fields: rare enough
                // to leave to it.
                if (frame[1] == kCarriageReturn || frame[1] == kEndByte) {
                    *record = ScaleData{};
                    parseOrvelReply(frame, length, record);
                } else {
                    applyStatusHexPairs4(frame + at + 1, record);
                }
            }
            return true;
        }
        // The weight's text starts after the byte that follows its marker (the frame's class).
        const size_t from = marker == kStartByte ? at + 2 : at + 1;
        const size_t cr = from <= end ? fieldEnd(frame, end, from) : kNotFound;
        if (cr == kNotFound) return false;
        int32_t count = 0;
        switch (marker) {
            case kStartByte:
                if (at != 0 || !plainReadingText(frame, from, cr)) return false;
                if (record) storeText(frame, from, cr, record->weight);
                weightSeen = true;
                break;
            case '4':
                if (!plainReadingText(frame, from, cr)) return false;
                if (record) storeText(frame, from, cr, record->tare);
                break;
            default:  // 'a' or 'i'
                if (!countText(frame, from, cr, &count)) return false;
                if (record) (marker == 'a' ? record->innerCount : record->adCount) = count;
                break;
        }
        at = cr + 1;
    }
    // No status: the frame ended early, where an end byte took the place of a marker.
    return false;
}

}  // namespace pondus
