// Everything the host sends to the board passes through these operations. Each
// transmission is one unit under the transmission lock, and each belongs to a call whose
// token stopScale and exitScale interrupt: an interrupted call sends nothing more.
#pragma once

#include <cstdint>

#include "platform/interruption.h"

namespace pondus {

// One flow-control byte (XON or XOFF); it becomes the flow state a reconnect restores.
int sendControlByte(uint8_t byte, const Call &call = beginCall());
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

}  // namespace pondus
