// Assembling Orvel frames from the bytes as the port delivers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/orvel_frame.h"

namespace pondus {
namespace {

// The control bytes are macros so that the compiler joins them with the literals beside them into
// one frame.
#define STX "\x02"
#define ETX "\x03"
#define CR "\r"
#define LF "\n"

// clang-format off
const std::string kWeightFrame = STX "x" "12.5" CR "4" "0.0" CR LF "0D02" ETX;
// clang-format on

uint8_t blockCheck(const std::string &frame) {
    // Exclusive-or over the whole frame, start and end byte included. For the acknowledgement 0x02
    // 'W' '0' 0x03 it runs 0x02, 0x55, 0x65, 0x66, so 0x66 follows the end byte.
    uint8_t check = 0;
    for (char c : frame) {
        check ^= static_cast<uint8_t>(c);
    }
    return check;
}

std::string checked(const std::string &frame) {
    return frame + static_cast<char>(blockCheck(frame));
}

// One byte stream and what must come out of it. The piece index in the expected text also pins
// down when a frame is handed over: at the feed call that brings its check byte, not earlier and
// not twice.
struct AssemblyRow {
    const char *name;
    std::vector<std::string> pieces;  // one feed call each
    std::vector<std::string> frames;  // "<piece index> <kind> <frame bytes>"
};

const char *kindName(OrvelFrameKind kind) {
    switch (kind) {
        case OrvelFrameKind::Weight:
            return "weight";
        case OrvelFrameKind::WriteAck:
            return "ack";
        case OrvelFrameKind::ReadReply:
            return "read";
    }
    // Reached only by a value outside the three kinds, which then shows up as a mismatch in the
    // row's frames.
    return "?";
}

TEST(ProtocolOrvelAssembler, Streams) {
    const std::string longest = STX + std::string(125, 'x') + ETX;  // 127 bytes
    // The 126 equal letters cancel out in the exclusive-or, so the check byte is 0x02 ^ 0x03 =
    // 0x01. It cannot pass for a start byte when the assembler looks for the next frame.
    const std::string tooLong = STX + std::string(126, 'x') + ETX;  // 128 bytes
    const std::string ack = STX "W0" ETX;
    const std::string reply = STX "R0123" ETX;
    // Flipping one bit guarantees a value that differs from the right check byte.
    const std::string wrongCheck = kWeightFrame + static_cast<char>(blockCheck(kWeightFrame) ^ 1);
    const std::string whole = checked(kWeightFrame);
    // clang-format off
    const std::vector<AssemblyRow> rows = {
        {"checked weight frame", {whole}, {"0 weight " + kWeightFrame}},
        {"wrong block check dropped", {wrongCheck}, {}},
        {"three pieces assembled once",
         {whole.substr(0, 3), whole.substr(3, 10), whole.substr(13)},
         {"2 weight " + kWeightFrame}},
        {"two frames in one piece, noise around them",
         {"zz" + whole + "q" + checked(ack)},
         {"0 weight " + kWeightFrame, "0 ack " + ack}},
        {"read reply told apart", {checked(reply)}, {"0 read " + reply}},
        {"start byte while collecting is data",
         {checked(STX "x" STX "y" ETX)},
         {std::string("0 weight ") + STX "x" STX "y" ETX}},
        {"127 bytes through the end byte fit", {checked(longest)}, {"0 weight " + longest}},
        {"end byte as the 128th byte is dropped, the next frame is not",
         {checked(tooLong), whole},
         {"1 weight " + kWeightFrame}},
    };
    // clang-format on
    for (const AssemblyRow &row : rows) {
        SCOPED_TRACE(row.name);
        // One assembler serves all pieces of a row, since a partly collected frame must survive
        // between feed calls. The 19 checked bytes of the weight frame arrive as 3, 10 and 6 in
        // the split row. A new row starts with nothing collected.
        OrvelAssembler assembler;
        std::vector<std::string> frames;
        for (size_t piece = 0; piece < row.pieces.size(); ++piece) {
            const std::vector<uint8_t> bytes(row.pieces[piece].begin(), row.pieces[piece].end());
            assembler.feed(bytes.data(), bytes.size(), [&](const uint8_t *frame, size_t length) {
                // The length runs through the end byte and leaves out the check byte. Everything
                // behind it in the buffer must be zero, so neither the check byte nor the tail of
                // a longer earlier frame may remain, as when the 4-byte acknowledgement follows
                // the 18-byte weight frame.
                EXPECT_EQ(std::count(frame + length, frame + OrvelAssembler::kBufferSize, 0),
                          static_cast<std::ptrdiff_t>(OrvelAssembler::kBufferSize - length));
                frames.push_back(std::to_string(piece) + " " +
                                 kindName(classifyOrvelFrame(frame, length)) + " " +
                                 std::string(reinterpret_cast<const char *>(frame), length));
            });
        }
        EXPECT_EQ(frames, row.frames);
    }
}

// The board answers the read request "s" with 0x02 'R' '0', eight hexadecimal digits, 0x03.
TEST(ProtocolOrvelSessionReply, TakesTheSessionNumberAndNothingElse) {
    struct Row {
        const char *name;
        std::string frame;  // start byte through end byte
        const char *number;  // null: not a session reply
    };
    // clang-format off
    const Row rows[] = {
        {"the board's reply", STX "R0" "0A1B2C3D" ETX, "0A1B2C3D"},
        {"small letters", STX "R0" "a1b2c3d4" ETX, "a1b2c3d4"},
        {"a refusal keeps the length", STX "R1" "00000000" ETX, nullptr},
        {"a read the board does not have", STX "R2" "00000000" ETX, nullptr},
        {"the status reply", STX "R0" "0D02" ETX, nullptr},
        {"the version reply", STX "R0" "\x41\x01\x20" ETX, nullptr},
        {"one digit short", STX "R0" "0A1B2C3" ETX, nullptr},
        {"one digit more", STX "R0" "0A1B2C3D4" ETX, nullptr},
        {"a digit not hexadecimal", STX "R0" "0A1B2C3G" ETX, nullptr},
        {"an acknowledgement of that length", STX "W0" "0A1B2C3D" ETX, nullptr},
        {"no end byte in its place", STX "R0" "0A1B2C3D" "\x04", nullptr},
        {"no start byte in its place", "\x04" "R0" "0A1B2C3D" ETX, nullptr},
    };
    // clang-format on
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Exactly the frame's bytes on the heap, so a read past its length is caught.
        const std::vector<uint8_t> frame(row.frame.begin(), row.frame.end());
        // Nine bytes hold eight digits and the terminator. The filler text shows whether a refused
        // frame left the caller's buffer alone.
        char number[9] = "untouch";
        const bool taken = readOrvelSessionReply(frame.data(), frame.size(), number);
        EXPECT_EQ(taken, row.number != nullptr);
        EXPECT_STREQ(number, row.number ? row.number : "untouch");
    }
    char number[9] = "untouch";
    // Twelve is the length of a genuine reply (1 + 2 + 8 + 1), so the refusal here can only be due
    // to the null pointer.
    EXPECT_FALSE(readOrvelSessionReply(nullptr, 12, number));
    EXPECT_STREQ(number, "untouch");
}

// What the link sees: checked frames from the assembler, among them the session reply,
// classified as a read reply.
TEST(ProtocolOrvelSessionReply, FoundInTheLinksStream) {
    // Five checked frames, of which two are read replies. The status reply gets past the
    // classification but has 8 bytes instead of 12, so just one session number is left.
    const std::string line = checked(kWeightFrame) + checked(STX "W0" ETX) +
                             checked(STX "R0" "0D02" ETX) + checked(STX "R0" "5E6F7A8B" ETX) +
                             checked(kWeightFrame);
    const std::vector<uint8_t> bytes(line.begin(), line.end());
    OrvelAssembler assembler;
    std::vector<std::string> sessions;
    assembler.feed(bytes.data(), bytes.size(), [&](const uint8_t *frame, size_t length) {
        char number[9];
        // The order of the two conditions matters little for the frame, but number is
        // uninitialised until the reader returns true, so it may be used only inside this branch.
        if (classifyOrvelFrame(frame, length) == OrvelFrameKind::ReadReply &&
            readOrvelSessionReply(frame, length, number)) {
            sessions.push_back(number);
        }
    });
    EXPECT_EQ(sessions, std::vector<std::string>{"5E6F7A8B"});
}

}  // namespace
}  // namespace pondus
