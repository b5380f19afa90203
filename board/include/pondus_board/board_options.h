// The virtual A/D board: board families and start-up options.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pondus::board {

// The five board families; the numbers are the host's AD type codes.
enum class Family { Zantor = 0, Telvo = 1, Orvel = 2, Sivra = 3, Quavin = 4 };

// "Zantor", "Telvo", ...
const char *familyName(Family family);

// Accepts a family name in any case ("telvo") or its AD type digit ("1").
std::optional<Family> parseFamily(std::string_view text);

struct BoardOptions {
    Family family = Family::Zantor;
    int framesPerSecond = 10;      // weight frames per second while streaming (1..1000)
    bool streamingAtStart = true;  // power-on state: XON (streaming)
    bool spanSwitchOn =
        false;  // calibration switch; while off q Q P p X I and span write answer "5"
    std::string
        orvelCode;         // 8 hex chars the Orvel verify "d" accepts unmixed; empty: none accepted
    std::string linkPath;  // when set, a symbolic link to the slave path is (re)created here
    uint32_t seed = 1;     // session numbers and noise are pseudo-random from this seed

    bool longForm = true;  // weight frames carry the counts block
    std::string checksum;  // checksum number stored at power-on (hex digits); empty: none
    int decimals = 3;      // decimals of the weight texts (0..4): 3 means kg shown to the gram
    // Called on the board's thread with one line per host frame and its answer while the
    // operator command "trace on" is in force. Must return quickly and must not call back
    // into the board.
    std::function<void(const std::string &)> trace;
};

}  // namespace pondus::board
