// One message for the main dialog, with its own copy of the payload.
//
// The driver's payloads live in its memory only until the next notification of the same
// kind (the weight record until the next frame), so every message is copied when it is
// posted and its handler reads the copy later, on the user-interface thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pondus.h"

namespace demojol {

struct DriverMessage {
    unsigned message = 0;
    // Large enough for the largest payload, the 68-byte weight record.
    std::array<std::uint8_t, sizeof(ScaleData)> payload{};
    std::size_t size = 0;
    // What the message says by value (lParam): PONDUS_READING_STALE with a weight record
    // that stopped being current, the state with WM_SCALE_LINK; 0 for the rest.
    std::intptr_t value = 0;

    // The payload as a value of type T; bytes the payload does not have read as zero.
    template <class T>
    T as() const {
        static_assert(sizeof(T) <= sizeof(payload));
        T value{};
        std::memcpy(&value, payload.data(), sizeof(T));
        return value;
    }
};

// The payload size of a message: 68 for WM_SCALE_WEIGHT, 41 for WM_SCALE_SPEC, 4 for
// WM_SCALE_ADVERSION, 9 for WM_SCALE_CARNO, 1 for WM_SCALE_WRITEACK, 20 for WM_SCALE_SPAN,
// 4 for WM_SCALE_DATALEN and WM_SCALE_LINK, 0 for the application's own requests and for
// anything unknown.
std::size_t payloadSize(unsigned message);

// Copies the payload that wParam points to (payloadSize(message) bytes) and lParam. A
// notification that should carry a payload but comes with a null pointer is copied with
// size 0.
DriverMessage copyMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam = 0);

}  // namespace demojol
