#include "service_log.h"

#include <unistd.h>

#include <string>

namespace pondus::serve {

void logLine(std::string_view line) {
    std::string text = "pondus-serve: ";
    text.append(line).append("\n");
    // A full pipe or a closed journal must not stop the service; the line is lost then.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (wrote <= 0) return;
        done += static_cast<size_t>(wrote);
    }
}

}  // namespace pondus::serve
