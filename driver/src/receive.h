// The receive paths: the receive thread of the Zantor, Telvo, Sivra and Quavin boards and the
// Orvel link (receive/), and their lifecycle.
#pragma once

#include "platform/interruption.h"
#include "pondus.h"

namespace pondus {

// Ends the running thread and starts a new one for the current family. xonFirst: send XON and
// give the board 200 ms to start streaming before the thread listens (the windowless start).
// Returns 0, or -1 when the start failed (the reason for a missing wake-up descriptor is kept
// for getLastOpenError).
int startReceivePath(PondusWindowHandle window, bool xonFirst, const Call &call);

// setADtype chose this family: a running stream of the other kind is restarted for it.
void notifyFamilyChanged(int family);

// Ends the receive thread, when one runs, without sending anything.
void endReceivePath();

// At exit: asks the receive thread to end and waits a moment for it (unless it is the caller).
void endReceivePathAtExit();

// The application opened or closed the port: a running receive path looks at it again.
void notifyPortChanged();

// Whether the calling thread is the receive thread (inside the window's post).
bool onReceiveThread();

}  // namespace pondus
