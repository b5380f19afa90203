// Whether a weight frame is well formed in every byte the board puts there, beyond its
// block check: the text fields hold only what a weight or count is written with and fit
// their place in the reading, and the status characters are as many and only what the family's
// status table can produce. The block check of the Sivra and Quavin boards cannot see a flipped bit
// 5 in some frames, and a board whose check byte follows another rule has none that the host can
// use: this catches the damage such a flip leaves in a field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pondus {

// A weight frame of the Zantor, Telvo, Sivra or Quavin board: frame[0] the start byte,
// frame[k] the end byte.
bool weightFrameIsWellFormed(int adType, const uint8_t *frame, size_t k);

// A weight frame of the Orvel board, start byte through end byte (length bytes): the
// weight field closed by CR, every field opened by a known marker, weight and tare of
// number characters and at most 8 of them, counts that are numbers of the 32-bit range,
// and the status last, four hexadecimal digits.
bool orvelWeightFrameIsWellFormed(const uint8_t *frame, size_t length);

}  // namespace pondus
