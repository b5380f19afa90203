#include "protocol/weight_parser.h"

#include <algorithm>
#include <cstring>

#include "protocol/frame_text.h"
#include "protocol/status_bits.h"

namespace pondus {

namespace {

constexpr int kNoWeightCr = -2;
constexpr int kNoTareCr = -3;
constexpr int kNoFirstCountCr = -4;
constexpr int kNoSecondCountCr = -5;
constexpr int kNoEndByte = -6;

// The weight text begins after the start byte and the class byte.
constexpr size_t kWeightTextStart = 2;

// Writes frame[from, cr) into a 9-byte weight or tare field the way the board's texts are shown
// (see shownStart). A text that would not fit is cut to the field's 8 characters; the receive
// paths drop such frames before they get here.
void cutReading(const uint8_t *frame, size_t from, size_t cr, bool signHandling, char *field,
                size_t fieldSize) {
    const uint8_t *text = frame + from;
    const size_t n = cr - from;
    bool negative = false;
    const size_t start = shownStart(text, n, signHandling, &negative);
    writeShownText(text, n, start, negative, field, fieldSize);
}

// Weight text from offset 2 to the first CR, tare text from two bytes after it (the marker
// skipped) to the second CR. On success *tareCr is the position of the second CR.
int readWeightBlock(const uint8_t *frame, size_t length, ScaleData *record, size_t *tareCr) {
    const size_t weightCr = findByte(frame, length, kWeightTextStart, kCarriageReturn);
    if (weightCr == kNotFound) {
        return kNoWeightCr;
    }
    cutReading(frame, kWeightTextStart, weightCr, true, record->weight, sizeof record->weight);
    const size_t tareStart = weightCr + 2;
    const size_t cr = findByte(frame, length, tareStart, kCarriageReturn);
    if (cr == kNotFound) {
        return kNoTareCr;
    }
    cutReading(frame, tareStart, cr, false, record->tare, sizeof record->tare);
    *tareCr = cr;
    return 0;
}

int32_t readCount(const uint8_t *frame, size_t length, size_t from, size_t cr) {
    char text[kFieldTextBuffer];
    copyText(frame, length, from, cr, text, sizeof text);
    return leadingDecimal(text, sizeof text);
}

// The counts block opened by the 'a' at aPos. On success *secondCr is the CR after the second
// count.
int readCountsBlock(const uint8_t *frame, size_t length, size_t aPos, ScaleData *record,
                    size_t *secondCr) {
    const size_t firstStart = aPos + 1;
    const size_t firstCr = findByte(frame, length, firstStart, kCarriageReturn);
    if (firstCr == kNotFound) {
        return kNoFirstCountCr;
    }
    record->innerCount = readCount(frame, length, firstStart, firstCr);
    const size_t secondStart = firstCr + 2;
    const size_t cr = findByte(frame, length, secondStart, kCarriageReturn);
    if (cr == kNotFound) {
        return kNoSecondCountCr;
    }
    record->adCount = readCount(frame, length, secondStart, cr);
    *secondCr = cr;
    return 0;
}

// The status characters from two bytes after `current` (its marker skipped) up to the end byte.
int readStatus(const uint8_t *frame, size_t length, size_t current,
               char (&status)[kFieldTextBuffer]) {
    const size_t from = current + 2;
    const size_t end = findByte(frame, length, from, kEndByte);
    if (end == kNotFound) {
        return kNoEndByte;
    }
    copyText(frame, length, from, end, status, sizeof status);
    return 0;
}

}  // namespace

void writeShownText(const uint8_t *text, size_t n, size_t start, bool negative, char *field,
                    size_t fieldSize) {
    std::memset(field, 0, fieldSize);
    if (start == n) {
        field[0] = '0';
        return;
    }
    size_t out = 0;
    if (negative) {
        field[out++] = '-';
    }
    const size_t copied = std::min(n - start, fieldSize - 1 - out);
    std::memcpy(field + out, text + start, copied);
}

int parseWeightReply(const uint8_t *frame, size_t length, ScaleData *record) {
    if (frame == nullptr || record == nullptr) {
        return -1;
    }
    bool weightSeen = false;
    bool countsSeen = false;
    size_t current = 0;  // the start byte, unless a weight block moves it to the tare's CR
    if (byteAt(frame, length, 1) == '0') {
        if (int result = readWeightBlock(frame, length, record, &current); result != 0) {
            return result;
        }
        weightSeen = true;
    }
    if (byteAt(frame, length, current + 1) == 'a') {
        if (int result = readCountsBlock(frame, length, current + 1, record, &current);
            result != 0) {
            return result;
        }
        countsSeen = true;
    }
    char status[kFieldTextBuffer];
    if (int result = readStatus(frame, length, current, status); result != 0) {
        return result;
    }
    applyStatusNibbles(status, sizeof status, record);
    return weightSeen && countsSeen ? 1 : 0;
}

int parseTelvoWeightReply(const uint8_t *frame, size_t length, ScaleData *record) {
    if (frame == nullptr || record == nullptr) {
        return -1;
    }
    size_t current = 0;
    if (int result = readWeightBlock(frame, length, record, &current); result != 0) {
        return result;
    }
    if (byteAt(frame, length, current + 1) == 'a') {
        if (int result = readCountsBlock(frame, length, current + 1, record, &current);
            result != 0) {
            return result;
        }
    }
    char status[kFieldTextBuffer];
    if (int result = readStatus(frame, length, current, status); result != 0) {
        return result;
    }
    applyStatusHexPairs(status, sizeof status, record);
    return 0;
}

int readCheckedWeightFrame(const uint8_t *frame, const WeightFrameLayout &layout,
                           ScaleData *record) {
    if (layout.weightBlock) {
        writeShownText(frame + kWeightTextStart, layout.weightCr - kWeightTextStart,
                       layout.weightShownFrom, layout.weightNegative, record->weight,
                       sizeof record->weight);
        writeShownText(frame + layout.tareFrom, layout.tareCr - layout.tareFrom,
                       layout.tareShownFrom, false, record->tare, sizeof record->tare);
    }
    if (layout.countsBlock) {
        record->innerCount = layout.innerCount;
        record->adCount = layout.adCount;
    }
    // The check leaves exactly the family's number of status characters, none of them zero.
    const uint8_t *status = frame + layout.statusFrom;
    if (layout.adType == AD_TYPE_TELVO) {
        applyStatusHexPairs4(status, record);
        return 0;
    }
    applyStatusNibbles3(status, record);
    return layout.weightBlock && layout.countsBlock ? 1 : 0;
}

}  // namespace pondus
