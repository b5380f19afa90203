// What the board's receiver has made of the bytes the host put on the line. The board takes
// XON and XOFF as flow control only between frames; inside a frame, and as a frame's block
// check byte, every byte is data, and a start byte begins the frame anew. A write cut short (a
// stop while the peer took nothing) leaves the board inside a frame: the bytes that come next
// would be read as part of it. Before the host sends anything more, closingBytes() says what
// brings the board back between frames without completing a command the host did not send
// whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pondus {

class BoardReceiver {
  public:
    // The longest closing: a start byte, an end byte and a check byte.
    static constexpr size_t kMaxClosing = 3;

    // Bytes the port took, in the order they go out.
    void sent(const uint8_t *bytes, size_t n);

    bool betweenFrames() const { return state_ == State::Between; }

    // Writes to out (kMaxClosing bytes) what closes the frame the board is inside, and returns
    // how many bytes that is (0 between frames):
    //  - inside a frame: a start byte, which begins it anew, its end byte and its block check:
    //    an empty frame of no kind, which the board ignores;
    //  - after the end byte: a check byte that the frame's block check is not, so the frame is
    //    refused, and one that is neither a start nor a flow-control byte, in case the board has
    //    already given up on the frame.
    // The bytes hold for a board that gave up on the frame after a pause as well.
    size_t closingBytes(int adType, uint8_t *out) const;

  private:
    enum class State { Between, Inside, AwaitingCheck };
    State state_ = State::Between;
    uint8_t xorAfterStart_ = 0;  // of the frame being received, end byte included
};

}  // namespace pondus
