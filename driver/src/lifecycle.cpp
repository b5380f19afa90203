// Settings, port and lifecycle: choosing the board family, opening the port from the
// settings file, the small informational exports and the end of a driver lifetime.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "driver_state.h"
#include "line_statistics.h"
#include "platform/daily_log.h"
#include "platform/interruption.h"
#include "receive.h"
#include "settings/settings_file.h"
#include "transmission.h"

namespace pondus {
namespace {

constexpr char kVersion[] = "Zantor DLL v3.3";
constexpr size_t kVersionLength = sizeof kVersion - 1;  // 15 bytes, no terminator

constexpr const char *kErrorTexts[] = {
    "OK",
    "Checksum Error",
    "Command not support",
    "Tare negative response",
    "ZeroReset negative response",
    "Span switch OFF",
    "Other",
};

// A port name may be a long device path (/dev/serial/by-id/...): it is read whole.
constexpr size_t kPortNameBuffer = 4096;
constexpr size_t kNumberBuffer = 255;

std::string readKey(const char *key, const char *defaultValue, size_t bufferSize) {
    return readProfileString(kSettingsPath, kSettingsSection, key, defaultValue, bufferSize);
}

DriverSettings readDriverSettings() {
    DriverSettings settings;
    settings.comPort = readKey("com_port", "COM1", kPortNameBuffer);
    settings.baudRate = leadingDecimal(readKey("BaudRate", "38400", kNumberBuffer));
    settings.dataBits = leadingDecimal(readKey("DataBits", "8", kNumberBuffer));
    const std::string parity = readKey("Parity", "E", kNumberBuffer);
    settings.parity = parity.empty() ? '\0' : parity[0];
    settings.stopBits = leadingDecimal(readKey("StopBits", "1", kNumberBuffer));
    settings.logWrite = leadingDecimal(readKey("LogWrite", "0", kNumberBuffer));
    return settings;
}

// WeightCheck: "auto" (the default), "on" or "off", in any case. Anything else is taken as
// auto, which reads every board and checks the byte once the board has shown its rule.
int readWeightCheckSetting() {
    std::string value = readKey("WeightCheck", "auto", kNumberBuffer);
    for (char &c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value == "on") return PONDUS_WEIGHT_CHECK_ON;
    if (value == "off") return PONDUS_WEIGHT_CHECK_OFF;
    return PONDUS_WEIGHT_CHECK_AUTO;
}

}  // namespace
}  // namespace pondus

using namespace pondus;

extern "C" {

PONDUS_API int PONDUS_CALL setADtype(int type) {
    if (type < AD_TYPE_ZANTOR || type > AD_TYPE_QUAVIN) return type;
    driver().currentAdType = type;
    guarded(0, [type] {
        notifyFamilyChanged(type);
        return 0;
    });
    return type;
}

PONDUS_API int PONDUS_CALL openScale(void) {
    return guarded(-1, [] {
        DriverState &state = driver();
        const DriverSettings settings = readDriverSettings();
        const int weightCheck = readWeightCheckSetting();
        const bool orvel = state.currentAdType == AD_TYPE_ORVEL;
        {
            std::lock_guard<std::mutex> lock(state.portMutex);
            state.settings = settings;
        }
        state.logWrite = settings.logWrite == 1;

        LineSettings line;  // the Orvel board always runs 38400 8E1, with RTS keyed by the host
        line.keyedRts = true;
        if (!orvel) {
            if (!validStopBitCode(settings.stopBits)) {
                std::lock_guard<std::mutex> lock(state.portMutex);
                state.lastOpenError = "the stop-bit code " + std::to_string(settings.stopBits) +
                                      " is not 0, 1 or 2";
                return -1;
            }
            if (state.logWrite) {
                char text[1024];
                std::snprintf(text, sizeof text, "%s %d %d %c %d", settings.comPort.c_str(),
                              settings.baudRate, settings.dataBits, settings.parity,
                              settings.stopBits);
                writeLogLine(text);
            }
            line = LineSettings{settings.baudRate, settings.dataBits, settings.parity,
                                settings.stopBits};
        }

        const std::string device = devicePathFor(settings.comPort);
        OpenResult opened = openSerialPort(device, line);
        {
            std::lock_guard<std::mutex> lock(state.portMutex);
            if (!opened.port) {
                // A port that is already open here stays open and usable.
                state.lastOpenError = opened.error;
                return -1;
            }
            state.port = std::move(opened.port);
            state.portLost = false;
            state.devicePath = device;
            state.lineSettings = line;
            state.lastOpenError.clear();
            state.weightCheck = weightCheck;
            lineStatistics().reset();
            lineStatistics().setWeightCheck(weightCheck, false);
        }
        notifyPortChanged();
        return 0;
    });
}

PONDUS_API int PONDUS_CALL getPort(char *buffer) {
    if (!buffer) return -1;
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.portMutex);
    std::memset(buffer, 0, 6);
    std::memcpy(buffer, state.settings.comPort.data(), std::min<size_t>(5, state.settings.comPort.size()));
    return 0;
}

PONDUS_API int PONDUS_CALL getPortName(char *buffer, int size) {
    if (!buffer || size < 1) return -1;
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.portMutex);
    const std::string &name = state.settings.comPort;
    const size_t copied = std::min(name.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, name.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(name.size());
}

PONDUS_API int PONDUS_CALL showVersion(char *buffer) {
    if (!buffer) return -1;
    std::memcpy(buffer, kVersion, kVersionLength);
    return 0;
}

PONDUS_API const char *PONDUS_CALL getScaleErrorMessage(unsigned int index) {
    constexpr unsigned kCount = sizeof kErrorTexts / sizeof kErrorTexts[0];
    return index < kCount ? kErrorTexts[index] : kErrorTexts[kCount - 1];
}

PONDUS_API const char *PONDUS_CALL getLastOpenError(void) {
    // Kept per thread so that the pointer stays valid while other threads open.
    thread_local std::string copy;
    return guarded<const char *>("", [] {
        DriverState &state = driver();
        std::lock_guard<std::mutex> lock(state.portMutex);
        copy = state.lastOpenError;
        return copy.c_str();
    });
}

PONDUS_API int PONDUS_CALL exitScale(void) {
    guarded(0, [] {
        DriverState &state = driver();
        if (!state.scaleStopped) stopScale();
        endReceivePath();
        // No byte of a call that began before this one reaches a port after it returns:
        // their pauses and waits end now, and the unit in flight is waited for.
        interruptCalls();
        withLineTaken([&state] {
            std::lock_guard<std::mutex> lock(state.portMutex);
            state.port.reset();
            state.portLost = false;
        });
        return 0;
    });
    return 0;
}

}  // extern "C"
