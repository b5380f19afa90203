// Whether a weight frame is well formed in every byte the board puts there, beyond its
// block check: the text fields hold only what a weight or count is written with, and the
// status characters only what the family's status table can produce. The block check of
// the Sivra and Quavin boards cannot see a flipped bit 5 in some frames; this catches the
// damage such a flip leaves in a text or status character.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pondus {

bool weightFrameIsWellFormed(int adType, const uint8_t *frame, size_t k);

}  // namespace pondus
