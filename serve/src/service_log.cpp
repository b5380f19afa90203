#include "service_log.h"

#include <string>

#include "platform/standard_error.h"

namespace pondus::serve {

void logLine(std::string_view line) {
    std::string text = "pondus-serve: ";
    text.append(line).append("\n");
    writeToStandardError(text);
}

}  // namespace pondus::serve
