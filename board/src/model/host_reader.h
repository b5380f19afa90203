// The board's receiver: cuts the host's byte stream into flow-control bytes and frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pondus_board/board_options.h"

namespace pondus::board {

struct HostFrame {
    uint8_t kind = 0;            // 'R' read request, 'W' write command, else unknown
    uint8_t command = 0;         // the command letter (0 when the frame is too short)
    std::string payload;         // bytes between the command letter and the end byte
    bool blockCheckOk = false;   // the received block check matched the family's rule
    std::vector<uint8_t> bytes;  // the whole frame, block check included
};

struct HostEvent {
    enum class Type { Xon, Xoff, Frame };
    Type type = Type::Frame;
    HostFrame frame;
};

class HostReader {
  public:
    // The longest frame the host builds: start, kind, command, 43 payload bytes, end.
    static constexpr size_t kMaxFrame = 47;
    // A frame whose next byte is this late is abandoned: the host gave up on it.
    static constexpr int64_t kInterByteTimeoutMs = 500;

    explicit HostReader(Family family) : family_(family) {}

    // Takes one byte from the line; returns an event when the byte completes one. Flow-control
    // bytes count as such only between frames: inside a frame, and as a block check, the
    // values 0x11 and 0x13 are data (the Zantor, Telvo and Orvel block checks can take them).
    std::optional<HostEvent> feed(uint8_t byte, int64_t nowMs);

    // Forget a partial frame (the line was replaced).
    void reset();

  private:
    enum class State { Idle, Body, BlockCheck };

    Family family_;
    State state_ = State::Idle;
    std::vector<uint8_t> frame_;
    int64_t lastByteMs_ = 0;
};

}  // namespace pondus::board
