// Host and board authentication: session numbers, and checksum numbers written to the
// board and verified by it. For Telvo and Orvel the checksum digits travel mixed with a
// fresh session number; for Quavin they travel as they are.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver_state.h"
#include "protocol/auth_mixing.h"
#include "settings/settings_file.h"
#include "transmission.h"

namespace pondus {
namespace {

// Settings that hold the fallback checksum number and the Orvel verification code: they
// are secrets of the installation, never values in the code.
constexpr const char *kDefaultChecksumKey = "DefaultCheckSumNum";
constexpr const char *kOrvelCodeKey = "OrvelVerifyCode";

bool sessionFamily() {
    const int type = driver().currentAdType;
    return type == AD_TYPE_TELVO || type == AD_TYPE_ORVEL;
}

// Waits for the receive thread to deliver the session number: `steps` pauses of stepMs,
// the flag read afresh after each but the last. A stop ends the wait.
bool waitForSession(const Call &call, int stepMs, int steps) {
    DriverState &state = driver();
    if (state.sessionReady) return true;
    for (int step = 1; step <= steps; ++step) {
        if (!call->pause(stepMs)) return false;
        if (step == steps) return false;
        if (state.sessionReady) return true;
    }
    return false;
}

// Read "s", then 1000 ms and XON; the request's result.
int requestSession(const Call &call) {
    driver().sessionReady = false;
    const int result = sendReadRequest('s', call);
    pauseThenXon(call);
    return result;
}

bool hexadecimal(std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The checksum number a write is given: exactly `length` characters of the caller's text,
// which need not end with a zero byte. Only hexadecimal digits: a blank or a quote would go
// to the board as given but read back from the file trimmed or unquoted, so the stored
// number could never verify; a zero byte among them is a text shorter than its length.
std::optional<std::string> checksumNumber(const char *checksum, int length) {
    std::string number(checksum, static_cast<size_t>(length));
    if (!hexadecimal(number)) return std::nullopt;
    return number;
}

// The number is stored before it is sent, so that a board never holds a number the file
// does not know (it could never be verified with the stored one); the session number goes
// in the same replacement of the file. A frame that then does not reach the line leaves the
// board with its old number, and the file gets its old values back (see sendStored).
// Nothing when the file could not be written; else the values the file held before and its
// mode and owner (the write made it owner-only, perhaps as root).
std::optional<ProfileUndo> storeChecksum(const char *session, const std::string &number) {
    std::vector<ProfileEntry> entries;
    if (session) entries.push_back({"SessionNum", std::string(session, 8)});
    entries.push_back({"CheckSumNum", number});
    ProfileUndo undo;
    if (!writeProfileEntriesUndoably(kSettingsPath, kSettingsSection, entries, &undo)) {
        return std::nullopt;
    }
    return undo;
}

// Sends the frame of a stored checksum number; when it was not written, the file goes back
// to what it was, as the board still holds the number that goes with its values.
template <class Send>
int sendStored(const ProfileUndo &undo, Send &&send) {
    const int result = send();
    if (result != 0) undoProfileEntries(kSettingsPath, kSettingsSection, undo);
    return result;
}

void copySession(char (&session)[8]) {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.sessionMutex);
    std::memcpy(session, state.sessionNumber, sizeof session);
}

std::optional<std::string> setting(const char *key, size_t bufferSize) {
    return readProfileValue(kSettingsPath, kSettingsSection, key, bufferSize);
}

// One of the installation's secrets: exactly 8 hexadecimal digits. A value of another form
// is a mistake in the file, and no frame is built from it.
std::optional<std::string> configuredSecret(const char *key) {
    std::optional<std::string> value = setting(key, 64);
    if (!value || value->size() != 8 || !hexadecimal(*value)) return std::nullopt;
    return value;
}

}  // namespace
}  // namespace pondus

using namespace pondus;

