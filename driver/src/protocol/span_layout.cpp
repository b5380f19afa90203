/*
 * Turns span values into fixed-width decimal text, driven by one table of fields per board layout.
 * layoutFor picks the table, firstMisfit checks the values against its widths, and only then are
 * digits written. The caption query runs the same check over the same tables, so it names the
 * first field that blocks the payload.
 */
#include "protocol/span_layout.h"

#include <cstdint>
#include <span>

namespace pondus {

namespace {

struct SpanField {
    const char *caption;
    int32_t SpanData::*value;
    int width;
};

constexpr SpanField kEightDigitLayout[] = {
    {"Full Weight", &SpanData::fullWeight, 8},
    {"Calibrate weight", &SpanData::calibrateWeight, 8},
    {"2nd Weight", &SpanData::secondWeight, 8},
    {"e2", &SpanData::e2, 2},
    {"e1", &SpanData::e1, 2},
};

// secondWeight has no row here, so its value is not checked and cannot cause a refusal.
constexpr SpanField kSixDigitLayout[] = {
    {"Calibrate weight", &SpanData::calibrateWeight, 6},
    {"Full Weight", &SpanData::fullWeight, 6},
    {"e2", &SpanData::e2, 4},
    {"e1", &SpanData::e1, 4},
};

std::span<const SpanField> layoutFor(int adType) {
    switch (adType) {
        case AD_TYPE_ZANTOR:
        case AD_TYPE_SIVRA:
        case AD_TYPE_QUAVIN:
            return kEightDigitLayout;
        case AD_TYPE_TELVO:
        case AD_TYPE_ORVEL:
            return kSixDigitLayout;
        default:
            return {};
    }
}

bool fits(int32_t value, int width) {
    // Width 2 gives 100: 99 fits, 100 does not.
    int64_t largest = 1;
    for (int i = 0; i < width; ++i) {
        largest *= 10;
    }
    return value >= 0 && value < largest;
}

const SpanField *firstMisfit(std::span<const SpanField> layout, const SpanData &span) {
    for (const SpanField &field : layout) {
        if (!fits(span.*field.value, field.width)) {
            return &field;
        }
    }
    return nullptr;
}

}  // namespace

int buildSpanPayload(int adType, const SpanData *span, char *out, size_t capacity) {
    const std::span<const SpanField> layout = layoutFor(adType);
    // The null test must precede *span, and an empty layout needs its own test because firstMisfit
    // finds no misfit in it.
    if (span == nullptr || out == nullptr || layout.empty() || firstMisfit(layout, *span)) {
        return -1;
    }
    size_t length = 0;
    for (const SpanField &field : layout) {
        length += static_cast<size_t>(field.width);
    }
    if (capacity < length) {
        return -1;
    }
    size_t end = 0;
    for (const SpanField &field : layout) {
        int32_t value = span->*field.value;
        end += static_cast<size_t>(field.width);
        // Digits go in from the right: 5 in a width of 4 becomes 0005. i stays one past the place
        // written, so the unsigned index does not wrap in the first field.
        for (size_t i = end; i > end - static_cast<size_t>(field.width); --i) {
            out[i - 1] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    }
    if (capacity > length) {
        out[length] = '\0';
    }
    return static_cast<int>(length);
}

const char *spanFieldThatDoesNotFit(int adType, const SpanData *span) {
    if (span == nullptr) {
        return nullptr;
    }
    const SpanField *misfit = firstMisfit(layoutFor(adType), *span);
    return misfit == nullptr ? nullptr : misfit->caption;
}

}  // namespace pondus
