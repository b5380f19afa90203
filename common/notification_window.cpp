/*
 * Maps each notification number to the byte count of its payload, so that a receiver knows how
 * much it may read or copy.
 */
#include "notification_window.h"

#include <cstdint>

namespace pondus {

// The Windows window procedure copies this many bytes into a buffer of kLargestPayload, so a
// larger payload must be added there too.
size_t notificationPayloadSize(unsigned message) {
    switch (message) {
        case WM_SCALE_WEIGHT:
            return sizeof(ScaleData);
        case WM_SCALE_SPEC:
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
        case WM_SCALE_LINK:
            return sizeof(int32_t);
        case WM_SCALE_TRAFFIC:
            return sizeof(PondusTraffic);
        default:
            return 0;
    }
}

}  // namespace pondus
