/*
 * Makes a notification independent of its sender's memory: payloadSize alone decides how many
 * bytes are copied, so it must match what the driver provides for each message.
 */
#include "driver_message.h"

namespace demojol {

std::size_t payloadSize(unsigned message) {
    switch (message) {
        case WM_SCALE_WEIGHT:
            return sizeof(ScaleData);
        case WM_SCALE_SPEC:
            // The status byte comes before the block.
            return 1 + sizeof(ScaleSpec);
        case WM_SCALE_ADVERSION:
            return 4;
        case WM_SCALE_CARNO:
            return 9;
        case WM_SCALE_WRITEACK:
            return 1;
        case WM_SCALE_SPAN:
            return sizeof(SpanData);
        case WM_SCALE_DATALEN:
            return sizeof(std::int32_t);
        case WM_SCALE_LINK:
            return sizeof(std::int32_t);
        default:
            return 0;
    }
}

DriverMessage copyMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    DriverMessage copy;
    copy.message = message;
    copy.value = lParam;
    const std::size_t size = payloadSize(message);
    // A size left at 0 differs from payloadSize, by which MainDialogCore::handleMessage drops a
    // notification without its payload.
    if (size > 0 && wParam != 0) {
        std::memcpy(copy.payload.data(), reinterpret_cast<const void *>(wParam), size);
        copy.size = size;
    }
    return copy;
}

}  // namespace demojol
