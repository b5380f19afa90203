// Which family a board on the port speaks, found with read requests only: nothing that
// changes the board is sent. The families frame their requests with three different block
// checks (Zantor and Telvo, Sivra and Quavin, Orvel), and a board answers a request whose
// block check it cannot match with status "1"; a Telvo board has no SPEC read, which tells
// it from a Zantor board. Sivra and Quavin boards answer every read request alike.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "arguments.h"

namespace pondus::cli {

struct FamilyDetection {
    unsigned families = 0;  // familyBit of each family the answers fit; 0 when none
    bool versionKnown = false;
    uint8_t version[3] = {};
    int exitCode = 0;     // 0 when found; else the exit status, with the reason in problem
    std::string problem;  // empty when the reason was printed already (the port did not open)
};

// Asks the board on the port of ./pondus.ini, each family's framing in turn, waiting for
// each answer up to --timeout (2000 ms when it was not given). Leaves the board streaming.
FamilyDetection detectFamily(const Invocation &invocation, const char *commandName);

// "Telvo board, A/D version 0x31 0x05 0x07", "Sivra or Quavin board (...), A/D version ...".
std::string detectionText(const FamilyDetection &detection);
// {"command":"detect","families":["Sivra","Quavin"],"adVersion":"0x51 0x06 0x01"}; the
// version is null when the link passed none on.
nlohmann::json detectionJson(const FamilyDetection &detection);

}  // namespace pondus::cli
