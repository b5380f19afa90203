// The service's log: one line per event on standard error, which systemd's journal keeps.
#pragma once

#include <string_view>

namespace pondus::serve {

// "pondus-serve: <line>\n", written in one call so that lines of several threads never
// mix. Never give it a token or an Authorization header.
void logLine(std::string_view line);

}  // namespace pondus::serve
