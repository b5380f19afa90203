// What the serial port's settings mean on either system.
#include "platform/serial_port.h"

namespace pondus {

// Returns the number of a COM name in any case ("com12" gives 12), 0 when the name is not of that
// form (also a bare "COM"), and -1 when what follows is not a usable number, as in "COM0" or
// "COM1a".
int comPortNumber(const std::string &portName) {
    if (portName.size() <= 3 || (portName[0] != 'C' && portName[0] != 'c') ||
        (portName[1] != 'O' && portName[1] != 'o') || (portName[2] != 'M' && portName[2] != 'm')) {
        return 0;
    }
    long number = 0;
    for (size_t i = 3; i < portName.size(); ++i) {
        // The limit is tested before the next digit is added, so number never passes 1000009 and
        // cannot overflow however long the name is.
        if (portName[i] < '0' || portName[i] > '9' || number > 100000) return -1;
        number = number * 10 + (portName[i] - '0');
    }
    return number >= 1 ? static_cast<int>(number) : -1;
}

// An empty text means that nothing was refused; otherwise the first setting at fault is named.
std::string refusedLineSettings(const LineSettings &settings, bool baudRateTaken) {
    if (!baudRateTaken) return "the port refused baud rate " + std::to_string(settings.baudRate);
    if (settings.dataBits < 5 || settings.dataBits > 8) {
        return "the port refused data bits " + std::to_string(settings.dataBits);
    }
    if (!validStopBitCode(settings.stopBits)) {
        return "the port refused stop-bit code " + std::to_string(settings.stopBits);
    }
    return "";
}

// Two seconds plus the time on the wire, rounded up. 100 bytes at 38400 8E1 take 11 bits each,
// 1100 bits or 28.6 ms, so the limit is 2029 ms.
std::chrono::milliseconds writeTimeLimit(const LineSettings &settings, size_t bytes) {
    const int parityBits = (settings.parity == 'E' || settings.parity == 'O' ||
                            settings.parity == 'M' || settings.parity == 'S')
                               ? 1
                               : 0;
    const int bitsPerByte = 1 + settings.dataBits + parityBits + (settings.stopBits == 2 ? 2 : 1);
    // A rate of zero or less counts as 1, which keeps the division below defined.
    const long long baud = settings.baudRate > 0 ? settings.baudRate : 1;
    const long long wireMs = (static_cast<long long>(bytes) * bitsPerByte * 1000 + baud - 1) / baud;
    return std::chrono::milliseconds(2000 + wireMs);
}

}  // namespace pondus
