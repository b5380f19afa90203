// Everything the host sends to the board passes through these operations. Each
// transmission is written whole under the port mutex.
#pragma once

#include <cstdint>

namespace pondus {

int sendControlByte(uint8_t byte);
int sendReadRequest(uint8_t command);
int sendWriteFrame(uint8_t command, const uint8_t *payload, int length);
// The keyed write every write command uses: XOFF (or RTS raised for Orvel), 100 ms,
// the frame, RTS dropped again for Orvel.
int sendCommand(uint8_t command, const uint8_t *payload, int length);
// 1000 ms, then XON: how the commands that restart the stream themselves end.
void pauseThenXon();
// sendCommand, then pauseThenXon; the frame's result.
int sendCommandThenXon(uint8_t command, const void *payload, int length);

}  // namespace pondus
