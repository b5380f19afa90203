// The receive paths: the receive thread of the Zantor, Telvo, Sivra and Quavin boards
// and the Orvel link.
#pragma once

namespace pondus {

// Ends the receive thread, when one runs, without sending anything.
void endReceivePath();

// The application opened or closed the port: a running receive path looks at it again.
void notifyPortChanged();

}  // namespace pondus
