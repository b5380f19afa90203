// Standard error, where the service's log goes (the journal under systemd).
#pragma once

#include <string_view>

namespace pondus::serve {

// Writes text in one call, so that the lines of several threads never mix. A full pipe or a
// closed journal must not stop the service: what cannot be written is lost.
void writeToStandardError(std::string_view text);

}  // namespace pondus::serve
