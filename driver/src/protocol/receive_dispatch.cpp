#include "protocol/receive_dispatch.h"

#include "protocol/frame_text.h"
#include "protocol/weight_parser.h"

namespace pondus {

namespace {

// Read replies are told apart by where their end byte stands.
constexpr size_t kSpecReplyEnd = 43;
constexpr size_t kVersionReplyEnd = 6;
constexpr size_t kCarNoReplyEnd = 11;
constexpr size_t kSpanReplyEnd = 31;

constexpr size_t kResultCode = 2;

// Zantor, Sivra and Quavin share the weight frame layout with its two forms, and the car number
// reply.
bool usesZantorLayout(int adType) {
    return adType == AD_TYPE_ZANTOR || adType == AD_TYPE_SIVRA || adType == AD_TYPE_QUAVIN;
}

template <size_t N>
void copyPayload(const uint8_t *frame, size_t length, size_t from, uint8_t (&out)[N]) {
    for (size_t i = 0; i < N; ++i) {
        out[i] = byteAt(frame, length, from + i);
    }
}

// The board sends its span values as fixed-width digit groups; each is read through a zeroed
// 9-byte text like any decimal field.
int32_t digitGroup(const uint8_t *frame, size_t length, size_t from, size_t width) {
    char text[9];
    copyText(frame, length, from, from + width, text, sizeof text);
    return leadingDecimal(text, sizeof text);
}

}  // namespace

ReceiveDispatcher::ReceiveDispatcher(int adType) : adType_(adType) {}

ReceiveEvents ReceiveDispatcher::dispatch(const uint8_t *frame, size_t k, FrameClass cls,
                                          const WeightFrameLayout *layout) {
    ReceiveEvents events;
    if (frame == nullptr) {
        return events;
    }
    const size_t length = k + 1;
    switch (cls) {
        case FrameClass::WeightMode:
        case FrameClass::CountMode: {
            const WeightEvents weight = dispatchWeight(frame, k, cls, layout);
            events.weight = weight.weight;
            events.countsOnly = weight.countsOnly;
            events.dataLength = weight.dataLength;
            break;
        }
        case FrameClass::ReadReply:
            dispatchReadReply(frame, length, k, events);
            break;
        case FrameClass::WriteAck:
            events.writeAck = true;
            events.writeAckStatus = byteAt(frame, length, kResultCode);
            break;
        case FrameClass::None:
        case FrameClass::Ignored:
            break;
    }
    return events;
}

WeightEvents ReceiveDispatcher::dispatchWeight(const uint8_t *frame, size_t k, FrameClass cls,
                                               const WeightFrameLayout *layout) {
    WeightEvents events;
    if (frame == nullptr) {
        return events;
    }
    const size_t length = k + 1;
    const bool checked = layout != nullptr && layout->adType == adType_;
    if (usesZantorLayout(adType_)) {
        // A frame that fails to parse counts as short: it did not prove the long form.
        const int form = checked ? readCheckedWeightFrame(frame, *layout, &working_)
                                 : parseWeightReply(frame, length, &working_);
        const bool longForm = form == 1;
        if (longForm && dataLengthShort_) {
            dataLengthShort_ = false;
            events.dataLength = 2;
        } else if (!longForm && !dataLengthShort_) {
            dataLengthShort_ = true;
            events.dataLength = 1;
        }
        events.weight = true;
    } else if (adType_ == AD_TYPE_TELVO) {
        // The fields read before a format error are kept and shown all the same.
        if (checked) {
            readCheckedWeightFrame(frame, *layout, &working_);
        } else {
            parseTelvoWeightReply(frame, length, &working_);
        }
        events.weight = true;
    }
    // The Orvel board has a link of its own; weight frames for it are not this path's to read.
    events.countsOnly = events.weight && cls == FrameClass::CountMode;
    return events;
}

void ReceiveDispatcher::dispatchReadReply(const uint8_t *frame, size_t length, size_t k,
                                          ReceiveEvents &events) {
    switch (k) {
        case kSpecReplyEnd:
            events.spec = true;
            copyPayload(frame, length, kResultCode, events.specPayload);
            break;
        case kVersionReplyEnd:
            events.adVersion = true;
            copyPayload(frame, length, kResultCode, events.adVersionPayload);
            break;
        case kCarNoReplyEnd:
            if (usesZantorLayout(adType_)) {
                events.carNo = true;
                copyPayload(frame, length, kResultCode, events.carNoPayload);
            } else if (byteAt(frame, length, kResultCode) == '0') {
                // The authenticating boards answer the session request with the same length;
                // a refusal leaves the requester waiting until it gives up.
                events.session = true;
                for (size_t i = 0; i < 8; ++i) {
                    events.sessionNumber[i] =
                        static_cast<char>(byteAt(frame, length, kResultCode + 1 + i));
                }
            }
            break;
        case kSpanReplyEnd:
            // Result code at 2, then 8 + 8 + 8 + 2 + 2 digits, as sent with the "D" command.
            events.span = true;
            events.spanPayload.fullWeight = digitGroup(frame, length, 3, 8);
            events.spanPayload.calibrateWeight = digitGroup(frame, length, 11, 8);
            events.spanPayload.secondWeight = digitGroup(frame, length, 19, 8);
            events.spanPayload.e2 = digitGroup(frame, length, 27, 2);
            events.spanPayload.e1 = digitGroup(frame, length, 29, 2);
            break;
        default:
            break;
    }
}

}  // namespace pondus
