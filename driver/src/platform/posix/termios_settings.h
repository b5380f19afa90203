// The termios settings the driver puts on a serial port, as pure code.
#pragma once

#include <termios.h>

#include "platform/serial_port.h"

namespace pondus {

// Raw mode with the given line settings on top of what the port reported: no flow
// control (the driver sends XON and XOFF itself), reads that return what has arrived,
// and damaged bytes marked by the kernel (parity errors where the line has parity,
// framing errors and breaks on every line) so that no frame holding one becomes a reading.
// A pseudo-terminal passes every byte on as it was written; no byte can arrive damaged on
// it, and marking would only make the kernel look at each byte where it otherwise copies
// whole blocks, so it is read unmarked.
void applyLineSettings(termios &tio, const LineSettings &settings, speed_t speed,
                       bool pseudoTerminal);

// Whether the descriptor is the driver's end of a pseudo-terminal.
bool isPseudoTerminal(int fd);

}  // namespace pondus
