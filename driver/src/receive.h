// The receive paths: the receive thread of the Zantor, Telvo, Sivra and Quavin boards
// and the Orvel link.
#pragma once

namespace pondus {

// Stops a running stream as stopScale does (used by exitScale).
void endReceivePath();

}  // namespace pondus
