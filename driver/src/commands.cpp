// The board command set: one export per board operation. Each stops the board's stream,
// sends one frame and, where the board expects it, lets the stream run again one second
// later. None waits for the board's answer: it arrives as a notification.
#include <cstring>

#include "driver_state.h"
#include "protocol/frames.h"
#include "protocol/span_layout.h"
#include "transmission.h"

namespace pondus {
namespace {

// Every export goes through one of these; no C++ exception leaves the driver.
int sendWrite(uint8_t command, const void *payload = nullptr, int length = 0) {
    return guarded(-1, [&] { return sendCommand(command, static_cast<const uint8_t *>(payload), length); });
}

int writeThenXon(uint8_t command, const void *payload = nullptr, int length = 0) {
    return guarded(-1, [&] { return sendCommandThenXon(command, payload, length); });
}

int readThenXon(uint8_t command) {
    return guarded(-1, [&] {
        const Call call = beginCall();
        const int result = sendReadRequest(command, call);
        pauseThenXon(call);
        return result;
    });
}

// Scale selectors: zero selects scale 0, anything else scale 1.
char scaleSelector(int scale) { return scale == 0 ? '0' : '1'; }

// An 8-digit tare field; a negative tare has no digit form and is refused.
bool tareField(int value, char (&digits)[8]) {
    if (value < 0) return false;
    formatDecimal(digits, static_cast<unsigned long long>(value), 8);
    return true;
}

}  // namespace
}  // namespace pondus

using namespace pondus;

extern "C" {

PONDUS_API int PONDUS_CALL setDigitalTare(int value) {
    char digits[8];
    if (!tareField(value, digits)) return -1;
    // The Telvo board takes the six least significant digits.
    if (driver().currentAdType == AD_TYPE_TELVO) return writeThenXon('U', digits + 2, 6);
    return writeThenXon('U', digits, 8);
}

PONDUS_API int PONDUS_CALL setOneTouchTare(void) { return writeThenXon('T'); }

PONDUS_API int PONDUS_CALL setPresetTare(int value) {
    char digits[8];
    if (!tareField(value, digits)) return -1;
    return sendWrite('u', digits, 8);
}

PONDUS_API int PONDUS_CALL switchScale(int scale) {
    const char selector = scaleSelector(scale);
    return writeThenXon('S', &selector, 1);
}

PONDUS_API int PONDUS_CALL zeroReset(void) { return writeThenXon('Z'); }

PONDUS_API int PONDUS_CALL zeroResetPowerOn(void) { return sendWrite('z'); }

PONDUS_API int PONDUS_CALL setScaleConfiguration(const ScaleSpec *spec) {
    if (!spec) return 0;
    ScaleSpec copy;
    std::memcpy(&copy, spec, sizeof copy);
    return writeThenXon('C', copy.bytes, sizeof copy.bytes);
}

PONDUS_API int PONDUS_CALL readScaleConfiguration(void) { return readThenXon('C'); }

PONDUS_API int PONDUS_CALL readAdVersion(void) { return readThenXon('F'); }

PONDUS_API int PONDUS_CALL readSpanData(void) { return readThenXon('D'); }

PONDUS_API int PONDUS_CALL sendDCmd(const SpanData *span) {
    char payload[kLongestSpanPayload];
    const int length = buildSpanPayload(driver().currentAdType, span, payload, sizeof payload);
    if (length < 0) return -1;  // a value that does not fit its field is refused, not cut
    return sendWrite('D', payload, length);
}

PONDUS_API int PONDUS_CALL sendqCmd(void) { return sendWrite('q'); }
PONDUS_API int PONDUS_CALL sendQCmd(void) { return sendWrite('Q'); }
PONDUS_API int PONDUS_CALL sendPCmd(void) { return sendWrite('P'); }
PONDUS_API int PONDUS_CALL setAutoSpanWithCheck(void) { return sendWrite('p'); }
PONDUS_API int PONDUS_CALL sendXCmd(void) { return sendWrite('X'); }
PONDUS_API int PONDUS_CALL sendICmd(void) { return sendWrite('I'); }
PONDUS_API int PONDUS_CALL sendNCmd(void) { return sendWrite('N'); }
PONDUS_API int PONDUS_CALL setKgMode(void) { return sendWrite('G'); }
PONDUS_API int PONDUS_CALL setLbMode(void) { return sendWrite('L'); }
PONDUS_API int PONDUS_CALL setRegMode(void) { return sendWrite('M'); }
PONDUS_API int PONDUS_CALL setPrepackMode(void) { return sendWrite('K'); }
PONDUS_API int PONDUS_CALL setDefaultSetting(void) { return writeThenXon('f'); }

// Second names of the same functions.
PONDUS_API int PONDUS_CALL setAutoSpan(void) { return sendPCmd(); }
PONDUS_API int PONDUS_CALL setZeroAdjust(void) { return sendXCmd(); }
PONDUS_API int PONDUS_CALL setIrCountMode(void) { return sendICmd(); }
PONDUS_API int PONDUS_CALL setWeightMode(void) { return sendNCmd(); }

PONDUS_API int PONDUS_CALL startOrvel(void) { return sendWrite('A'); }
PONDUS_API int PONDUS_CALL stopOrvel(void) { return sendWrite('B'); }
PONDUS_API int PONDUS_CALL regModeOrvel(void) { return sendWrite('M', "0", 1); }
PONDUS_API int PONDUS_CALL packModeOrvel(void) { return sendWrite('M', "F", 1); }

PONDUS_API int PONDUS_CALL switchScaleOrvel(int scale) {
    const char selector = scaleSelector(scale);
    return sendWrite('L', &selector, 1);
}

PONDUS_API int PONDUS_CALL readStatusOrvel(void) {
    return guarded(-1, [] { return sendReadRequest('S'); });
}

}  // extern "C"
