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

PONDUS_API int setDigitalTare(int value) {
    char digits[8];
    if (!tareField(value, digits)) return -1;
    // The Telvo board takes the six least significant digits.
    if (driver().currentAdType == AD_TYPE_TELVO) return writeThenXon('U', digits + 2, 6);
    return writeThenXon('U', digits, 8);
}

PONDUS_API int setOneTouchTare(void) { return writeThenXon('T'); }

PONDUS_API int setPresetTare(int value) {
    char digits[8];
    if (!tareField(value, digits)) return -1;
    return sendWrite('u', digits, 8);
}

PONDUS_API int switchScale(int scale) {
    const char selector = scaleSelector(scale);
    return writeThenXon('S', &selector, 1);
}

PONDUS_API int zeroReset(void) { return writeThenXon('Z'); }

PONDUS_API int zeroResetPowerOn(void) { return sendWrite('z'); }

PONDUS_API int setScaleConfiguration(const ScaleSpec *spec) {
    if (!spec) return 0;
    ScaleSpec copy;
    std::memcpy(&copy, spec, sizeof copy);
    return writeThenXon('C', copy.bytes, sizeof copy.bytes);
}

PONDUS_API int readScaleConfiguration(void) { return readThenXon('C'); }

PONDUS_API int readAdVersion(void) { return readThenXon('F'); }

PONDUS_API int readSpanData(void) { return readThenXon('D'); }

PONDUS_API int sendDCmd(const SpanData *span) {
    char payload[kLongestSpanPayload];
    const int length = buildSpanPayload(driver().currentAdType, span, payload, sizeof payload);
    if (length < 0) return -1;  // a value that does not fit its field is refused, not cut
    return sendWrite('D', payload, length);
}

PONDUS_API int sendqCmd(void) { return sendWrite('q'); }
PONDUS_API int sendQCmd(void) { return sendWrite('Q'); }
PONDUS_API int sendPCmd(void) { return sendWrite('P'); }
PONDUS_API int setAutoSpanWithCheck(void) { return sendWrite('p'); }
PONDUS_API int sendXCmd(void) { return sendWrite('X'); }
PONDUS_API int sendICmd(void) { return sendWrite('I'); }
PONDUS_API int sendNCmd(void) { return sendWrite('N'); }
PONDUS_API int setKgMode(void) { return sendWrite('G'); }
PONDUS_API int setLbMode(void) { return sendWrite('L'); }
PONDUS_API int setRegMode(void) { return sendWrite('M'); }
PONDUS_API int setPrepackMode(void) { return sendWrite('K'); }
PONDUS_API int setDefaultSetting(void) { return writeThenXon('f'); }

// Second names of the same functions.
PONDUS_API int setAutoSpan(void) __attribute__((alias("sendPCmd")));
PONDUS_API int setZeroAdjust(void) __attribute__((alias("sendXCmd")));
PONDUS_API int setIrCountMode(void) __attribute__((alias("sendICmd")));
PONDUS_API int setWeightMode(void) __attribute__((alias("sendNCmd")));

PONDUS_API int startOrvel(void) { return sendWrite('A'); }
PONDUS_API int stopOrvel(void) { return sendWrite('B'); }
PONDUS_API int regModeOrvel(void) { return sendWrite('M', "0", 1); }
PONDUS_API int packModeOrvel(void) { return sendWrite('M', "F", 1); }

PONDUS_API int switchScaleOrvel(int scale) {
    const char selector = scaleSelector(scale);
    return sendWrite('L', &selector, 1);
}

PONDUS_API int readStatusOrvel(void) {
    return guarded(-1, [] { return sendReadRequest('S'); });
}

}  // extern "C"
