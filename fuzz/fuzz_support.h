// Helpers shared by the fuzz targets: the checks every reading must pass whatever the line
// brought, exactly-sized heap copies, and a deterministic way of cutting one input into pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pondus.h"

namespace pondus::fuzz {

// A heap copy of exactly `size` bytes (none for size 0), so that AddressSanitizer reports a read
// one byte past the end: the parsers take a length and must never look beyond it.
inline std::unique_ptr<uint8_t[]> exactCopy(const uint8_t *data, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    if (size != 0) std::memcpy(copy.get(), data, size);
    return copy;
}

inline bool isFlag(int32_t value) {
    return value == 0 || value == 1;
}

// What an application may rely on in any reading the driver hands out: texts that end within
// their field, flags that are 0 or 1, and the reserved and filler bytes left at zero.
inline void checkReading(const ScaleData &record) {
    if (std::memchr(record.weight, 0, sizeof record.weight) == nullptr) __builtin_trap();
    if (std::memchr(record.tare, 0, sizeof record.tare) == nullptr) __builtin_trap();
    if (record.filler[0] != 0 || record.filler[1] != 0) __builtin_trap();
    if (record.reserved1 != 0 || record.reserved2 != 0) __builtin_trap();
    const int32_t flags[] = {record.overflow, record.underflow, record.stable, record.zero,
                             record.digTare,  record.net,       record.span,   record.presetTare};
    for (int32_t flag : flags) {
        if (!isFlag(flag)) __builtin_trap();
    }
}

inline bool sameReading(const ScaleData &a, const ScaleData &b) {
    // ScaleData has no padding (its static asserts pin every offset), so bytes compare fields.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Splits n bytes into consecutive pieces whose lengths come from a small generator seeded by the
// input, so that every split the fuzzer wants is reachable and each input replays the same way.
// Pieces run from 0 (an empty feed) to maxPiece bytes.
class Splitter {
  public:
    Splitter(uint8_t maxPiece, uint8_t seed)
        : maxPiece_(maxPiece), state_(seed * 2654435761u + 1) {}

    std::vector<size_t> pieces(size_t n) {
        std::vector<size_t> lengths;
        size_t done = 0;
        while (done < n) {
            size_t piece = maxPiece_ == 0 ? n - done : next() % (size_t{maxPiece_} + 1);
            if (piece > n - done) piece = n - done;
            lengths.push_back(piece);
            done += piece;
            if (lengths.size() > 4 * n + 16) {
                // Many empty pieces in a row: finish with the rest so the split always ends.
                lengths.push_back(n - done);
                break;
            }
        }
        return lengths;
    }

  private:
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    uint8_t maxPiece_;
    uint32_t state_;
};

}  // namespace pondus::fuzz