extern "C" {

PONDUS_API int PONDUS_CALL readSessionNumber(void) {
    if (!sessionFamily()) return -1;
    return guarded(-1, [] { return requestSession(beginCall()); });
}

PONDUS_API int PONDUS_CALL writeCheckSumToAD(const char *checksum, int length) {
    if (!sessionFamily()) return -1;
    if (!checksum || length < 8 || length > 16) return -2;
    return guarded(-1, [checksum, length] {
        const std::optional<std::string> number = checksumNumber(checksum, length);
        if (!number) return -2;
        // A checksum number shorter than 16 digits is padded on the right with "0".
        char block[16];
        std::memset(block, '0', sizeof block);
        std::memcpy(block, number->data(), number->size());

        const Call call = beginCall();
        if (const int result = requestSession(call); result != 0) return result;
        if (!waitForSession(call, 200, 17)) return -2;
        char session[8];
        copySession(session);
        const auto previous = storeChecksum(session, *number);
        if (!previous) return PONDUS_NOT_STORED;

        mixWithSession(block, sizeof block, session);
        return sendStored(*previous,
                          [&] { return sendCommandThenXon('*', block, sizeof block, call); });
    });
}

PONDUS_API int PONDUS_CALL writeCheckSumToQuavin(const char *checksum, int length) {
    if (driver().currentAdType != AD_TYPE_QUAVIN) return -1;
    if (!checksum || length != 8) return -2;
    return guarded(-1, [checksum, length] {
        const std::optional<std::string> number = checksumNumber(checksum, length);
        if (!number) return -2;
        const auto previous = storeChecksum(nullptr, *number);
        if (!previous) return PONDUS_NOT_STORED;
        return sendStored(*previous, [&] {
            return sendCommandThenXon('*', number->data(), static_cast<int>(number->size()));
        });
    });
}

PONDUS_API int PONDUS_CALL checkSumVerify(const char *checksum) {
    if (!sessionFamily()) return -1;
    if (!checksum) return -2;
    size_t length = strnlen(checksum, 17);
    if (length != 0 && length != 8 && length != 16) return -3;
    return guarded(-1, [checksum, length]() mutable {
        char digits[17] = {};
        if (length == 0) {
            // The number written last, at most its first 8 digits; missing positions stay
            // zero bytes and go through the same conversions.
            std::optional<std::string> stored = setting("CheckSumNum", 9);
            if (!stored) stored = configuredSecret(kDefaultChecksumKey);
            if (!stored) return -2;  // no checksum number is configured: nothing is sent
            std::memcpy(digits, stored->data(), stored->size());
            length = 8;
        } else {
            std::memcpy(digits, checksum, length);
        }

        const Call call = beginCall();
        if (const int result = requestSession(call); result != 0) return result;
        if (!waitForSession(call, 100, 32)) return -2;
        char session[8];
        copySession(session);
        mixWithSession(digits, length, session);
        return sendCommandThenXon('d', digits, 8, call);
    });
}

PONDUS_API int PONDUS_CALL checkSumVerifyQuavin(const char *checksum) {
    if (driver().currentAdType != AD_TYPE_QUAVIN) return -1;
    if (!checksum) return -2;
    const size_t length = strnlen(checksum, 17);
    if (length != 0 && length != 8 && length != 16) return -3;
    return guarded(-1, [checksum, length] {
        char digits[8] = {};  // an empty checksum number goes out as eight zero bytes
        std::memcpy(digits, checksum, std::min<size_t>(length, 8));
        return sendCommandThenXon('d', digits, sizeof digits);
    });
}

PONDUS_API int PONDUS_CALL checkSumVerifyOrvel(void) {
    return guarded(-1, [] {
        const std::optional<std::string> code = configuredSecret(kOrvelCodeKey);
        if (!code) return -2;  // not configured: nothing is sent
        return sendCommand('d', reinterpret_cast<const uint8_t *>(code->data()), 8);
    });
}

}  // extern "C"
