// The block check byte of a frame, by board family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pondus {

// BCC over the first n bytes of frame (start byte through end byte):
//  Zantor, Telvo: XOR of every byte after the start byte, end byte included;
//  Orvel:         XOR of every byte, start and end byte included;
//  Sivra, Quavin: XOR of the bytes between start and end byte, moved up by 0x20 when it
//                 would equal 0x00, 0x02, 0x03, XON or XOFF, so it never looks like one.
uint8_t computeBcc(int adType, const uint8_t *frame, size_t n);

// The same block check from the exclusive-or of a whole frame's bytes after its start
// byte, end byte included, as a receiver can keep it while the bytes arrive.
uint8_t bccOfFrame(int adType, uint8_t xorAfterStart);

// The exclusive-or of bytes[0, n), eight bytes at a time: the caller guarantees that zeros follow
// up to the next multiple of eight, inside its buffer.
inline uint8_t xorOfZeroPadded(const uint8_t *bytes, size_t n) {
    uint64_t words = 0;
    for (size_t i = 0; i < n; i += sizeof words) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        words ^= word;
    }
    words ^= words >> 32;
    words ^= words >> 16;
    words ^= words >> 8;
    return static_cast<uint8_t>(words);
}

}  // namespace pondus
