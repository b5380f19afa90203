// Everything the host sends to the board passes through these operations. Each
// transmission is one unit under the transmission lock, and each belongs to a call whose
// token stopScale and exitScale interrupt: an interrupted call sends nothing more.
//
// Bounds: a transmission waits for the line (the lock, then the port taking its bytes) for at
// most 2 s plus its bytes' time on the wire in all, pauses apart, so no sending export waits
// longer than its own bound however stalled the line is. A write cut short leaves the board
// inside a frame: the next transmission first closes it (see BoardReceiver).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/interruption.h"
#include "platform/serial_port.h"

namespace pondus {

// One flow-control byte (XON or XOFF); it becomes the flow state a reconnect restores.
int sendControlByte(uint8_t byte, const Call &call = beginCall());
// The XOFF of a stop: it does not queue behind the transmissions of other calls (they are
// interrupted) and waits at most a moment for a line that takes nothing.
int sendStopXoff();
// Runs action while no transmission is under way and none can begin: the calls holding or
// waiting for the line are interrupted first (they send nothing more).
void withLineTaken(const std::function<void()> &action);
// XOFF, 50 ms, the read request.
int sendReadRequest(uint8_t command, const Call &call = beginCall());
// The keyed write every write command uses: XOFF (or RTS raised for Orvel), 100 ms, the
// frame, RTS dropped again for Orvel once the frame has left the port.
int sendCommand(uint8_t command, const uint8_t *payload, int length,
                const Call &call = beginCall());
// 1000 ms, then XON: how the commands that restart the stream themselves end. Nothing is
// sent when the call was interrupted meanwhile.
void pauseThenXon(const Call &call);
// sendCommand, then pauseThenXon; the frame's result.
int sendCommandThenXon(uint8_t command, const void *payload, int length,
                       const Call &call = beginCall());

// For the receive path: under the transmission lock, restores the flow state on a reopened
// port (the flow byte last written, after closing a frame a cut write left open) and then
// calls install(), which makes it the driver's port, so that no other thread's byte comes
// before the restored one. cancel ends a stalled write. False, and nothing done,
// when the calling driver thread's end was asked for while it waited for the lock.
bool restoreFlowStateThen(Port &port, const WakeSignal *cancel, const std::function<void()> &install);

}  // namespace pondus
