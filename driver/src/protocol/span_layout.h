// The span data payload of the write command "D".
//
//   AD types 0, 3, 4 (28 characters): fullWeight 8 digits, calibrateWeight 8, secondWeight 8,
//                                     e2 2, e1 2 (the layout the board reports its span in)
//   AD types 1, 2 (20 characters):    calibrateWeight 6 digits, fullWeight 6, e2 4, e1 4;
//                                     secondWeight is not sent
// Each value is written in decimal, zero-padded to its width. A value that does not fit its width
// (negative, or more digits) is refused rather than cut: a cut span value would calibrate the
// scale wrongly without a word.
#ifndef PONDUS_PROTOCOL_SPAN_LAYOUT_H
#define PONDUS_PROTOCOL_SPAN_LAYOUT_H

#include <cstddef>

#include "pondus.h"

namespace pondus {

constexpr size_t kLongestSpanPayload = 28;

// Writes the payload for adType into out (capacity bytes), followed by a zero byte when capacity
// leaves room for one. Returns its length (28 or 20), or -1 when span is null, adType is no board
// family, capacity is too small for the payload, or a value does not fit its field; nothing is
// written then.
int buildSpanPayload(int adType, const SpanData *span, char *out, size_t capacity);

// The caption of the first field, in payload order, whose value does not fit its width for adType
// ("Full Weight", "Calibrate weight", "2nd Weight", "e2", "e1"), for telling the operator; nullptr
// when every value fits, or when span is null or adType is no board family.
const char *spanFieldThatDoesNotFit(int adType, const SpanData *span);

}  // namespace pondus

#endif  // PONDUS_PROTOCOL_SPAN_LAYOUT_H
