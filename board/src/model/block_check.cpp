/*
 * XORs a frame's bytes into a one-byte check, with the range and the final shift chosen by family,
 * and derives a deliberately wrong check from a correct one.
 */
#include "model/block_check.h"

namespace pondus::board {

uint8_t blockCheck(Family family, std::span<const uint8_t> frame) {
    const size_t n = frame.size();
    uint8_t x = 0;
    switch (family) {
        case Family::Zantor:
        case Family::Telvo:
            for (size_t i = 1; i < n; ++i) x ^= frame[i];
            return x;
        case Family::Orvel:
            for (size_t i = 0; i < n; ++i) x ^= frame[i];
            return x;
        case Family::Sivra:
        case Family::Quavin:
            // Written as i + 1 < n because n - 1 would wrap on an empty frame.
            for (size_t i = 1; i + 1 < n; ++i) x ^= frame[i];
            if (x == 0x00 || x == kStx || x == kEtx || x == kXon || x == kXoff) x += 0x20;
            return x;
    }
    return x;
}

uint8_t spoilBlockCheck(uint8_t correct) {
    uint8_t wrong = correct ^ 0x01;
    // A correct 0x03 turns into the start byte 0x02, so flipping 0x40 as well gives 0x42.
    if (wrong == kStx || wrong == kEtx || wrong == kXon || wrong == kXoff) wrong ^= 0x40;
    return wrong;
}

}  // namespace pondus::board
