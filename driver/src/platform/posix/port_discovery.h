// Finding the serial ports of the machine: stable by-id names first, then the on-board
// UARTs, then USB adapters and USB modems. The roots are parameters so that a test can
// build a /dev and a /sys/class/tty tree of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/port_list.h"

namespace pondus {

struct PortRoots {
    std::string dev = "/dev";               // device nodes and serial/by-id
    std::string sysTty = "/sys/class/tty";  // one directory per tty with its type and device
};

// One entry per port, in listing order:
//   "<dev>/serial/by-id/<name> -> <dev>/ttyUSB0" for each by-id link whose device exists,
//   "<dev>/ttyS<n>" for each on-board port that has a UART behind it,
//   "<dev>/ttyUSB<n>", "<dev>/ttyACM<n>".
// Each group is in natural order (ttyS2 before ttyS10). Pseudo-terminals are never listed.
std::vector<std::string> discoverSerialPorts(const PortRoots &roots);

}  // namespace pondus
