// Whether a weight frame is well formed in every byte the board puts there, beyond its
// block check: the text fields hold only what a weight or count is written with and fit
// their place in the reading, and the status characters are as many and only what the family's
// status table can produce. The block check of the Sivra and Quavin boards cannot see a flipped bit
// 5 in some frames, and a board whose check byte follows another rule has none that the host can
// use: this catches the damage such a flip leaves in a field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pondus.h"

namespace pondus {

// Where the check found the fields of a well-formed weight frame, so that reading it need not
// look for them again.
struct WeightFrameLayout {
    int adType = -1;         // the family whose rules the frame was checked by
    bool weightBlock = false;
    size_t weightCr = 0;     // the weight text runs from 2 up to here
    size_t tareFrom = 0;     // the tare text, up to tareCr
    size_t tareCr = 0;
    size_t weightShownFrom = 0;  // where each text's shown part begins, counted in the text
    bool weightNegative = false;
    size_t tareShownFrom = 0;
    bool countsBlock = false;
    int32_t innerCount = 0;  // the counts, read as decimal numbers
    int32_t adCount = 0;
    size_t statusFrom = 0;   // the status characters, up to the end byte
};

// A weight frame of the Zantor, Telvo, Sivra or Quavin board: frame[0] the start byte,
// frame[k] the end byte. When it is well formed and layout is not null, *layout says where
// its fields are (for a frame that is not, *layout holds nothing of use).
bool weightFrameIsWellFormed(int adType, const uint8_t *frame, size_t k,
                             WeightFrameLayout *layout = nullptr);

// Whether frame[0, n), a start byte and what followed it before another start byte cut it short,
// may be the beginning of a weight frame of the Zantor, Telvo, Sivra or Quavin board: true for
// every beginning of every well-formed frame, false for nearly all line noise. Every byte after
// the class byte is a field's character, a CR or a status character, but the marker after a CR,
// which the check passes over.
bool weightFrameMayBeginWith(int adType, const uint8_t *frame, size_t n);

// A weight frame of the Orvel board, start byte through end byte (length bytes): the
// weight field first and closed by CR, every other field opened by a known marker and
// closed by CR, weight and tare of number characters and at most 8 of them, counts that are
// numbers of the 32-bit range, and the status last, four hexadecimal digits up to the end
// byte. Bytes between fields that open none are passed over, as the parser passes over them
// (a board may pad its frames); a zero byte or an end byte among them is not.
bool orvelWeightFrameIsWellFormed(const uint8_t *frame, size_t length);

// Checks an Orvel weight frame as orvelWeightFrameIsWellFormed does and, when it is well
// formed, writes its fields into record, which must be cleared, as parseOrvelReply writes them:
// one pass over the frame for both. False for a frame that is not well formed (record then
// holds whatever the fields before the fault gave).
bool readOrvelWeightFrame(const uint8_t *frame, size_t length, ScaleData *record);

}  // namespace pondus
