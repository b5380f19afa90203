// The daily log: "PONDUS_DRV_<year>-<month>-<day>.log" in the current directory, one
// entry per line, each ending with CR LF. An entry that cannot be written is dropped.
#pragma once

#include <string>

namespace pondus {

std::string dailyLogFileName();
void writeLogLine(const std::string &text);

}  // namespace pondus
