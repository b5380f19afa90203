// The receive paths: the receive thread of the Zantor, Telvo, Sivra and Quavin boards
// and the Orvel link.
#pragma once

namespace pondus {

// Ends the receive thread, when one runs, without sending anything.
void endReceivePath();

// At exit: asks the receive thread to end and waits a moment for it (unless it is the caller).
void endReceivePathAtExit();

// The application opened or closed the port: a running receive path looks at it again.
void notifyPortChanged();

}  // namespace pondus
