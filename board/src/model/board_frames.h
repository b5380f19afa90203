// Frames the board sends: weight frames, read replies and write acknowledgements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pondus_board/board_options.h"

namespace pondus::board {

// Status characters of the write acknowledgements and read replies.
namespace status {
inline constexpr char kAccepted = '0';
inline constexpr char kBlockCheck = '1';    // wrong block check (also: checksum not verified)
inline constexpr char kNotSupported = '2';  // this family has no such command
inline constexpr char kTareRefused = '3';
inline constexpr char kZeroRefused = '4';
inline constexpr char kSpanSwitchOff = '5';
inline constexpr char kOther = '6';  // payload malformed, value out of range, adjustment impossible
}  // namespace status

struct WeightFlags {
    bool stable = false;
    bool zero = false;
    bool overflow = false;
    bool underflow = false;
    bool net = false;
    bool digitalTare = false;
    bool presetTare = false;
    bool span = false;
};

struct WeightFrameData {
    std::string weight;  // weight text, e.g. "001.250" or "-01.250"
    std::string tare;    // tare text
    int32_t innerCount = 0;
    int32_t adCount = 0;
    WeightFlags flags;
    bool longForm = true;    // carry the counts block
    bool countMode = false;  // inner-count output ("I")
    char unitMarker = 'k';   // marker byte between weight and tare (not Orvel)
};

// Appends the end byte and the family's block check to a frame that starts with 0x02.
void sealFrame(Family family, std::vector<uint8_t> &frame);

// 02 'W' status 03 BCC
std::vector<uint8_t> buildAck(Family family, char status);
// 02 'R' status data 03 BCC
std::vector<uint8_t> buildReply(Family family, char status, std::string_view data);
// A weight frame in the family's layout.
std::vector<uint8_t> buildWeightFrame(Family family, const WeightFrameData &data);

// The status characters of a weight frame: three for Zantor, Sivra and Quavin (0x30 plus
// bits), four hexadecimal digits (two numbers) for Telvo and Orvel.
std::string statusText(Family family, const WeightFlags &flags);

// A weight or tare text: `value` in units of 10^-decimals, zero-padded to seven characters
// with the sign first ("0012.50", "-001.25", "001.250"), never longer than eight.
std::string formatWeight(int64_t value, int decimals);

}  // namespace pondus::board
