// Undoes the kernel's marking of bytes received with a parity or framing error.
// With PARMRK set (and IGNPAR, ISTRIP clear) the line discipline delivers a damaged
// byte X as 0xFF 0x00 X and a genuine 0xFF as 0xFF 0xFF; a break arrives as 0xFF 0x00 0x00.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pondus {

class ParityMarkDecoder {
public:
    // Decodes n raw bytes into out (capacity >= n + 1) and sets damaged[i] for every byte
    // that came with an error mark. Returns the number of bytes written. A mark split
    // over two reads is completed by the next call. *anyDamaged (when not null) tells
    // whether any byte of this call was flagged.
    size_t decode(const uint8_t *raw, size_t n, uint8_t *out, uint8_t *damaged,
                  bool *anyDamaged = nullptr);
    void reset() { state_ = State::Plain; }
    // No mark is half read: bytes without 0xFF decode to themselves, none damaged.
    bool betweenMarks() const { return state_ == State::Plain; }

private:
    enum class State { Plain, AfterFF, AfterFF00 };
    State state_ = State::Plain;
};

}  // namespace pondus
