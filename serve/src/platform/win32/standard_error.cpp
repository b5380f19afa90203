/*
 * Writes text to the process's standard error through WriteFile, resuming after a partial write
 * and giving up silently when there is no handle or a write fails.
 */
#include "platform/standard_error.h"

#include <windows.h>

namespace pondus::serve {

void writeToStandardError(std::string_view text) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    size_t done = 0;
    while (done < text.size()) {
        DWORD wrote = 0;
        const DWORD size = static_cast<DWORD>(text.size() - done);
        if (!WriteFile(error, text.data() + done, size, &wrote, nullptr) || wrote == 0) return;
        done += wrote;
    }
}

}  // namespace pondus::serve
