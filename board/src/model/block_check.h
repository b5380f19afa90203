// Block check characters of the board's frames and the host's frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pondus_board/board_options.h"

namespace pondus::board {

inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;
inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kLf = 0x0A;

// Block check of a frame that runs from its start byte through its end byte, by the family's
// rule: Zantor and Telvo combine everything after the start byte, Orvel everything, Sivra and
// Quavin neither the start nor the end byte and then move the values that would look like a
// start, end or flow-control byte (or zero) up by 0x20.
uint8_t blockCheck(Family family, std::span<const uint8_t> frame);

// A block check that is certainly wrong for the given correct one and still is no byte the
// host takes for framing or flow control (start, end, XON, XOFF): used when the board is told to
// misbehave.
uint8_t spoilBlockCheck(uint8_t correct);

}  // namespace pondus::board
