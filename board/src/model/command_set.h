// Which commands each board family understands.
#pragma once

#include <cstdint>

#include "pondus_board/board_options.h"

namespace pondus::board {

// Zantor, Sivra and Quavin share the weight frame with three status characters, the read of the
// configuration block and the 28-digit span layout; Telvo and Orvel send hexadecimal status and
// take the 20-digit span layout.
bool hasStatusCharacters(Family family);

bool writeSupported(Family family, uint8_t command);
bool readSupported(Family family, uint8_t command);

// Write commands of calibration (span data, the adjustment steps, inner-count output) that
// need the span switch on.
bool needsSpanSwitch(uint8_t command);

}  // namespace pondus::board
