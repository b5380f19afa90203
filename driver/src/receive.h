// The receive paths: the receive thread of the Zantor, Telvo, Sivra and Quavin boards
// and the Orvel link.
#pragma once

namespace pondus {

// Stops a running stream as stopScale does (used by exitScale).
void endReceivePath();

// The application opened or closed the port: a running receive path looks at it again.
void notifyPortChanged();

}  // namespace pondus
