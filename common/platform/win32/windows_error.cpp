#include "windows_error.h"

#include <windows.h>

#include <cctype>

namespace pondus {

std::string windowsErrorText(unsigned long error) {
    char buffer[512] = {};
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    // The system's text is a sentence with its own full stop and line end; ours follow a colon.
    while (!text.empty() &&
           (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) return "error " + std::to_string(error);
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace pondus
