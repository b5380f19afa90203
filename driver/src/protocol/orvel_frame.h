// The Orvel board's link (AD type 2): frames checked by their own block check and parsed by field
// markers.
//
// A frame: 0x02, fields each opened by a marker byte and closed by CR, 0x03, then the block check
// (exclusive-or of every byte from the start byte through the end byte). Markers:
//   0x02 weight (its text starts two bytes after the marker), '4' tare, 'a' first count,
//   'i' second count, LF status (two hexadecimal pairs, up to the end byte).
#ifndef PONDUS_PROTOCOL_ORVEL_FRAME_H
#define PONDUS_PROTOCOL_ORVEL_FRAME_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pondus.h"
#include "protocol/frame_counts.h"
#include "protocol/frame_text.h"

namespace pondus {

// Parses an Orvel frame (start byte through end byte; positions at or past length read as zero)
// into record. Weight and tare texts are stored as the board sends them (cut to 8 characters),
// counts as decimal numbers, the status flags by the Telvo bit table. Only the fields present are
// written: the link parses every frame into a freshly cleared record.
// Returns -1 when frame or record is null, else 0.
int parseOrvelReply(const uint8_t *frame, size_t length, ScaleData *record);

enum class OrvelFrameKind { Weight, WriteAck, ReadReply };

// What a checked Orvel frame is, by its second byte: 'W' a write acknowledgement (its status is
// byte 2), 'R' a read reply; the board puts an arbitrary byte there in its weight frames, so any
// other byte is a weight frame. Acknowledgements and read replies must not be parsed into the
// weight record: they carry no weight and would blank the display.
OrvelFrameKind classifyOrvelFrame(const uint8_t *frame, size_t length);

// The board's answer to the read request "s" (a checked frame whose class is 'R', start byte
// through end byte): 0x02, 'R', the result code '0', the eight hexadecimal digits of a fresh
// session number, 0x03. For such a frame, number receives the eight digits and a zero byte
// and the result is true. Any other frame gives false and leaves number alone: a refusal
// (another result code; the board then fills the digits with '0'), a reply of another read
// (they differ in length: status 8 bytes, version 7, span data 32), or digits that are not
// hexadecimal, which no checksum number can be mixed with.
bool readOrvelSessionReply(const uint8_t *frame, size_t length, char (&number)[9]);

// Assembles Orvel frames from the bytes as they arrive, in pieces of any size. States: hunting for
// the start byte, collecting up to the end byte, expecting the block check. A start byte while
// collecting is an ordinary byte; a frame whose 128th byte (counting the start byte) arrives while
// collecting is dropped, even when that byte is the end byte. Frames with a wrong block check are
// dropped silently.
class OrvelAssembler {
  public:
    static constexpr size_t kBufferSize = 128;

    // Feeds n received bytes; calls onFrame(const uint8_t *frame, size_t length) for each frame
    // whose block check matches, with length counting the start byte through the end byte (the
    // check byte excluded). The frame is followed by zero bytes up to kBufferSize and stays valid
    // during the call only. The state carries over to the next call.
    template <class F>
    void feed(const uint8_t *bytes, size_t n, F &&onFrame) {
        if (bytes == nullptr) {
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            i += collectRun(bytes + i, n - i);
            if (i == n) break;
            if (size_t length = push(bytes[i]); length != 0) {
                onFrame(static_cast<const uint8_t *>(buffer_.data()), length);
            }
        }
    }

    // Back to hunting; a partly assembled frame is dropped.
    void reset();

    // Frames dropped for their block check (droppedCheckByte) or length (droppedOverlong).
    const FrameCounts &counts() const { return counts_; }

    // Told of every frame dropped for its block check, with its length (start byte through
    // end byte); null: nobody.
    using DropObserver = void (*)(void *context, const uint8_t *frame, size_t length);
    void setDropObserver(DropObserver observer, void *context) {
        dropObserver_ = observer;
        dropContext_ = context;
    }

  private:
    enum class State { Hunting, Collecting, ExpectingCheck };

    // Takes one byte; returns the length of a frame it completed with a matching block check,
    // else 0 (a real frame has at least its start and end byte).
    size_t push(uint8_t byte);

    // While collecting, takes the bytes through the next end byte at once, as push() would one
    // by one, stopping short of the last place of the buffer (where push() drops an overlong
    // frame). Returns how many it took.
    size_t collectRun(const uint8_t *bytes, size_t n) {
        if (state_ != State::Collecting) return 0;
        size_t taken = std::min(n, kBufferSize - 1 - length_);
        if (const void *end = std::memchr(bytes, kEndByte, taken)) {
            taken = static_cast<size_t>(static_cast<const uint8_t *>(end) - bytes) + 1;
            state_ = State::ExpectingCheck;
        }
        std::memcpy(&buffer_[length_], bytes, taken);
        length_ += taken;
        written_ = std::max(written_, length_);
        return taken;
    }

    std::array<uint8_t, kBufferSize> buffer_{};
    size_t length_ = 0;
    size_t written_ = 0;  // bytes of buffer_ that may be other than zero
    State state_ = State::Hunting;
    FrameCounts counts_;
    DropObserver dropObserver_ = nullptr;
    void *dropContext_ = nullptr;
};

}  // namespace pondus

#endif  // PONDUS_PROTOCOL_ORVEL_FRAME_H
