/*
 * Repeats write until the whole text is out, since one call may take only part of it.
 */
#include "platform/standard_error.h"

#include <unistd.h>

namespace pondus::serve {

void writeToStandardError(std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (wrote <= 0) return;
        done += static_cast<size_t>(wrote);
    }
}

}  // namespace pondus::serve
