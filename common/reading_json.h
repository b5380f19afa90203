// One reading of the board as a JSON object, the same wherever a program shows it:
//
//   {"weightText":"1.250","tareText":"0.000","weight":1.25,"tare":0.0,"unit":"kg",
//    "stable":true,"zero":false,"net":false,"digitalTare":false,"presetTare":false,
//    "span":false,"overflow":false,"underflow":false,"innerCount":25000,"adCount":145000,
//    "sellable":true,"fresh":true,"link":"online","ageMs":12,"family":"Zantor"}
//
// The texts are the board's, exactly as the driver keeps them; the numbers are null when a text
// is not a number. What the record alone cannot say (the line, the reading's age, the family,
// the unit) comes from the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "pondus.h"

namespace pondus {

struct ReadingContext {
    std::string family;               // "Zantor", ...
    std::optional<std::string> unit;  // "kg", "lb", "g"; none when it is not known
    bool linkOnline = true;           // the port is up (WM_SCALE_LINK)
    bool fresh = true;                // taken since the line came up, and not older than the stream
    int64_t ageMs = 0;                // since the reading arrived, on a monotonic clock
};

// The number a weight or tare text stands for: "1.250", "-0.5", "0012,50", " 12" (blanks
// around it, a comma for the point). None for anything else ("", "-", "1.2.3", "OL").
std::optional<double> weightNumber(const char *field, size_t fieldSize);

// Whether the reading may be sold by: stable, neither over- nor underflowed, a numeric weight,
// on a line that is up, and fresh.
bool sellable(const ScaleData &reading, const ReadingContext &context);

nlohmann::json readingJson(const ScaleData &reading, const ReadingContext &context);

}  // namespace pondus
