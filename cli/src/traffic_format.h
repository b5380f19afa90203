// One line of `monitor --traffic` for each frame the driver saw go out or come in.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "pondus.h"

namespace pondus::cli {

// What a frame is: "XON", "write 'T'", "acknowledgement: 0 ...", "weight", ...
std::string trafficKind(const PondusTraffic &traffic);

// "   1.234567 -> 02 57 54 03 23  write 'T'": the time in seconds since `startUs`, the
// direction, the bytes in hexadecimal and what they are, and why a frame was dropped.
std::string trafficLine(const PondusTraffic &traffic, uint64_t startUs);

nlohmann::json trafficJson(const PondusTraffic &traffic, uint64_t startUs);

}  // namespace pondus::cli
