// The system's text for a Windows error number (GetLastError, WSAGetLastError), for messages.
#pragma once

#include <string>

namespace pondus {

// "Access is denied." becomes "access is denied"; an unknown number "error 1234".
std::string windowsErrorText(unsigned long error);

}  // namespace pondus
