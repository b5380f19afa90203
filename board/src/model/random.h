// A small pseudo-random source (splitmix64): the same seed gives the same session numbers,
// noise and weight jitter on every platform.
#pragma once

#include <cstdint>

namespace pondus::board {

class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint32_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }

    // A value in 0..n-1 (n > 0).
    uint32_t below(uint32_t n) { return static_cast<uint32_t>((uint64_t{next()} * n) >> 32); }

    // A value in -span..span.
    int64_t around(int64_t span) {
        if (span <= 0) return 0;
        return static_cast<int64_t>(below(static_cast<uint32_t>(2 * span + 1))) - span;
    }

  private:
    uint64_t state_;
};

}  // namespace pondus::board
