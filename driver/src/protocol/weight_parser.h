// Weight frames of the Zantor, Sivra, Quavin (AD types 0, 3, 4) and Telvo (AD type 1) boards.
//
// A weight frame, from start byte to end byte:
//   0x02, class ('0' weight mode, 'a' count mode),
//   weight block: weight text, CR, marker, tare text, CR            (weight-mode frames)
//   counts block: 'a', first count, CR, marker, second count, CR    (optional)
//   status block: marker, status characters
//   0x03
// In a count-mode frame the class byte 'a' opens the counts block itself. A marker is one byte the
// board puts before a field; it is skipped unread.
#ifndef PONDUS_PROTOCOL_WEIGHT_PARSER_H
#define PONDUS_PROTOCOL_WEIGHT_PARSER_H

#include <cstddef>
#include <cstdint>

#include "pondus.h"
#include "protocol/weight_frame_check.h"

namespace pondus {

// Where the shown part of a weight (signHandling) or tare text of n characters begins once its
// leading zeros are cut: leading zeros go, except the one before a decimal separator ("0000.25"
// shows "0.25"). signHandling takes a leading '-' (the weight, *negative); without it (the tare)
// a '-' simply stops the zero scan and stays in the text. n for a text of zeros only.
inline size_t shownStart(const uint8_t *text, size_t n, bool signHandling, bool *negative) {
    *negative = signHandling && n > 0 && text[0] == '-';
    const size_t scanStart = *negative ? 1 : 0;
    size_t pos = scanStart;
    while (pos < n && text[pos] == '0') {
        ++pos;
    }
    // Step back onto the last skipped zero only: a separator right at the start (".5") has no
    // zero before it to keep, and stepping back there would take the sign or leave the text.
    if (pos < n && pos > scanStart && (text[pos] == '.' || text[pos] == ',')) {
        --pos;
    }
    return pos;
}

// The characters a text keeps once cut from start: "0" for zeros only, else the sign and the
// rest ("0001.50" keeps 4, "-00012" 3, "0000" 1).
inline size_t shownLength(size_t n, size_t start, bool negative) {
    return start == n ? 1 : (negative ? 1 : 0) + n - start;
}

// Writes a text cut from start into a zeroed weight or tare field: "0" for zeros only, else the
// sign and the rest, cut to the field's size less one.
void writeShownText(const uint8_t *text, size_t n, size_t start, bool negative, char *field,
                    size_t fieldSize);

// Parses a weight frame of AD types 0, 3 and 4 into record, updating only the fields the frame
// carries; fields of blocks the frame lacks keep their values, and a parse that fails part way
// keeps what it wrote before the failure.
//   frame:  the bytes from the start byte 0x02 through the end byte 0x03; positions at or past
//           length read as zero bytes.
// Returns 1 when the frame carried both the weight and the counts block (long form), 0 when it
// lacked one of them (short form), or a format error: -1 frame or record null, -2 no CR after the
// weight text, -3 no CR after the tare text, -4 no CR after the first count, -5 no CR after the
// second count, -6 no end byte after the status block.
int parseWeightReply(const uint8_t *frame, size_t length, ScaleData *record);

// The same for AD type 1 (Telvo): weight and tare are read from the first two fields whatever the
// class byte, the status is two hexadecimal pairs, and net and presetTare are left untouched.
// Returns 0, or the format errors of parseWeightReply.
int parseTelvoWeightReply(const uint8_t *frame, size_t length, ScaleData *record);

// Writes a weight frame that weightFrameIsWellFormed passed into record, with the layout it
// found, exactly as parseWeightReply (AD types 0, 3, 4) or parseTelvoWeightReply (AD type 1)
// would write it, and returns what they would return; without looking for its fields again.
int readCheckedWeightFrame(const uint8_t *frame, const WeightFrameLayout &layout,
                           ScaleData *record);

}  // namespace pondus

#endif  // PONDUS_PROTOCOL_WEIGHT_PARSER_H
