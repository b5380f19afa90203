#include "model/command_set.h"

namespace pondus::board {

bool hasStatusCharacters(Family family) {
    return family == Family::Zantor || family == Family::Sivra || family == Family::Quavin;
}

bool writeSupported(Family family, uint8_t command) {
    const bool classic = hasStatusCharacters(family);
    const bool orvel = family == Family::Orvel;
    switch (command) {
        case 'U':  // digital tare
        case 'T':  // one-touch tare
        case 'Z':  // zero
        case 'z':  // power-on zero
        case 'C':  // configuration block
        case 'D':  // span data
        case 'P':  // span adjustment
        case 'p':  // span adjustment with check
        case 'X':  // zero-point adjustment
        case 'I':  // inner-count output
        case 'N':  // weight output
        case 'f':  // factory default
        case 'M':  // registration mode (Orvel: with the mode as payload)
        case 'L':  // pounds (Orvel: scale switch with the scale as payload)
            return true;
        case 'u':  // preset tare
        case 'q':  // first calibration weight
        case 'Q':  // second calibration weight
            return classic;
        case 'S':  // scale switch; Orvel switches with "L"
        case 'G':  // kilograms
        case 'K':  // prepack mode; Orvel uses "M" "F"
            return !orvel;
        case 'A':  // start streaming
        case 'B':  // stop streaming
            return orvel;
        case '*':  // write checksum number
        case 'd':  // verify checksum number
            return family == Family::Telvo || orvel || family == Family::Quavin;
        default:
            return false;
    }
}

bool readSupported(Family family, uint8_t command) {
    switch (command) {
        case 'F':  // A/D version
        case 'D':  // span data
        case 's':  // session number (Telvo, Orvel) or CAR_NO (the others)
            return true;
        case 'C':  // configuration block
            return hasStatusCharacters(family);
        case 'S':  // status
            return family == Family::Orvel;
        default:
            return false;
    }
}

bool needsSpanSwitch(uint8_t command) {
    switch (command) {
        case 'q':
        case 'Q':
        case 'P':
        case 'p':
        case 'X':
        case 'I':
        case 'D':
            return true;
        default:
            return false;
    }
}

}  // namespace pondus::board
