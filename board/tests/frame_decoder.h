// The host's view of the line, written independently of the board's code: block checks,
// request frames, and a decoder for what the board sends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pondus_board/board_options.h"

namespace boardtest {

using pondus::board::Family;
using Bytes = std::vector<uint8_t>;

// The host's block check over a frame from its start byte through its end byte.
uint8_t hostBcc(Family family, const Bytes &frame);
Bytes readRequest(Family family, char command);
Bytes writeCommand(Family family, char command, const std::string &payload = "");
// Digit mixing as the host does it before "*" and "d".
std::string hostMix(const std::string &digits, const std::string &session);

// One frame of the board, from its start byte through its block check.
struct BoardFrame {
    Bytes bytes;
    bool bccOk = false;
    uint8_t kind() const { return bytes.size() > 1 ? bytes[1] : 0; }
    char status() const { return bytes.size() > 2 ? static_cast<char>(bytes[2]) : 0; }
    // Reply data: the bytes between the status and the end byte.
    std::string data() const;
    // Index of the end byte (the host sorts read replies by it).
    size_t endIndex() const { return bytes.size() - 2; }
};

// Cuts a byte stream into frames; bytes outside frames are counted in junk.
std::vector<BoardFrame> splitFrames(Family family, const Bytes &stream, size_t *junk = nullptr);

struct Weight {
    bool ok = false;
    bool hasWeight = false;
    bool hasCounts = false;
    std::string weight, tare;
    long innerCount = 0, adCount = 0;
    bool stable = false, zero = false, overflow = false, underflow = false;
    bool net = false, digitalTare = false, presetTare = false, span = false;
};

// Decodes a weight frame the way the host reads the family's layout.
Weight decodeWeight(Family family, const BoardFrame &frame);

}  // namespace boardtest
